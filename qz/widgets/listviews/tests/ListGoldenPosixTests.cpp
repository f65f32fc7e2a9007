// A three-column list box with its header, a sort arrow and painted column and row spaces, in the default
// style sheet, painted through the CPU reference renderer at 96 and 144 DPI and compared with its committed
// golden PNG byte for byte. Only scripts/regenerate-reference-goldens.sh rewrites the goldens (it sets
// QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/PaintProps.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/DefaultStyleSheet.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"
#include "qz/models/ItemSource.h"
#include "qz/widgets/QZLabel.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

constexpr uint16_t kListGoldenWidth = 300;
constexpr uint16_t kListGoldenHeight = 150;

std::string_view listGoldenSheet() {
    for (const css::EmbeddedFile& f : css::defaultStyleSheetFiles())
        if (std::string_view(f.path) == css::kDefaultStyleSheetPath)
            return {reinterpret_cast<const char*>(f.data), f.size};
    return {};
}

std::vector<uint8_t> readListGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using ListGolden = StyledTreeFixture;

TEST_F(ListGolden, ThreeColumnsWithHeaderSortArrowAndSpaces) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "listbox-96dpi.png"}, {1.5f, "listbox-144dpi.png"}};
    addSheet(listGoldenSheet());
    addSheet(
        ".golden { background-color: var(--window-bg); color: var(--text); }"
        "QZListBox { column-rule: 1px solid #808080; } QZListBoxLayout { row-rule: 1px solid #707070; }");
    const char* const texts[][3] = {
        {"Kick", "12 kB", "wav"}, {"Snare", "9 kB", "wav"}, {"Loop 120", "1.2 MB", "aiff"}};
    for (const Case& c : cases) {
        const uint16_t width = uint16_t(kListGoldenWidth * c.scale),
                       height = uint16_t(kListGoldenHeight * c.scale);
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        auto* list = new QZListBox();
        r->insertChildRelative(list, ChildRelation::Before, nullptr, 0);
        list->setGravity(GravityBits::Default);
        list->setRect(
            {int32_t(8 * c.scale), int32_t(8 * c.scale), int32_t(284 * c.scale), int32_t(134 * c.scale)});
        const ColumnInfo columns[] = {{jx::ImmutableString("Name"), ColumnInfo::kExpand},
                                      {jx::ImmutableString("Size"), 0},
                                      {jx::ImmutableString("Type"), 0}};
        list->setColumns(columns);
        list->setShowHeader(true);
        list->setPaintColumnSpaces(true);
        list->setPaintRowSpaces(true);
        list->getHeader().setSortIndicator(1, 1);
        for (const auto& row : texts) {
            auto* listRow = new QZListRow();
            list->addChildRelative(listRow, ChildRelation::Before, nullptr, 0);
            for (const char* text : row) {
                auto* label = new QZLabel();
                label->setText(jx::ImmutableString(text));
                listRow->insertChildRelative(label, ChildRelation::Before, nullptr, 0);
            }
        }
        r->setScaleFactor(c.scale, true);
        for (int i = 0; i < 4; ++i)
            settleTree();

        reference::ReferenceStage stage;
        ASSERT_TRUE(stage.isValid());
        const uint16_t drawList = stage.createList();
        DrawList d(drawList);
        PaintProps props;
        r->paint(&d, props, {0, 0, width, height}, nullptr);
        const std::vector<uint8_t> pixels = stage.render(drawList, width, height);
        d.clear();
        const std::vector<uint8_t> png = reference::encodePng(pixels, width, height);
        ASSERT_FALSE(png.empty());
        const std::string golden = std::string(QZ_LISTVIEWS_GOLDENS) + "/" + c.file;
        if (std::getenv("QZ_WRITE_REFERENCE_GOLDENS")) {
            ASSERT_TRUE(reference::writePng(golden, pixels, width, height));
            continue;
        }
        const std::vector<uint8_t> expected = readListGolden(golden);
        ASSERT_FALSE(expected.empty()) << "missing golden " << golden;
        if (png != expected) {
            const std::string actual = ::testing::TempDir() + "actual-" + c.file;
            reference::writePng(actual, pixels, width, height);
            ADD_FAILURE() << "the list box differs from " << golden << "; this frame is in " << actual;
        }
    }
}

} // namespace
} // namespace qz::testing
