// The placeholder's colour under a style sheet: the style's "placeholder-color" when it has alpha, else the
// text colour at the second opacity; compared as command streams against the placeholder drawn by hand.
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/LabelText.h"
#include "qz/widgets/QZEditField.h"

namespace qz::testing {
namespace {

using EditFieldPlaceholderStyle = PaintedTreeFixture;

TEST_F(EditFieldPlaceholderStyle, StyleColourOrTheInkAtTheSecondOpacity) {
    struct Case {
        const char* sheet;
        uint32_t color;
    };
    constexpr uint32_t ink = 0xff606060u;
    const Case cases[] = {
        {"QZEditField { placeholder-color: #404040; }", 0xff404040u},
        {"QZEditField { placeholder-color: #40404080; }", 0x80404040u},
        {"QZEditField { placeholder-color: #40404000; }", 0x4d606060u}, // no alpha: the ink at 0.3
        {"QZEditField { color: #606060; }", 0x4d606060u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        QZWidget* r = makeRoot({0, 0, 200, 40});
        auto* f = new QZEditField;
        r->insertChildRelative(f, ChildRelation::Before, nullptr, 0);
        f->setRect({0, 0, 200, 40});
        f->setPlaceholder("search");
        settleTree();
        QZEditFieldScrollRoot& view = f->getScrollRoot();
        PaintProps props;
        props.textColor = ink;
        list.clear();
        view.onPaint(&list, props, {0, 0, view.getRect().w, view.getRect().h});
        const std::string got = printed();

        const StyleEdit& e = f->getEngine();
        LabelText label;
        label.setText("search");
        label.setFont(f->resolvedFont);
        const int32_t row = e.getFont() ? e.getLineHeight(e.getFont()) : 0;
        label.paintSimple(list, {e.paddingLeft, e.paddingTop, view.getRect().w - e.paddingLeft, row}, c.color,
                          TextDecoration{}, 0, 0);
        EXPECT_EQ(got, printed());
    }
}

} // namespace
} // namespace qz::testing
