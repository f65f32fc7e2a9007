// A toolkit fixture whose widgets are styled by a style context of their own, filled from short sheets
// through the real parser and cascade.
#pragma once

#include "ToolkitFixture.h"

#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSParser.h"
#include "qz/css/DefaultStyleSheet.h"
#include "qz/css/StyleContext.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/graphics/render/reference/ReferenceScene.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qz::testing {

// The toolkit's default.css as the library embeds it.
inline std::string_view defaultStyleSheetText() {
    for (const css::EmbeddedFile& f : css::defaultStyleSheetFiles())
        if (std::string_view(f.path) == css::kDefaultStyleSheetPath)
            return {reinterpret_cast<const char*>(f.data), f.size};
    return {};
}

class StyledTreeFixture : public ToolkitFixture {
protected:
    void TearDown() override {
        root.reset();
        ToolkitFixture::TearDown();
    }

    void addSheet(std::string_view text) {
        auto sheet = std::make_unique<css::StyleStore>();
        css::parseStyleSheet(text, *sheet, &style);
        style.addStyleSheet(sheet.release(), css::Origin::App, true);
    }
    // Drops the tree and every sheet, then adds this one.
    void replaceSheets(std::string_view text) {
        root.reset();
        style.reset();
        addSheet(text);
    }
    // A parentless root of the context, 200 × 200 unless told.
    QZWidget* makeRoot(jx::RectT<int32_t> r = {0, 0, 200, 200}) {
        root = std::make_unique<QZWidget>();
        root->styleKey.context = &style;
        style.addRef();
        root->rect = r;
        return root.get();
    }
    // A width x height root under the default sheet, painted in a window's background and text colours.
    QZWidget* makeDefaultLookRoot(uint16_t width, uint16_t height) {
        addSheet(defaultStyleSheetText());
        addSheet(".golden { background-color: var(--window-bg); color: var(--text); }");
        QZWidget* r = makeRoot({0, 0, width, height});
        r->setCssClass(jx::ImmutableString("golden"));
        r->changeFlags2(WidgetFlags2::ParentBackground, 0);
        return r;
    }
    static QZWidget* addChild(QZWidget* parent, const char* classes, jx::RectT<int32_t> r = {0, 0, 0, 0}) {
        auto* child = new QZWidget;
        if (classes) child->setCssClass(jx::ImmutableString(classes));
        parent->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        child->rect = r;
        return child;
    }
    bool restyle() { return root->resolveStyle(nullptr, {}, 0, 0, 0, 0); }
    // Style, fonts and layout as a frame runs them, with every mark cleared afterwards.
    void settleTree() {
        restyle();
        root->resolveFontFrom(root->getCssFontDescription(), true);
        root->layoutNow();
        root->clearPaintMarks();
    }
    // The root painted over width x height by the CPU reference renderer, as RGBA bytes (empty if the
    // renderer could not start).
    std::vector<uint8_t> referenceFrame(uint16_t width, uint16_t height) {
        reference::ReferenceStage stage;
        if (!stage.isValid()) return {};
        return stage.draw(width, height, [&](DrawList& d) {
            PaintProps props;
            root->paint(&d, props, {0, 0, width, height}, nullptr);
        });
    }

    css::StyleContext style;
    std::unique_ptr<QZWidget> root;
};

// A styled tree painted into one list of the UI context's retained-list graphics.
class PaintedTreeFixture : public StyledTreeFixture {
protected:
    void SetUp() override {
        StyledTreeFixture::SetUp();
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        handle = graphics->createList(0);
        list.listHandle = handle;
    }
    void TearDown() override {
        list.clear();
        root.reset();
        graphics->destroyList(handle);
        StyledTreeFixture::TearDown();
    }
    // The commands recorded so far, as text; the list starts empty again.
    std::string printed() {
        std::string out = pmw::printCommands(*graphics, handle);
        list.clear();
        return out;
    }
    // The widget's own paint over its whole rectangle, as text.
    std::string painted(QZWidget* w) {
        list.clear();
        w->onPaint(&list, {}, {0, 0, w->getRect().w, w->getRect().h});
        return printed();
    }

    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF;
    DrawList list;
};

} // namespace qz::testing
