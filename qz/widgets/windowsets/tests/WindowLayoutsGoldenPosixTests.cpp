// A message dialog with icon, title, message, text input and three buttons, and the "Window Layouts"
// window with three sets, in the default style sheet: their draw commands through the command printer,
// and their pictures through the CPU reference renderer at 96 and 144 DPI against the committed golden
// PNGs. Only QZ_WRITE_REFERENCE_GOLDENS (scripts/regenerate-reference-goldens.sh) rewrites the goldens.
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/windowsets/WindowManager.h"
#include "qz/widgets/windowsets/WindowWorkspaces.h"

#include <sstream>

namespace qz::testing {
namespace {

class WindowLayoutsPicture : public PaintedTreeFixture {
protected:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        PaintedTreeFixture::SetUp();
        registerExtendedWidgetClasses();
        addSheet(defaultStyleSheetText());
        addSheet(".golden { background-color: var(--window-bg); color: var(--text); }"
                 // One frame shows the end state; the icon as a plain box (the test font has no icon glyphs).
                 "* { transition: none; } .warning { pref-width: 32px; pref-height: 32px; min-width: 32px;"
                 " min-height: 32px; background-color: var(--accent); }");
    }
    void TearDown() override {
        PaintedTreeFixture::TearDown();
        toolkitContext()->registerWidgetClasses = nullptr;
    }
    QZWidget* stage(float scale, uint16_t width, uint16_t height) {
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        r->setScaleFactor(scale, true);
        return r;
    }
    QZMessageDialog* showDialog(QZWidget* r) {
        auto* owner = new QZWidget;
        r->insertChildRelative(owner, ChildRelation::Before, nullptr, 0);
        MessageDialog request(MessageDialog::SaveDontSaveCancel, jx::hashId("warning"));
        request.title = jx::ImmutableString("Save Window Layout");
        request.message = jx::ImmutableString("The layout has changed.\nSave it before closing?");
        request.textInput = 1;
        request.inputText = jx::ImmutableString("Mixing");
        request.show(owner);
        for (QZWidget* w = r->firstChild(); w; w = w->nextInList())
            if (auto* d = typedCast<QZMessageDialog>(w)) return d;
        return nullptr;
    }
    void settle(QZWidget* shown) {
        for (int i = 0; i < 8; ++i)
            settleTree();
        shown->setOpacity(1.0f); // as the show animation ends
        for (int i = 0; i < 2; ++i)
            settleTree();
    }
    // Every command of the widget's subtree painted into the test list.
    std::string trace(QZWidget* w) {
        list.clear();
        PaintProps props;
        w->paint(&list, props, {0, 0, w->getRect().w, w->getRect().h}, nullptr);
        return printed();
    }
    static int countLines(const std::string& text, std::string_view start) {
        std::istringstream in(text);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(start) != std::string::npos) ++n;
        return n;
    }
};

TEST_F(WindowLayoutsPicture, DialogCommandsDrawEveryTextAndButton) {
    QZWidget* r = stage(1.0f, 640, 400);
    QZMessageDialog* d = showDialog(r);
    ASSERT_NE(d, nullptr);
    settle(d);
    const std::string commands = trace(d);
    // The title, the two message lines, the input's text and the three labels are glyph runs.
    int buttons = 0;
    for (QZWidget* w = d->findByID(jx::hashId("button_layout"), nullptr)->firstChild(); w;
         w = w->nextInList())
        buttons += typedCast<QZButton>(w) ? 1 : 0;
    EXPECT_EQ(buttons, 3);
    EXPECT_GE(countLines(commands, "GlyphRun"), 4 + buttons) << commands;
    // With the message gone, its runs go from the trace.
    d->findByID(jx::hashId("editfield_message_text"), nullptr)->setVisibility(2);
    settle(d);
    EXPECT_LT(countLines(trace(d), "GlyphRun"), countLines(commands, "GlyphRun"));
}

TEST_F(WindowLayoutsPicture, DialogMatchesTheGoldens) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "message-dialog-96dpi.png"}, {1.5f, "message-dialog-144dpi.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(520 * c.scale), height = uint16_t(300 * c.scale);
        QZWidget* r = stage(c.scale, width, height);
        QZMessageDialog* d = showDialog(r);
        ASSERT_NE(d, nullptr);
        settle(d);
        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WINDOWSETS_GOLDENS, c.file));
        root.reset();
    }
}

TEST_F(WindowLayoutsPicture, WindowLayoutsWindowMatchesTheGoldens) {
    struct Case {
        float scale;
        const char* file;
    };
    const Case cases[] = {{1.0f, "window-layouts-96dpi.png"}, {1.5f, "window-layouts-144dpi.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const uint16_t width = uint16_t(760 * c.scale), height = uint16_t(560 * c.scale);
        QZWidget* r = stage(c.scale, width, height);
        auto manager = std::make_unique<WindowManager>();
        auto* container = new QZDockContainer;
        r->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, width, height});
        manager->rootWidget.set(r);
        manager->mainDockContainer.set(container);
        for (const char* name : {"Mixing", "Editing", "Mastering"})
            manager->saveCurrentAs(name);
        auto* window = new WindowWorkspaces(manager.get());
        r->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        window->setRect({int(20 * c.scale), int(20 * c.scale), int(720 * c.scale), int(520 * c.scale)});
        settle(window);
        const std::string commands = trace(window);
        EXPECT_GE(countLines(commands, "GlyphRun"), 3) << "the three set names at least";
        const std::vector<uint8_t> pixels = referenceFrame(width, height);
        ASSERT_FALSE(pixels.empty());
        EXPECT_TRUE(matchesGolden(pixels, width, height, QZ_WINDOWSETS_GOLDENS, c.file));
        root.reset(); // the window leaves before its manager
        manager.reset();
    }
}

} // namespace
} // namespace qz::testing
