// qz::StyleEdit: the rich-text engine under every editable text widget. It keeps the text as blocks (one
// line each, holding its own line break) split into fragments, with a caret, a selection, undo and redo
// stacks and the view settings; it lays the text out, answers hit tests, handles keys and the mouse, and
// paints through its listener. It has no widget: the owner forwards input, sizes and style values and
// implements StyleEditListener. Offsets count bytes of UTF-8 text. Application thread only.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/StyleEditListener.h"
#include "qz/widgets/StyleEditTypes.h"
#include "qz/widgets/TextFragmentContent.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class DrawList;
class Font;
class QZEditFieldCustom;
struct TextDrawParams;

class StyleEdit {
public:
    using Block = StyleEditBlock;
    using Fragment = StyleEditFragment;
    using FragmentKind = StyleEditFragmentKind;
    using Position = StyleEditPosition;
    using UndoEntry = StyleEditUndoEntry;
    using StyleEntry = StyleEditStyleEntry;
    using PaintStyle = StyleEditPaintStyle;
    using LinePaintContext = StyleEditLinePaintContext;

    enum class DragMode : uint8_t { None = 0, Characters = 1, Words = 2, Lines = 3 };

    struct Flags {
        static constexpr uint32_t Multiline = 1u << 0;
        static constexpr uint32_t Styling = 1u << 1;
        static constexpr uint32_t ReadOnly = 1u << 2;
        static constexpr uint32_t MouseSelect = 1u << 3;
        static constexpr uint32_t WhiteSpaceShift = 4;
        static constexpr uint32_t WhiteSpaceMask = 7u << WhiteSpaceShift;
        static constexpr uint32_t Password = 1u << 7;
        static constexpr uint32_t Wrap = 1u << 8;
        static constexpr uint32_t FocusSelectAll = 1u << 9;
        static constexpr uint32_t CrLf = 1u << 10;
        static constexpr uint32_t MouseExtend = 1u << 11;
        static constexpr uint32_t AdaptToContent = 1u << 12;
        static constexpr uint32_t MultiRowBlocks = 1u << 13;
        static constexpr uint32_t SelectAreaAttached = 1u << 14;
        static constexpr uint32_t AlignShift = 15;
        static constexpr uint32_t AlignMask = 7u << AlignShift;
        static constexpr uint32_t ContentWidthStale = 1u << 18;
        static constexpr uint32_t UpdateDepthShift = 19;
        static constexpr uint32_t UpdateDepthMask = 31u << UpdateDepthShift;
    };

    // Key codes and modifier bits of the toolkit.
    struct Keys {
        static constexpr int32_t Escape = 10, Enter = 11, Tab = 12, Space = 13, Backspace = 14, Up = 15,
                                 Down = 16, Left = 17, Right = 18, Insert = 19, Delete = 20, Home = 21,
                                 End = 22, PageUp = 23, PageDown = 24;
    };
    struct Modifiers {
        static constexpr uint32_t Ctrl = 1, Shift = 2, Alt = 4, Super = 8;
    };

    StyleEdit();
    virtual ~StyleEdit();
    StyleEdit(const StyleEdit&) = delete;
    StyleEdit& operator=(const StyleEdit&) = delete;

    // ---- Text model ----
    // Replaces the whole text; caretAt 1 puts the caret at the end. NUL bytes are dropped. Records nothing.
    void setText(const jx::ImmutableString& text, int32_t caretAt = 0);
    jx::ImmutableString getText() const;
    // Replaces the selection with the text (NUL bytes dropped; a single-line engine keeps the part before
    // the first line break), records the insertion and leaves the caret behind it.
    void insertText(std::string_view text);
    void clear(bool keepOneBlock);
    bool isEmpty() const;
    bool placeCaret(Block* block, int32_t offset, bool snap, bool forward);
    // An offset inside a multi-byte character is taken back to the character's first byte.
    void placeCaretAtOffset(int32_t offset, bool snap, bool forward);
    void moveCaretToBoundary(int32_t where);
    int32_t getCaretOffset() const { return toOffset(caret_); }
    int32_t toOffset(Position position) const;
    // False beyond the text. An offset inside a multi-byte character is taken back to its first byte.
    bool toPosition(Position& out, int32_t offset, bool preferNext) const;
    Block* getBlock(int32_t index) const;
    Block* getBlockAtY(int32_t y) const;
    int32_t getBlockCount() const { return int32_t(blockIndex_.size()); }
    Block* firstBlock() const { return blocks_.first(); }
    Block* lastBlock() const { return blocks_.last(); }
    void rememberCaretX() { desiredX_ = caretX_; }
    bool hasSelection() const { return selectionStart_.block != nullptr; }
    bool selectAll();
    bool selectNone();
    // Offsets past the end are clamped to it; offsets inside a character go back to its first byte.
    void selectRange(int32_t from, int32_t to);
    void extendSelection(Block* anchorBlock, int32_t anchorOffset);
    void normalizeSelection();
    bool isAllSelected() const;
    bool getSelectedText(jx::ImmutableString& out) const;
    void removeSelectedText();
    void deleteSelection();
    void setContentFactory(TextFragmentContentFactory* factory) {
        contentFactory_ = factory ? factory : &defaultContentFactory_;
    }
    TextFragmentContentFactory* getContentFactory() const { return contentFactory_; }

    // Settings.
    void setMultiline(bool on) { setFlag(Flags::Multiline, on); }
    void setStyling(bool on) { setFlag(Flags::Styling, on); }
    void setReadOnly(bool on) { setFlag(Flags::ReadOnly, on); }
    void setPassword(bool on);
    void setWrap(bool on);
    void setFocusSelectAll(bool on) { setFlag(Flags::FocusSelectAll, on); }
    uint32_t setWhitespaceMode(WhiteSpaceVisibility mode);
    void setTextAlign(TextAlign align);
    void setLineSpacing(float spacing);
    void setLetterSpacing(float spacing);
    void setWordSpacing(float spacing);
    void setTextTransform(uint8_t keyword);
    void setFontFeatures(int16_t handle);
    void setFont(FontDescription description);
    void setDpi(uint16_t dpi) { dpi_ = dpi; }
    void setViewSize(int32_t width, int32_t height);
    void setListener(StyleEditListener* listener) { listener_ = listener; }

    // ---- Listener, highlighters and gutter ----
    void addSyntaxHighlighter(SyntaxHighlighter* highlighter, bool front);
    void removeSyntaxHighlighter(SyntaxHighlighter* highlighter);
    void addGutterDecorator(GutterDecorator* decorator, bool front);
    void removeGutterDecorator(GutterDecorator* decorator);
    void recomputeGutterWidths();
    void updateGutterWidth();
    void notifyChanged();
    void notifyHighlighters();
    void notifyCaretMoved();
    void notifyStyleChanged(QZEditFieldCustom* field);
    void setFocused(bool focused);
    void restartCaretBlink();

    // ---- Layout, measuring and hit testing ----
    void layoutBlock(Block* block, bool rebuild, bool relayoutFollowing);
    void relayoutAll(bool rebuild);
    jx::Vec2T<int32_t> getContentSize();
    float measureText(Block* block, Font* font, std::string_view text);
    float getFragmentWidth(Fragment* fragment, Block* block, Font* font);
    float measurePrefix(Fragment* fragment, Block* block, Font* font, int32_t n);
    float measureChar(Fragment* fragment, Block* block, Font* font, std::string_view piece);
    float getSpaceWidth(Font* font) const;
    // At least 1 pixel, whatever the line spacing.
    int32_t getLineHeight(Font* font) const;
    int32_t getBlockLineHeight(Block*, Font* font) const { return getLineHeight(font); }
    int32_t lineBaseline(Block* block, Font* font) const;
    int32_t getTextTop(Block* block, Font* font) const;
    float getHangingIndent(Block* block, Font* font, int32_t limit);
    int32_t countLeadingTabs(Block* block) const;
    Fragment* getFragmentAt(Block* block, int32_t offset, bool affinity) const;
    int32_t getFragmentIndexAt(Block* block, int32_t offset, bool affinity) const;
    Fragment* getFragmentAtPoint(Block* block, float x, int32_t y) const;
    int32_t getOffsetInFragment(Fragment* fragment, Block* block, Font* font, float x);
    jx::Vec2T<float> getCaretPoint(Block* block, int32_t offset);
    int32_t getOffsetAtPoint(jx::Vec2T<int32_t> point);
    bool placeCaretAtPoint(jx::Vec2T<int32_t> point);
    void updateCaretRect();
    void invalidateCaret();
    void scrollCaretIntoView(bool horizontal, bool vertical, bool smooth);
    void scrollTo(jx::Vec2T<int32_t> point, bool smooth);
    std::string_view transformText(std::string_view text);
    void fillTextDrawParams(TextDrawParams& params) const;
    static bool isWordSeparator(uint8_t byte);
    jx::Vec2T<int32_t> toContentPoint(jx::Vec2T<int32_t> viewPoint) const;

    // ---- Keys, mouse and editing commands ----
    bool handleKey(int32_t key, uint32_t modifiers, int32_t keyChar);
    // Surrogates and code points above U+10FFFF are typed as U+FFFD.
    bool insertChar(int32_t codePoint, uint32_t modifiers);
    void moveCaret(bool forward, bool byWord);
    void insertNewline(bool autoIndent);
    void indentLines(uint32_t modifiers);
    void duplicateLines();
    bool onMouseDown(jx::Vec2T<int32_t> point, int32_t button, int32_t clickCount, uint32_t modifiers,
                     bool recordOnly);
    bool onMouseMove(jx::Vec2T<int32_t> point);
    bool onMouseUp(jx::Vec2T<int32_t> point, int32_t button, uint32_t modifiers, bool placeIfNotDragged);

    // ---- Undo, redo and clipboard ----
    UndoEntry* recordEdit(int32_t position, int32_t length, std::string_view text, uint8_t grouped);
    void undo();
    void redo();
    void applyEdit(const UndoEntry& entry, bool undoing);
    void copy();
    void cut();
    void paste();

    // ---- Painting ----
    void paint(DrawList* list, const jx::RectT<int>& clip, FontDescription font, uint32_t textColor);
    void paintBlock(Block* block, DrawList* list, int32_t x0, int32_t y0, PaintStyle* style);
    void paintFragment(Fragment* fragment, DrawList* list, LinePaintContext* context);
    void paintCaret(DrawList* list, jx::Vec2T<int32_t> origin, PaintStyle* style);
    // The rectangles of [start, stop) within one fragment of the context's block: text pieces into
    // `under`, inline content into `over`. Also used by highlighters that paint text ranges.
    void addSelectionRect(Fragment* fragment, LinePaintContext* context, Position start, Position stop,
                          std::vector<jx::RectT<int>>& under, std::vector<jx::RectT<int>>& over);

    // ---- State ----
    uint32_t getFlags() const { return flags_; }
    bool isMultiline() const { return flags_ & Flags::Multiline; }
    bool isReadOnly() const { return flags_ & Flags::ReadOnly; }
    bool isPassword() const { return flags_ & Flags::Password; }
    void setSelectAreaAttached(bool on) { setFlag(Flags::SelectAreaAttached, on); }
    void setAdaptToContent(bool on) { setFlag(Flags::AdaptToContent, on); }
    WhiteSpaceVisibility getWhitespaceMode() const {
        return WhiteSpaceVisibility((flags_ & Flags::WhiteSpaceMask) >> Flags::WhiteSpaceShift);
    }
    Position getCaret() const { return caret_; }
    Position getSelectionStart() const { return selectionStart_; }
    Position getSelectionStop() const { return selectionStop_; }
    jx::RectT<int> getCaretRect() const { return {caretX_, caretY_, caretWidth_, caretHeight_}; }
    int32_t getDesiredX() const { return desiredX_; }
    bool getCaretAffinity() const { return caretAffinity_; }
    const std::vector<UndoEntry>& getUndoStack() const { return undoStack_; }
    const std::vector<UndoEntry>& getRedoStack() const { return redoStack_; }
    int32_t getViewWidth() const { return viewWidth_; }
    int32_t getViewHeight() const { return viewHeight_; }
    int32_t getGutterWidth() const { return gutterWidth_; }
    const std::vector<int32_t>& getGutterColumnWidths() const { return gutterColumnWidths_; }
    float getLineSpacing() const { return lineSpacing_; }
    Font* getFont() const { return font_; }
    uint16_t getDpi() const { return dpi_; }
    StyleEditListener* getListener() const { return listener_; }
    PaintStyle& getPaintStyle() { return paintStyle_; }
    jx::LinkListOf<SyntaxHighlighter>& highlighters() { return highlighters_; }
    jx::LinkListOf<GutterDecorator>& gutterDecorators() { return decorators_; }

    // Written by the owning widget: inner padding, its scroll offset, colours from its style, the caret
    // style, the blink phase (its timer toggles it) and the drag mode (cleared when it loses the capture).
    int16_t paddingLeft = 0, paddingTop = 0, paddingRight = 0, paddingBottom = 0;
    int32_t scrollX = 0, scrollY = 0;
    uint32_t whitespaceMarkerColor = 0xff000000u;
    uint32_t caretColor = 0;
    uint32_t selectionColor = 0;
    CaretStyle caretStyle = CaretStyle::Line;
    bool caretVisible = false;
    DragMode dragMode = DragMode::None;

private:
    void setFlag(uint32_t bit, bool on) { flags_ = on ? (flags_ | bit) : (flags_ & ~bit); }
    uint32_t updateDepth() const { return (flags_ & Flags::UpdateDepthMask) >> Flags::UpdateDepthShift; }
    void raiseUpdateDepth();
    void lowerUpdateDepth();
    uint8_t engineAlign() const { return uint8_t((flags_ & Flags::AlignMask) >> Flags::AlignShift); }
    // Wrapping, centring and right alignment place fragments by the view width.
    bool layoutUsesViewWidth() const {
        return (flags_ & Flags::Wrap) || engineAlign() == uint8_t(TextAlign::Center) ||
               engineAlign() == uint8_t(TextAlign::Right);
    }
    int32_t availableWidth() const;

    // Block list upkeep: the list and the index vector change together.
    Block* newBlockAfter(Block* after);
    void deleteBlock(Block* block);
    void deleteAllBlocks();
    // The offset cache covers blocks [0, offsetsValid_); a change of a block's length shortens it.
    void textChangedIn(const Block* block) const;
    void shiftFollowing(Block* block, bool repaint);

    int32_t insertIntoBlock(Block* block, int32_t offset, std::string_view text, bool splitLines,
                            bool relayoutFollowing);
    void splitBlock(Block* block);
    void joinWithNext(Block* block);
    Position positionAfter(Position from, int32_t bytes) const;
    int32_t snapOffsetBack(Block* block, int32_t offset) const;
    void setSelection(Position start, Position stop);
    void repaintSelectedLines();
    void repaintLine(const Block* block);
    void repaintView();

    void rebuildFragments(Block* block);
    void positionRows(Block* block);
    bool canBreakAfter(Block* block, size_t index);
    bool canBreakBefore(Block* block, size_t index);
    float tabWidth(Font* font) const;
    float measureDash(Block* block, Font* font);
    float bulletWidth(Font* font);
    void initParams(TextDrawParams& params, Font* font) const;
    float measurePiece(Fragment* fragment, Block* block, Font* font, int32_t from, int32_t to);

    bool moveToRowEnd(Block* block, int32_t y);
    int32_t wordForward(Block* block, int32_t offset) const;
    int32_t wordBackward(Block* block, int32_t offset) const;
    void mouseSelectionAnchor(Position& anchor) const;

    StyleEditListener* listener_ = nullptr;
    TextFragmentContentFactory defaultContentFactory_;
    TextFragmentContentFactory* contentFactory_ = &defaultContentFactory_;
    // Room for a block's old inline objects while its fragments are rebuilt, held so that rebuilds reuse
    // its capacity.
    struct KeptContent {
        int32_t start;
        std::unique_ptr<TextFragmentContent> content;
    };
    std::vector<KeptContent> keptContents_;
    jx::LinkListOf<SyntaxHighlighter> highlighters_;
    jx::LinkListOf<GutterDecorator> decorators_;
    int32_t gutterWidth_ = 0;
    int32_t viewWidth_ = 0, viewHeight_ = 0;
    int32_t contentWidth_ = 0, contentHeight_ = 0;
    float lineSpacing_ = 0.0f;
    float letterSpacing_ = 0.0f;
    uint8_t textTransform_ = 0;
    std::vector<char> transformBuffer_;
    float wordSpacing_ = 0.0f;
    uint16_t dpi_ = 96;
    int16_t fontFeatures_ = 0;
    std::vector<int32_t> gutterColumnWidths_;
    jx::LinkListOf<Block> blocks_;
    std::vector<Block*> blockIndex_; // blocks in list order, for lookups by index and by y
    mutable int32_t offsetsValid_ = 0;
    int32_t caretX_ = 0, caretY_ = 0;
    Position caret_;
    int32_t caretWidth_ = 4, caretHeight_ = 0;
    int32_t desiredX_ = 0;
    bool caretAffinity_ = true;
    Position selectionStart_, selectionStop_;
    std::vector<UndoEntry> undoStack_, redoStack_;
    bool applying_ = false;
    PaintStyle paintStyle_;
    jx::Vec2T<int32_t> pressPoint_;
    Fragment* pressedFragment_ = nullptr;
    Font* font_ = nullptr; // one use held
    FontDescription fontDescription_;
    uint32_t flags_ = Flags::MouseSelect | Flags::CrLf;
    std::vector<jx::RectT<int>> selectionUnder_, selectionOver_; // reused by paint
};

} // namespace qz
