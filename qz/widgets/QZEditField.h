// qz::QZEditFieldCustom and qz::QZEditField: the editable text widget. The field owns a StyleEdit engine,
// turns widget events into engine calls, draws and scrolls for the engine as its listener, blinks the
// caret with delayed messages and offers the edit commands. The text is laid out and painted inside the
// inner scroll root (QZEditFieldScrollRoot); QZEditField is the class resources create by name.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/EditFieldContentFactory.h"
#include "qz/widgets/LabelText.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZScrollBar.h"
#include "qz/widgets/StyleEdit.h"
#include "qz/widgets/TextSelectArea.h"

#include <cstdint>
#include <string>

namespace qz {

class QZEditFieldCustom;

// The text area inside the field's inner layout: paints the text, the placeholder and the fades; its
// children are the widgets embedded in the text, and it is hit only where they are.
class QZEditFieldScrollRoot : public QZWidget {
    QZOBJECT(QZEditFieldScrollRoot, QZWidget)

public:
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    jx::Vec2T<int32_t> getChildOffset() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

private:
    QZEditFieldCustom* field() const;
};

class QZEditFieldCustom : public QZWidget,
                          public StyleEditListener,
                          public MessageHandler,
                          public TextSelectSource {
    QZOBJECT(QZEditFieldCustom, QZWidget)

public:
    QZEditFieldCustom();
    ~QZEditFieldCustom() override;

    // ---- QZWidget ----
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void setLetterSpacing(float x) override;
    void setWordSpacing(float x) override;
    void setLineHeight(float x) override;
    void setTextTransform(int32_t transform, uint16_t features) override;
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onFontChanged() override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onCaptureChanged(bool captured) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onScaleFactorChanged(float oldScale) override;
    MouseCursor getMouseCursor() const override;
    QZWidget* getContentRoot(QZWidget* child) override;
    void setScrollPosition(int64_t x, int64_t y, bool clamp) override;
    ScrollInfo getScrollInfo() const override { return scroll; }
    QZWidget* getScrollOwner() override { return &scrollRoot; }
    void setText(const jx::ImmutableString& text) override;
    jx::ImmutableString getText() const override { return engine.getText(); }
    void setTextAlign(int32_t align) override;
    int32_t getTextAlign() const override;
    bool acceptsTextInput() const override { return !engine.isReadOnly(); }
    jx::RectT<int32_t> getTextInputRect() const override;
    void onImeText(int32_t replaceBytes, const char* text, int32_t length) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    FontDescription getFontDescription(FontDescription parentFont,
                                       FontDescription explicitFont) const override;
    bool takeStyleSettings(const css::ComputedStyle* style) override;

    // ---- Own virtual operations ----
    virtual void setTextWithCaret(const jx::ImmutableString& text, bool caretAtEnd);
    virtual void setReadOnly(bool on);
    virtual bool onKeyDown(int32_t key, uint32_t modifiers, int32_t character);
    virtual bool onChar(int32_t codePoint, uint32_t modifiers);

    // ---- StyleEditListener ----
    void onChanged() override { onStyleEditChanged(); }
    bool onEnter() override { return false; }
    void invalidate(const jx::RectT<int>& rect) override;
    void drawText(DrawList* list, jx::Vec2T<float> position, Font* font, uint32_t color,
                  std::string_view text) override;
    void drawCaretText(DrawList* list, jx::Vec2T<float> position, Font* font, std::string_view text) override;
    void strokeRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color, float width) override;
    void fillRect(DrawList* list, const jx::RectT<int>& rect, uint32_t color) override;
    void fillSelection(DrawList* list, const jx::RectT<int>& rect, uint32_t color) override;
    void fillHighlight(DrawList* list, const jx::RectT<int>& rect, uint32_t color) override;
    void paintGutterBackground(DrawList*, const jx::RectT<int>&) override {}
    void paintCaret(DrawList* list, const jx::RectT<int>& rect) override;
    void scrollBy(jx::Vec2T<int32_t> delta, bool smooth) override;
    void onLayoutChanged() override;
    void startCaretBlink() override;
    void stopCaretBlink() override;
    void onMouseSelectionStart(bool extend) override;

    // ---- TextSelectSource (document offsets of the engine) ----
    using QZWidget::hitTest;
    QZWidget* getWidget() override { return this; }
    void selectAll() override { engine.selectAll(); }
    void selectNone() override { engine.selectNone(); }
    int32_t hitTest(jx::Vec2T<int32_t> point) override;
    void selectFrom(int32_t offset) override;
    void selectRange(int32_t from, int32_t to) override;
    bool getSelection(int32_t& from, int32_t& to) override;
    void onSelectAreaReleased(TextSelectArea*) override { engine.setSelectAreaAttached(false); }
    void onSelectAreaAcquired(TextSelectArea*) override { engine.setSelectAreaAttached(true); }

    // ---- MessageHandler ----
    void onMessageReceived(Message& message) override;

    // ---- Setters ----
    void setMultiline(bool on);
    void setHideScrollbar(bool on);
    void setStyling(bool on) { engine.setStyling(on); }
    void setWrap(bool on);
    void setAdaptToContent(bool on);
    void setTightWrap(bool on);
    void setVirtualWidth(int32_t width);
    void setEditType(EditType type);
    void setFocusSelectAll(bool on) { engine.setFocusSelectAll(on); }
    void setWheelZoom(bool on) { wheelZoom = on; }
    void setNoMenu(bool on) { noMenu = on; }
    void setOverflowFadeout(bool on) { overflowFadeout = on; }
    void setPlaceholder(const jx::ImmutableString& text);
    void setUseSelectArea(bool on);
    jx::ImmutableString getPlaceholder() const { return placeholder.getText(); }

    EditType getEditType() const noexcept { return editType; }
    bool getFocusSelectAll() const noexcept { return engine.getFlags() & StyleEdit::Flags::FocusSelectAll; }
    bool isMultiline() const noexcept { return engine.isMultiline(); }
    bool isReadOnly() const noexcept { return engine.isReadOnly(); }
    bool isWrap() const noexcept { return engine.getFlags() & StyleEdit::Flags::Wrap; }
    bool isAdaptToContent() const noexcept { return engine.getFlags() & StyleEdit::Flags::AdaptToContent; }
    bool isTightWrap() const noexcept { return tightWrap; }
    bool isWheelZoom() const noexcept { return wheelZoom; }
    bool isHideScrollbar() const noexcept { return hideScrollbar; }
    bool isNoMenu() const noexcept { return noMenu; }
    bool isOverflowFadeout() const noexcept { return overflowFadeout; }
    bool isUseSelectArea() const noexcept { return useSelectArea; }
    int32_t getVirtualWidth() const noexcept { return virtualWidth; }
    float getFontZoom() const noexcept { return zoom; }
    StyleEdit& getEngine() noexcept { return engine; }
    const StyleEdit& getEngine() const noexcept { return engine; }
    QZEditFieldScrollRoot& getScrollRoot() noexcept { return scrollRoot; }
    EditFieldContentFactory& getContentFactory() noexcept { return contentFactory; }
    QZScrollBar& getVerticalBar() noexcept { return vbar; }
    QZScrollBar& getHorizontalBar() noexcept { return hbar; }
    QZBoxLayout& getInnerLayout() noexcept { return innerLayout; }

    // The height of one text row in pixels with the field's font.
    int32_t getLineHeight();

    // ---- Scrolling (the one way the scroll position changes) ----
    void applyScrollPosition(jx::Vec2T<int64_t> position, bool clamp, bool force);
    bool isCaretInView() const;
    void updateScrollbarVisibility(bool multiline);
    void autoScrollWhileDragging();

    // After Enter in a single-line field the next focus-navigation key belongs to the focus manager.
    bool isEnterNavigation() const noexcept { return enterNavigation; }
    void setEnterNavigation(bool on) noexcept { enterNavigation = on; }

    // Reports caret or selection movement as an Edit event ("selection_changed" or "caret_changed").
    void emitCaretEvents(bool dispatch);

private:
    friend class QZEditFieldScrollRoot;

    void onStyleEditChanged();
    void applyFont();
    void placeInnerLayout(bool lessBars);
    void invalidateScrollRoot() { scrollRoot.invalidate(3, true); }
    bool onCommand(const WidgetEvent& event);
    // The shared edit-field menu for a ContextMenu event aimed at the field, unless "no-menu" is on.
    bool showContextMenu(const WidgetEvent& event);
    // Whether the caret is drawn: the field has the focus, is editable and has a visible caret colour.
    bool isCaretShown() const;
    bool handleKeyEvent(const WidgetEvent& event);
    bool handleWheel(const WidgetEvent& event);
    void zoomByWheel(float deltaY);
    jx::Vec2T<int32_t> toView(int32_t x, int32_t y) const;

    StyleEdit engine;
    ScrollInfo scroll;
    EditType editType = EditType::Text;
    bool editTypeSet = false; // no edit-type class until the type first changes
    int32_t scrollUpdateDepth = 0;
    float zoom = 1.0f;
    int32_t virtualWidth = 250;
    bool enterNavigation = false;
    bool wheelZoom = false;
    bool selectAllHold = false;
    bool hideScrollbar = false;
    bool overflowFadeout = false;
    bool noMenu = false;
    bool useSelectArea = false;
    bool fontApplied = false;
    bool styleSettingsApplied = false;
    bool tightWrap = false;
    int32_t zoomAnchorLine = -1;
    float zoomAnchorFraction = 0.0f;
    LabelText placeholder;
    std::string imeComposition; // the input method's marked text as this field applied it
    EditFieldContentFactory contentFactory{this};
    StyleEdit::Position reportedCaret;
    StyleEdit::Position reportedSelectionStart, reportedSelectionStop;
    QZBoxLayout innerLayout{0};
    QZEditFieldScrollRoot scrollRoot;
    QZScrollBar hbar;
    QZScrollBar vbar;
};

class QZEditField : public QZEditFieldCustom {
    QZOBJECT(QZEditField, QZEditFieldCustom)

public:
    int32_t getValueKind() const override { return 1; }
    void onInflate(InflateContext& context) override;
};

} // namespace qz
