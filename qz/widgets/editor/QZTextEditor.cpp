// The code editor: its decorators, find bar and completion wired into the edit field, and the routing of
// commands, keys and characters.
#include "qz/widgets/editor/QZTextEditor.h"

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZToggleContainer.h"
#include "qz/widgets/SearchBox.h"

#include <algorithm>

namespace qz {

namespace {

// Joins the text engine, its decorators, a find bar and code completion into one editor widget.
// Keys and characters are offered to an active completion session first and then to the base edit
// field; after an edit the completion document's cache is reset before the controller is told, so
// that it reads the new text. The editor is also the popup's anchor: it supplies the font and
// moves an invisible widget to the caret for the menu to be placed against. Decorators are members
// registered with the engine by address and must be removed before they are destroyed.
constexpr uint32_t kEditorVisible = 0;
constexpr uint32_t kEditorInvisible = 1;
constexpr int32_t kGutterPaddingWidth = 20;
constexpr int32_t kCompletionPageStep = 8;
constexpr int32_t kAnchorRaise = 6;
constexpr int32_t kAnchorExtra = 4;
constexpr int32_t kAnchorMaxWidth = 250;
constexpr uint32_t kGutterBackgroundDefault = 0xff262223u;

int32_t scaledBy(DpiRatio ratio, int32_t value) {
    return ratio.isIdentity() ? value : ratio.scale(value);
}

} // namespace

QZTextEditor::QZTextEditor() {
    completionView.setPassInputThrough(false);

    completionAnchor.changeFlags(WidgetFlags::IgnoreInput, WidgetFlags::Focusable);
    // The anchor widget lives in the scroll root and is never shown; it only provides the
    // rectangle that updateAnchorRect sets.
    getScrollRoot().insertChildRelative(&completionAnchor, ChildRelation::Before, nullptr, 0);
    completionAnchor.setVisibility(kEditorInvisible);

    setMultiline(true);
    setWheelZoom(true);
    setOverflowFadeout(true);

    searchBox = new SearchBox(this);
    searchBox->setGravity(GravityBits::Left | GravityBits::Right);
    insertChildRelative(searchBox, ChildRelation::Before, nullptr, 0);
    if (QZToggleContainer* toggle = searchBox->getToggle()) toggle->setValue(0);
    searchBox->setVisibility(kEditorInvisible);

    StyleEdit& engine = getEngine();
    // The flags passed here and for the gutter below are repeated in the property setters, so
    // switching a decorator off and on registers it the same way.
    engine.addSyntaxHighlighter(&lineHighlighter, true);
    engine.addSyntaxHighlighter(&indentGuides, false);

    setGravity(GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom);
    gutterPadding.width = scaledBy(QZWidget::getDpiRatio(), kGutterPaddingWidth);
    engine.addGutterDecorator(&lineNumbers, true);
    engine.addGutterDecorator(&gutterPadding, false);
}

QZTextEditor::~QZTextEditor() {
    // The session is cancelled while the providers still exist, because the controller holds plain
    // pointers to them and the next line frees them.
    completionController.cancel();
    providers.clear();
    StyleEdit& engine = getEngine();
    engine.removeGutterDecorator(&lineNumbers);
    engine.removeGutterDecorator(&gutterPadding);
    engine.removeSyntaxHighlighter(&lineHighlighter);
    engine.removeSyntaxHighlighter(&indentGuides);
    if (searchBox) {
        // The markers belong to the search box, so they leave the engine before the box is
        // deleted.
        engine.removeSyntaxHighlighter(&searchBox->getMarkers());
        delete searchBox; // before the engine it searches goes
        searchBox = nullptr;
    }
    completionView.hide();
}

// ---- Properties ----

void QZTextEditor::setLineHighlight(bool on) {
    // Returning when nothing changes keeps the same highlighter from being registered twice.
    if (on == getLineHighlight()) return;
    if (on)
        getEngine().addSyntaxHighlighter(&lineHighlighter, true);
    else
        getEngine().removeSyntaxHighlighter(&lineHighlighter);
}

void QZTextEditor::setIndentGuides(bool on) {
    if (on == getIndentGuides()) return;
    if (on)
        getEngine().addSyntaxHighlighter(&indentGuides, false);
    else
        getEngine().removeSyntaxHighlighter(&indentGuides);
}

void QZTextEditor::setLineNumbers(bool on) {
    if (on == getLineNumbers()) return;
    StyleEdit& engine = getEngine();
    if (on) {
        // Numbers and padding are added and removed as a pair, in the constructor's order, so no
        // empty padding stays behind when the numbers are off.
        engine.addGutterDecorator(&lineNumbers, true);
        engine.addGutterDecorator(&gutterPadding, false);
    } else {
        engine.removeGutterDecorator(&lineNumbers);
        engine.removeGutterDecorator(&gutterPadding);
    }
}

void QZTextEditor::setCaretStyle(CaretStyle style) {
    StyleEdit& engine = getEngine();
    if (engine.caretStyle == style) return;
    engine.caretStyle = style;
    // The current colour is the fallback, so a style sheet without this variable leaves the caret
    // colour alone.
    engine.caretColor = getCSSVarColor("--text-editor-caret", engine.caretColor);
    engine.updateCaretRect();
}

// ---- Completion ----

void QZTextEditor::addCompletionProvider(std::unique_ptr<CompletionProvider> provider, int32_t group) {
    if (!provider) return;
    // The document, view and callback are connected once, with the first provider. An editor
    // without providers has no anchor set on its view, and show then does nothing.
    if (providers.empty()) {
        completionDocument.setEngine(&getEngine());
        completionController.setDocument(&completionDocument);
        completionController.setView(&completionView);
        completionView.setAnchor(this);
        completionView.setItemChosen([this](int32_t row) {
            // The picked row becomes the controller's selection first, since accept takes no row
            // and works on what is selected.
            completionController.selectIndex(row);
            completionController.accept();
        });
    }
    // The controller gets a plain pointer while the vector owns the provider. Growth of the vector
    // moves only the owning pointers, so the provider's address stays valid.
    completionController.addProvider(provider.get(), group);
    providers.push_back(std::move(provider));
}

// ---- Events and keys ----

bool QZTextEditor::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && completionView.isOpen() && completionView.isDropdownEvent(event)) {
        // A click that carries no valid item index counts as a click on the selected row.
        const int32_t row =
            event.getItemIndex().isValid() ? event.getItemIndex().row : completionView.getSelectedRow();
        if (completionView.getItemChosen()) completionView.getItemChosen()(row);
        return true;
    }
    if (event.type == EventType::Shortcut) {
        // Every shortcut ends the completion session, including those the editor does not handle
        // itself.
        completionController.cancel();
        if (event.id == jx::hashId("find") && searchBox) {
            searchBox->setVisibility(kEditorVisible);
            // The bar is made visible and laid out before it opens, so that it already has its
            // place and height.
            layoutSearchBox();
            searchBox->setOpen(true);
            return true;
        }
        // The close shortcut is taken only while the bar is visible, not fully faded and switched
        // open. In any other state it goes on to the base class.
        if (event.id == jx::hashId("close") && searchBox && searchBox->getVisibility() == kEditorVisible &&
            searchBox->opacity > 0.0f && searchBox->getToggle() && searchBox->getToggle()->getValue() == 1) {
            searchBox->setOpen(false);
            return true;
        }
    }
    return QZEditFieldCustom::onEvent(event);
}

bool QZTextEditor::onKeyDown(int32_t key, uint32_t modifiers, int32_t character) {
    using Keys = StyleEdit::Keys;
    if (completionController.isActive()) {
        switch (key) {
        case Keys::Escape:
            completionController.cancel();
            return true;
        case Keys::Enter:
        case Keys::Tab:
            // If nothing was accepted the key is not swallowed: it leaves the switch and reaches
            // the edit field as a normal Enter or Tab.
            if (completionController.accept()) return true;
            break;
        case Keys::Up:
            completionController.moveSelection(-1);
            return true;
        case Keys::Down:
            completionController.moveSelection(1);
            return true;
        case Keys::PageUp:
            // The result is passed on unclamped: from row 3 a page up asks for -5, and the range
            // is left to selectIndex.
            completionController.selectIndex(completionController.getSelected() - kCompletionPageStep);
            return true;
        case Keys::PageDown:
            completionController.selectIndex(completionController.getSelected() + kCompletionPageStep);
            return true;
        case Keys::Left:
        case Keys::Right:
        case Keys::Home:
        case Keys::End:
            // Moving the caret sideways ends the session, but the key still has to move the caret,
            // so it is not consumed.
            completionController.cancel();
            break;
        default:
            break;
        }
    }
    if (key == Keys::Space && (modifiers & (StyleEdit::Modifiers::Ctrl | StyleEdit::Modifiers::Super))) {
        // The cache is dropped so that an explicit request works on the current text. Returning
        // true keeps the key from the edit field.
        completionDocument.resetCache();
        completionController.triggerExplicit();
        return true;
    }
    const bool handled = QZEditFieldCustom::onKeyDown(key, modifiers, character);
    getEngine().updateCaretRect();
    // These keys change the text without passing through onChar, so the completion is notified
    // here, after the base class has done the edit.
    if (key == Keys::Backspace || key == Keys::Delete) {
        completionDocument.resetCache();
        completionController.onTextChanged();
    }
    return handled;
}

bool QZTextEditor::onChar(int32_t codePoint, uint32_t modifiers) {
    // The controller sees the character before it is inserted. Only codes 1 to 127 are passed,
    // which fit the byte argument; for others, such as 233, the session learns of the change
    // through onTextChanged alone.
    if (codePoint >= 1 && codePoint <= 127 && completionController.isActive())
        completionController.onCharTyped(uint8_t(codePoint));
    const bool handled = QZEditFieldCustom::onChar(codePoint, modifiers);
    completionDocument.resetCache();
    completionController.onTextChanged();
    return handled;
}

// ---- Layout and style ----

void QZTextEditor::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZEditFieldCustom::onResized(oldWidth, oldHeight);
    layoutSearchBox();
}

void QZTextEditor::onScaleFactorChanged(float oldScale) {
    // Set at construction, before the editor knows its window: a 2x window needs twice the pixels.
    gutterPadding.width = scaledBy(QZWidget::getDpiRatio(), kGutterPaddingWidth);
    // The padding is set beforehand so the base class works with the new width: 20 becomes 40 at
    // double scale. The gutter total is recomputed afterwards.
    QZEditFieldCustom::onScaleFactorChanged(oldScale);
    getEngine().updateGutterWidth();
}

void QZTextEditor::layoutSearchBox() {
    if (!searchBox) return;
    const jx::RectT<int32_t> padding = getPaddingRect();
    // The bar itself is a plain widget and its drawer may still be sliding: the drawer's content layout
    // knows the height the open bar needs.
    QZWidget* inner =
        searchBox->getLayoutBox() ? static_cast<QZWidget*>(searchBox->getLayoutBox()) : searchBox;
    // The size is asked for without limits, so the height is what the content prefers, while the
    // width comes from the editor's padding rectangle.
    const PreferredSize size = inner->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    searchBox->setOuterRect({padding.x, padding.y, padding.w, size.prefHeight});
}

bool QZTextEditor::takeStyleSettings(const css::ComputedStyle* style) {
    const bool answer = QZEditFieldCustom::takeStyleSettings(style);
    StyleEdit& engine = getEngine();
    // Each variable falls back to the colour already in use, so a style that defines only some of
    // them leaves the rest as they were.
    lineHighlighter.color = getCSSVarColor("--text-editor-line-highlight-background", lineHighlighter.color);
    indentGuides.guideColor =
        getCSSVarColor("--text-editor-indent-guide-foreground", indentGuides.guideColor);
    lineNumbers.color = getCSSVarColor("--text-editor-line-number-foreground", lineNumbers.color);
    lineNumbers.activeColor =
        getCSSVarColor("--text-editor-line-number-active-foreground", lineNumbers.activeColor);
    engine.whitespaceMarkerColor =
        getCSSVarColor("--text-editor-tag-whitespace", engine.whitespaceMarkerColor);
    engine.caretColor = getCSSVarColor("--text-editor-caret", engine.caretColor);
    return answer;
}

void QZTextEditor::paintGutterBackground(DrawList* list, const jx::RectT<int>& gutter) {
    list->fillRectI(gutter, getCSSVarColor("--text-editor-gutter-background", kGutterBackgroundDefault));
}

// ---- ICompletionAnchor ----

CompletionRowStyle QZTextEditor::getFont() {
    CompletionRowStyle style;
    // Only the label font is filled in. createItemWidget uses it for the detail as well when the
    // detail font is unset.
    style.labelFont = resolvedFont;
    return style;
}

int32_t QZTextEditor::getContentWidth() {
    QZWidget* content = getContentRoot(nullptr);
    return content ? content->getPaddingRect().w : 0;
}

void QZTextEditor::updateAnchorRect() {
    StyleEdit& engine = getEngine();
    // The caret rectangle may be stale after an edit or a scroll, so it is refreshed before it is
    // read.
    engine.updateCaretRect();
    const jx::RectT<int> caret = engine.getCaretRect();
    const DpiRatio ratio = QZWidget::getDpiRatio();
    const int32_t x = engine.paddingLeft + engine.getGutterWidth() + caret.x;
    const int32_t y = engine.paddingTop + caret.y - scaledBy(ratio, kAnchorRaise);
    const int32_t w = std::min(scaledBy(ratio, kAnchorMaxWidth), getContentWidth());
    // The anchor starts 6 above the caret and ends 4 below it. Unscaled and with no top padding, a
    // caret at y 100 with height 18 gives y 94 and height 28, which ends at 122.
    const int32_t h = caret.h + scaledBy(ratio, kAnchorExtra) + scaledBy(ratio, kAnchorRaise);
    completionAnchor.setOuterRect({x, y, w, h});
}

} // namespace qz
