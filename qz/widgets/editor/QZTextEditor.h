// qz::QZTextEditor: the code-style editor, a multi-line edit field whose engine carries a caret-line
// highlight, indentation guides, a line-number gutter with padding, a find bar dropping from the top edge
// and auto-completion anchored at the caret. It adds no text handling of its own: it wires its members
// into the engine and routes commands and keys. UI thread only.
#pragma once

#include "qz/widgets/CompletionAnchor.h"
#include "qz/widgets/CompletionController.h"
#include "qz/widgets/CompletionDocument.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/TextEditorDecorators.h"
#include "qz/widgets/editor/CompletionViewMenu.h"

#include <memory>
#include <vector>

namespace qz {

class SearchBox;

class QZTextEditor : public QZEditField, public ICompletionAnchor {
    QZOBJECT(QZTextEditor, QZEditField)

public:
    QZTextEditor();
    ~QZTextEditor() override;

    // ---- QZWidget ----
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    bool onEvent(const WidgetEvent& event) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // The gutter padding follows the DPI, as the line numbers do.
    void onScaleFactorChanged(float oldScale) override;
    void onInflate(InflateContext& context) override;
    bool takeStyleSettings(const css::ComputedStyle* style) override;

    // ---- QZEditFieldCustom ----
    bool onKeyDown(int32_t key, uint32_t modifiers, int32_t character) override;
    bool onChar(int32_t codePoint, uint32_t modifiers) override;

    // Places the find bar across the top of the padding rect at its preferred height.
    virtual void layoutSearchBox();

    // ---- StyleEditListener ----
    void paintGutterBackground(DrawList* list, const jx::RectT<int>& gutter) override;

    // ---- ICompletionAnchor ----
    QZWidget* getWidget() override { return this; }
    QZWidget* getAnchorWidget() override { return &completionAnchor; }
    DpiRatio getDpiRatio() override { return QZWidget::getDpiRatio(); }
    CompletionRowStyle getFont() override;
    int32_t getContentWidth() override;
    void updateAnchorRect() override;

    // ---- Properties ----
    void setLineHighlight(bool on);
    bool getLineHighlight() const { return lineHighlighter.isLinked(); }
    void setIndentGuides(bool on);
    bool getIndentGuides() const { return indentGuides.isLinked(); }
    void setLineNumbers(bool on);
    bool getLineNumbers() const { return lineNumbers.isLinked(); }
    void setCaretStyle(CaretStyle style);
    CaretStyle getCaretStyle() const { return getEngine().caretStyle; }

    // ---- Completion ----
    // Takes ownership of the provider and registers it under `group`; the first call attaches the
    // controller to this editor's document and popup.
    void addCompletionProvider(std::unique_ptr<CompletionProvider> provider, int32_t group);

    decorators::LineHighlighter& getLineHighlighter() noexcept { return lineHighlighter; }
    decorators::IndentGuideHighlighter& getIndentGuideHighlighter() noexcept { return indentGuides; }
    decorators::LineNumberDecorator& getLineNumberDecorator() noexcept { return lineNumbers; }
    decorators::GutterPadding& getGutterPadding() noexcept { return gutterPadding; }
    SearchBox* getSearchBox() const noexcept { return searchBox; }
    CompletionController& getCompletionController() noexcept { return completionController; }
    StyleEditDocument& getCompletionDocument() noexcept { return completionDocument; }
    CompletionViewMenu& getCompletionView() noexcept { return completionView; }

private:
    decorators::LineHighlighter lineHighlighter;
    decorators::IndentGuideHighlighter indentGuides;
    decorators::LineNumberDecorator lineNumbers;
    decorators::GutterPadding gutterPadding;
    SearchBox* searchBox = nullptr; // a child; deleted with the editor
    QZWidget completionAnchor;
    CompletionController completionController;
    StyleEditDocument completionDocument;
    CompletionViewMenu completionView;
    std::vector<std::unique_ptr<CompletionProvider>> providers;
};

} // namespace qz
