// The drag's cross, a container's edge buttons and a region preview over a dock tree under the default
// style sheet: their paint read back through the command-stream printer, and the whole picture through
// the CPU reference renderer compared with its committed golden PNG. Only
// scripts/regenerate-reference-goldens.sh rewrites the golden (it sets QZ_WRITE_REFERENCE_GOLDENS).
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/css/ComputedStyle.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/text/FontDescription.h"
#include "qz/text/FontRegistry.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockSlotButtonContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include <string>

namespace qz::testing {
namespace {

constexpr uint16_t kDockPictureWidth = 480;
constexpr uint16_t kDockPictureHeight = 320;
constexpr uint32_t kMediumWeightClass = 8;
constexpr float kDefaultFontPixels = 13.0f;

class DockPicture : public PaintedTreeFixture {
protected:
    // A container with a window docked at the left and one in the main layout, the cross over the main
    // window, the four edge buttons and the left-half preview of the main window; animations finished.
    void build() {
        addSheet(defaultStyleSheetText());
        QZWidget* r = makeRoot({0, 0, kDockPictureWidth, kDockPictureHeight});
        container = new QZDockContainer;
        r->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, kDockPictureWidth, kDockPictureHeight});
        left = dockWindow("Left");
        container->dockAtEdge(left, DockSide::Left);
        target = dockWindow("Main");
        target->dockIntoContainer(container);
        settleTree();
        container->showEdgeButtons();
        // The dragged window floats above the tree, the cross above everything.
        QZDockWindow* dragged = dockWindow("Dragged");
        dragged->setRect({300, 200, 150, 100});
        cross = new QZDockSlotButtonContainer(nullptr, target);
        r->insertChildRelative(cross, ChildRelation::Before, nullptr, 0);
        settleTree();
        const PreferredSize size =
            cross->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        const jx::RectT<int32_t> t = target->getRootRect();
        cross->setRect({t.x + (t.w - size.prefWidth) / 2, t.y + (t.h - size.prefHeight) / 2, size.prefWidth,
                        size.prefHeight});
        // The preview goes right after the dragged window.
        preview = new QZDockRegionIndicator(r, DockSide::Left, target, false, dragged);
        finishAll();
        settleTree();
        preview->updateRect();
        settleTree();
    }
    QZDockWindow* dockWindow(const char* title) {
        auto* w = new QZDockWindow;
        w->setText(title);
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({10, 10, 120, 90});
        return w;
    }
    // Every widget animation of the tree ends at its target.
    void finishAll() {
        for (int i = 0; i < 40; ++i) {
            backend.now += 0.05;
            toolkit->frameTick();
        }
    }
    QZDockContainer* container = nullptr;
    QZDockWindow* left = nullptr;
    QZDockWindow* target = nullptr;
    QZDockSlotButtonContainer* cross = nullptr;
    QZDockRegionIndicator* preview = nullptr;
};

int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(DockPicture, TheCrossEdgeButtonsAndPreviewPaintWithTheDockColours) {
    struct Case {
        const char* name;
        int32_t sides;
        int buttons; // slot-button backgrounds: the four edge buttons and the cross's shown ones
    };
    const Case cases[] = {{"all five sides", DockSide::All, 9}, {"the middle only", DockSide::Centre, 5}};
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i) {
            QZDockContainer::QZDockSlotButton& button = cross->getButton(i);
            button.setVisibility((button.side & c.sides) ? 0 : 1);
        }
        settleTree();
        list.clear();
        root->paint(&list, {}, {0, 0, kDockPictureWidth, kDockPictureHeight}, nullptr);
        const std::string commands = printed();
        // --dock-btn-bg, printed with its channels as the renderer stores them.
        EXPECT_EQ(countOf(commands, "Fill 0x00000004 0xFF423B3A"), c.buttons);
        // The translucent left half of the target, with its border, above the dragged window.
        const jx::RectT<int32_t> t = target->getRootRect();
        const int32_t w = t.w / 2;
        const std::string region = "Translate " + std::to_string(t.x) + " " + std::to_string(t.y) +
                                   "\nFillRect -1 -1 " + std::to_string(w + 2) + " " +
                                   std::to_string(t.h + 2) + " 0x333139F8\nBeginPath\nRect -0.5 -0.5 " +
                                   std::to_string(w + 1) + " " + std::to_string(t.h + 1) +
                                   "\nStroke 1 0x00000010 0xFF3139F8";
        EXPECT_NE(commands.find(region), std::string::npos) << commands;
        EXPECT_GT(commands.find(region), commands.find("Translate 300 200"))
            << "the preview lies above the window";
    }
}

TEST_F(DockPicture, TheCrossSlotButtonsTakeTheSheetSizeInBorderlessRows) {
    struct Case {
        const char* name;
        int index;
    };
    const Case cases[] = {{"left", 0}, {"top", 1}, {"right", 2}, {"bottom", 3}, {"middle", 4}};
    build();
    const int32_t slot = cross->getDpiRatio().scale(26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jx::RectT<int32_t> r = cross->getButton(c.index).getRootRect();
        EXPECT_EQ(r.w, slot);
        EXPECT_EQ(r.h, slot);
    }
    // The rows holding the buttons draw no separator under them and add no padding: each is exactly as
    // tall as its buttons with their borders.
    const uint32_t unrestricted = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    for (int index : {1, 4, 3}) {
        QZDockContainer::QZDockSlotButton& button = cross->getButton(index);
        QZWidget* row = button.getParent();
        const css::ComputedStyle* style = row->getCurrentStyleEntry();
        ASSERT_NE(style, nullptr);
        EXPECT_EQ(style->borderWidth[2], 0.0f);
        EXPECT_EQ(row->rect.h, button.getSizeConstraints(unrestricted).prefHeight);
    }
}

TEST_F(DockPicture, MatchesTheGolden) {
    // The product's faces: the slot buttons' arrows are icon-font glyphs (missing-glyph boxes without the
    // font) and the window titles are bold.
    const std::string fonts = QZ_DOCKING_FONTS;
    toolkit->fonts.registerFace("FontAwesome", 0, fonts + "/forkawesome-webfont.ttf", 0);
    toolkit->fonts.registerFace("Roboto", 0, fonts + "/Roboto-Regular.ttf", 0);
    toolkit->fonts.registerFace("Roboto", FontSpec::make(kMediumWeightClass, 0, 0),
                                fonts + "/Roboto-Medium.ttf", 0);
    toolkit->fonts.setDefaultFont("Roboto", kDefaultFontPixels);
    build();
    const std::vector<uint8_t> pixels = referenceFrame(kDockPictureWidth, kDockPictureHeight);
    ASSERT_FALSE(pixels.empty());
    EXPECT_TRUE(
        matchesGolden(pixels, kDockPictureWidth, kDockPictureHeight, QZ_DOCKING_GOLDENS, "dock-drag.png"));
}

} // namespace
} // namespace qz::testing
