// qz::QZWidget: the node of the retained widget tree and the base of every widget class. It owns its
// children (first child at the back, last at the front), carries its flags, state, geometry, fonts, scale,
// identifiers, embedded style element and listeners, and tells hooks, listeners and the UI context's
// signals about every change of the tree.
#pragma once

#include "jx/Function.h"
#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "qz/base/TypedObject.h"
#include "qz/base/Value.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/ItemIndex.h"
#include "qz/core/ScrollOptions.h"
#include "qz/core/WidgetListener.h"
#include "qz/css/WidgetStateBits.h"
#include "qz/css/WidgetStyleKey.h"
#include "qz/text/FontDescription.h"

#include <cstdint>
#include <vector>

namespace qz {

class DrawList;
class PropertyList;
class UIContext;
struct InflateContext;
class WidgetEvent;
struct PaintProps;
struct RenderTransform;
struct WidgetConnectionInfo;
struct Viewport;
struct BitmapFragment;
class QZBaseActivatingWidget;
struct TooltipInfo;
namespace css {
struct ComputedStyle;
struct StyleFilters;
struct StyleTable;
class StyleContext;
struct AnimationSet;
struct TransitionSet;
} // namespace css
struct RootStyle;

// QZID: the 32-bit FNV-1a hash of a name (jx::hashId); 0 means none.
using QZID = uint32_t;

// Bits of QZWidget::flags.
namespace WidgetFlags {
inline constexpr uint32_t IsGroupRoot = 0x1;
inline constexpr uint32_t Focusable = 0x2;
inline constexpr uint32_t KeyClick = 0x4;
inline constexpr uint32_t PressedByKey = 0x8;
inline constexpr uint32_t IgnoreInput = 0x10;
inline constexpr uint32_t IgnoreDirectInput = 0x20;
inline constexpr uint32_t NoChildInput = 0x40;
inline constexpr uint32_t Dying = 0x80;
inline constexpr uint32_t Dead = 0x100;
inline constexpr uint32_t TouchHeld = 0x200;
inline constexpr uint32_t SizeCacheValid = 0x400;
inline constexpr uint32_t NoActivateOnPress = 0x800; // a press here does not activate the window first
inline constexpr uint32_t HoverSuppressed = 0x1000;
inline constexpr uint32_t KineticDrag = 0x2000;
inline constexpr uint32_t WantLongClick = 0x4000;
// A container whose resource-built children go in before its existing children unless "z" says "front".
inline constexpr uint32_t NewChildrenFirst = 0x20000;
inline constexpr uint32_t VisibilityShift = 15;
inline constexpr uint32_t VisibilityMask = 0x18000;
inline constexpr uint32_t ClampHitX = 0x40000;
inline constexpr uint32_t ClampHitY = 0x80000;
inline constexpr uint32_t EventsSuspended = 0x100000;
inline constexpr uint32_t FontResolved = 0x200000;
inline constexpr uint32_t NeedsPaint = 0x400000;
inline constexpr uint32_t DescendantNeedsPaint = 0x800000;
inline constexpr uint32_t DescendantFontDirty = 0x1000000;
inline constexpr uint32_t StyleDirty = 0x2000000;
// Set through noteStyleDirtyBelow, which keeps the one-child hint the style pass trusts.
inline constexpr uint32_t DescendantStyleDirty = 0x4000000;
inline constexpr uint32_t StateTransitions = 0x8000000;
inline constexpr uint32_t RestyleChildren = 0x10000000;
inline constexpr uint32_t OwnsTransitions = 0x20000000;
inline constexpr uint32_t OwnsAnimation = 0x40000000;
inline constexpr uint32_t NoBackground = 0x80000000;
inline constexpr uint32_t PaintMarks = NeedsPaint | DescendantNeedsPaint;
} // namespace WidgetFlags

// Bits of QZWidget::flags2.
namespace WidgetFlags2 {
inline constexpr uint32_t ParentBackground = 0x1;
inline constexpr uint32_t ArrayBased = 0x2;
inline constexpr uint32_t PassBarrier = 0x4;
inline constexpr uint32_t FirstAttached = 0x8;
inline constexpr uint32_t PressStartsSelection = 0x10; // a text selection area may start a selection here
inline constexpr uint32_t InheritFontOff = 0x20;
inline constexpr uint32_t AncestorHasFont = 0x40;
inline constexpr uint32_t NoKeyFocus = 0x80;
inline constexpr uint32_t NoKeyFocusChildren = 0x100;
inline constexpr uint32_t InheritMouseCursor = 0x200;
inline constexpr uint32_t ChainRebuildMark = 0x400;
inline constexpr uint32_t Fade = 0x800;
inline constexpr uint32_t OwnStyleRoot = 0x1000;
inline constexpr uint32_t FocusChain = 0x2000;
inline constexpr uint32_t HoverChain = 0x4000;
inline constexpr uint32_t PressChain = 0x8000;
inline constexpr uint32_t NoDefaultFocus = 0x10000;
inline constexpr uint32_t HasKineticScroller = 0x20000;
inline constexpr uint32_t PaintCached = 0x40000;
inline constexpr uint32_t LayoutLevelShift = 19;
inline constexpr uint32_t LayoutLevelMask = 0x180000;
inline constexpr uint32_t LayoutModeShift = 21; // 1 x, 2 x reversed, 3 y, 4 y reversed (box layouts)
inline constexpr uint32_t LayoutModeMask = 0xE00000;
inline constexpr uint32_t GravityShift = 24;
inline constexpr uint32_t GravityMask = 0xF000000;
inline constexpr uint32_t CustomPadding = 0x10000000;
inline constexpr uint32_t HasTooltip = 0x20000000;
inline constexpr uint32_t TooltipBeside =
    0x40000000; // the tooltip sits beside the widget, not at the pointer
inline constexpr uint32_t StyleEntryChanged = 0x80000000;
} // namespace WidgetFlags2

// Bits of QZWidget::flags3 that the tree code reads.
namespace WidgetFlags3 {
inline constexpr uint32_t HasMargin = 0x20000000;        // the style's margins count in the skin margins
inline constexpr uint32_t HasBorder = 0x40000000;        // its borders count there too and grow the hit area
inline constexpr uint32_t RepaintOnAnyState = 0x4000000; // the style repaints on any state change
inline constexpr uint32_t KeepCssType = 0x800000;
inline constexpr uint32_t RestyleWithSiblings = 0x1000000;
inline constexpr uint32_t RestyleWithParent = 0x2000000;
inline constexpr uint32_t RelativelyPositioned = 0x8000000;
inline constexpr uint32_t AbsolutelyPositioned = 0x10000000;
} // namespace WidgetFlags3

// Bits of QZWidget::state: the style engine's state bits.
namespace StateBits = css::WidgetStateBits;

// Bits of QZWidget::styleWord.
namespace StyleWordBits {
inline constexpr uint32_t DecorationShift = 22;
inline constexpr uint32_t DecorationMask = 0x1FC00000; // 7 bits
inline constexpr uint32_t Underline = 0x2;             // within the decoration field
inline constexpr uint32_t Overline = 0x4;
inline constexpr uint32_t Strikethrough = 0x8;
} // namespace StyleWordBits

// Gravity bits.
namespace GravityBits {
inline constexpr uint32_t Left = 1;
inline constexpr uint32_t Right = 2;
inline constexpr uint32_t Top = 4;
inline constexpr uint32_t Bottom = 8;
inline constexpr uint32_t Default = 5;
} // namespace GravityBits

// Size limits of a widget at 96 DPI, each kUnsetSize when unset (resource key "lp").
struct LayoutParams {
    int32_t minWidth = kUnsetSize;
    int32_t prefWidth = kUnsetSize;
    int32_t maxWidth = kUnsetSize;
    int32_t minHeight = kUnsetSize;
    int32_t prefHeight = kUnsetSize;
    int32_t maxHeight = kUnsetSize;
    friend bool operator==(const LayoutParams&, const LayoutParams&) = default;
};

// The area of a widget that the layout pass hands down: the part of the widget inside the visible area in
// its own coordinates, and the widget's root position.
struct LayoutArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t rootX = 0;
    int32_t rootY = 0;
};

// An available size: width in the low 16 bits, height in the high 16 bits, each signed; 30000 unrestricted.
inline uint32_t packAvailable(int32_t width, int32_t height) noexcept {
    return static_cast<uint16_t>(width) | (uint32_t(static_cast<uint16_t>(height)) << 16);
}
inline int32_t availableWidth(uint32_t available) noexcept {
    return static_cast<int16_t>(available & 0xFFFF);
}
inline int32_t availableHeight(uint32_t available) noexcept {
    return static_cast<int16_t>(available >> 16);
}

// A scroll range: min x, max x, current x, min y, max y, current y. An axis scrolls when min < max.
struct ScrollInfo {
    int64_t minX = 0, maxX = 0, x = 0;
    int64_t minY = 0, maxY = 0, y = 0;
    bool canScrollX() const noexcept { return minX < maxX; }
    bool canScrollY() const noexcept { return minY < maxY; }
};

// A zoom record: minimum, maximum and current zoom of x, then of y, and whether the axes zoom together
// (then both ranges must be open for the widget to zoom, else either). All 1: not zoomable.
struct ZoomInfo {
    double z[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    bool linked = true;
    double minX() const noexcept { return z[0]; }
    double maxX() const noexcept { return z[1]; }
    double zoomX() const noexcept { return z[2]; }
    double minY() const noexcept { return z[3]; }
    double maxY() const noexcept { return z[4]; }
    double zoomY() const noexcept { return z[5]; }
    bool zoomable() const noexcept {
        const bool openX = z[0] < z[1], openY = z[3] < z[4];
        return linked ? openX && openY : openX || openY;
    }
};

// How far a widget's box reaches beyond its rectangle on each side.
struct SkinMargins {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    bool isZero() const noexcept { return (left | top | right | bottom) == 0; }
};

// Style-engine bits of QZWidget::state above the widget state proper.
namespace StyleMarkBits {
inline constexpr uint32_t ClassInRules = 0x20000000; // a class of the widget occurs in some rule
inline constexpr uint32_t Pending = 0x40000000;      // the subtree is restyled for an id or class change
} // namespace StyleMarkBits

// Results of hitTest.
namespace HitCode {
inline constexpr int32_t Miss = 0;
inline constexpr int32_t WidgetAndChildren = 1;
inline constexpr int32_t WidgetOnly = 2;
inline constexpr int32_t ChildrenOnly = 3;
} // namespace HitCode

// Insertion relations of insertChildRelative.
namespace ChildRelation {
inline constexpr int32_t Before = 0; // before the reference, or last without one
inline constexpr int32_t After = 1;  // after the reference, or first without one
} // namespace ChildRelation

// InvokeInfo passed by the destructor's removal; every other removal in the core passes 0.
inline constexpr uint32_t kInvokeFromDestructor = 1;

// The mouse cursor a widget asks for: a kind, a second value and a 64-bit value (a custom cursor handle).
struct MouseCursor {
    int32_t kind = 0;
    int32_t detail = 0;
    uint64_t custom = 0;
    friend bool operator==(const MouseCursor&, const MouseCursor&) = default;
};

// A per-widget event handler run by event dispatch, with the tag of the object that installed it.
struct WidgetEventHandler {
    jx::Function<bool(QZWidget*, const WidgetEvent&)> callback;
    const void* owner = nullptr;
};

// Application thread of the widget's UI context only; nothing in it is locked.
class QZWidget : public TypedObject, public jx::LinkOf<QZWidget> {
    QZOBJECT(QZWidget, TypedObject)

public:
    // Needs a current UI context on the calling thread; counts one more live widget there.
    QZWidget();
    // Removes the widget from its parent, tells listeners and the UI context, deletes the children and
    // returns every side record.
    ~QZWidget() override;
    QZWidget(const QZWidget&) = delete;
    QZWidget& operator=(const QZWidget&) = delete;

    // --- Tree (the child must have no parent; removeChild must be given a child of this widget).
    // Relation 0 inserts before `reference` (last without one), relation 1 after it (first without one).
    virtual void insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info);
    // Hands the child to getContentRoot(child).
    virtual void addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info);
    virtual void removeChild(QZWidget* child, uint32_t info);
    // Inserts `replacement` after `old`, then removes `old` (which is not deleted).
    virtual void replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info);
    // Deletes every child, front-most first.
    virtual void deleteAllChildren();
    // Removes every child (not deleted), front-most first.
    virtual void removeAllChildren();
    // The CSS type key: the hash of the class name.
    virtual QZID getClassID() const;
    virtual jx::ImmutableString getClassNameString() const;
    virtual float getScaleFactor() const { return scale; }

    // --- Hooks (empty in the base).
    virtual bool onEvent(const WidgetEvent& event);
    virtual void onFocusChanged(bool focused, int32_t reason);
    virtual void onVisibilityChanged() {}
    virtual void onCaptureChanged(bool captured);
    // The widget the focus should go back to when a popup opened from here closes (a menu button answers
    // the one focused when it was pressed), forgotten once asked for; none in the base.
    virtual QZWidget* takeFocusReturnWidget() { return nullptr; }
    virtual void onHoverChanged(bool hovered, int32_t reason);
    virtual void onChildAdded(QZWidget* child, uint32_t info);
    virtual void onChildRemoved(QZWidget* child, uint32_t info);
    virtual void onChildRemovedDone(QZWidget* child, uint32_t info);
    // Once in a widget's life, at its first insertion.
    virtual void onFirstAttached() {}
    virtual void onAddedToParent(uint32_t info);
    virtual void onRemovedFromParent(uint32_t info);
    virtual void onRemovedFromParentDone(QZWidget* oldParent, uint32_t info);
    virtual void onDie() {}
    virtual void onScaleFactorChanged(float oldScale);
    // Raises the widget's layout level (dropping the size cache above 1); answers the level for its
    // parent: 3 for 3, else 1.
    virtual int32_t invalidateLayoutLevel(int32_t level);
    // Moves and resizes the children by their gravity.
    virtual void onResized(int32_t oldWidth, int32_t oldHeight);
    virtual void onMoved(int32_t oldX, int32_t oldY);
    virtual void onChildVisibilityChanged(QZWidget* child, uint32_t oldVisibility);
    // The scroll offset of scrolling widgets: content coordinates are frame coordinates minus it.
    virtual jx::Vec2T<int32_t> getChildOffset() const { return {0, 0}; }
    // The margins of the widget's styled box: its scaled border widths while flags3 says the style has a
    // border, plus its scaled non-negative margins while it says the style has margins; none without a
    // matched entry.
    virtual SkinMargins getSkinMargins() const;
    // How far the widget reacts and transitions beyond its rectangle: its scaled border widths while
    // flags3 says the style has a border, else nothing.
    SkinMargins getSkinExpand() const;
    // Floating windows answer true: keyboard navigation stays inside them and walks with filter 1 skip them.
    virtual bool isFloating() const { return false; }
    // A HitCode for a point in the widget's frame coordinates.
    virtual int32_t hitTest(jx::Vec2T<int32_t> point, bool flag);
    virtual MouseCursor getMouseCursor() const { return {}; }
    // The widget that receives an added child.
    virtual QZWidget* getContentRoot(QZWidget* child);
    virtual QZWidget* getLogicalParent() const { return parent; }
    // The property "tooltip": an empty text removes it. The text lives in the toolkit context's store.
    void setTooltip(const jx::ImmutableString& text);
    // False without a tooltip; true with one when `out` is null; else copies the text (and a tooltip window
    // of the widget's own, when it has one) and answers whether it is not empty.
    virtual bool getTooltip(TooltipInfo* out) const;
    // Widget classes that animate their appearance start it here and answer true; the base answers false.
    // animateShow runs when the widget is inserted into a tree, animateHide when it dies (a true answer
    // takes the deletion over: the animation deletes the widget later).
    virtual bool animateShow() { return false; }
    virtual bool animateHide() { return false; }

    // --- Values of value widgets (empty in the base).
    virtual void setValue(int64_t value);
    virtual int64_t getValue() const { return 0; }
    // Forward to setValue and getValue; the double is truncated toward zero.
    virtual void setValueDouble(double value);
    virtual double getValueDouble() const { return static_cast<double>(getValue()); }
    virtual void setText(const jx::ImmutableString& text);
    virtual jx::ImmutableString getText() const { return {}; }
    // The kind of value the widget shows (0 none).
    virtual int32_t getValueKind() const { return 0; }
    // Text widgets keep an alignment (0 undefined, 1 left, 2 center, 3 right); the base keeps none.
    virtual void setTextAlign(int32_t align) { (void)align; }
    virtual int32_t getTextAlign() const { return 0; }
    // Whether typed text and the input method's composition are meant for this widget.
    virtual bool acceptsTextInput() const { return false; }
    // Where its text caret lies, in root coordinates; empty without one.
    virtual jx::RectT<int32_t> getTextInputRect() const { return {}; }
    // The input method replaces the last replaceBytes bytes of its composition with the text.
    virtual void onImeText(int32_t /*replaceBytes*/, const char* /*text*/, int32_t /*length*/) {}

    // --- Passes the frame step drives.
    // Brings the style of the subtree up to date (parentEntry: the parent's css::ComputedStyle or null,
    // parentFont: the parent's CSS font, then the parent's inherited text values); true when something in
    // the subtree needs painting or changed its layout. An up-to-date widget answers false at once.
    virtual bool resolveStyle(const void* parentEntry, FontDescription parentFont, float letterSpacing,
                              float lineHeight, int32_t textTransform, float wordSpacing);
    // Sets the DPI scale of the subtree, re-applying CSS padding and dropping resolved fonts; false when
    // unforced and unchanged.
    virtual bool setScaleFactor(float newScale, bool force);

    // --- Style attach (QZWidgetStyle.cpp) and fonts (QZWidgetFont.cpp).
    // Inherited text values the style pass hands to every widget (empty in the base; text widgets keep
    // them). featureHandle: the value handle of the entry's font feature settings, 0 without.
    virtual void setLetterSpacing(float) {}
    virtual void setWordSpacing(float) {}
    virtual void setLineHeight(float) {}
    virtual void setTextTransform(int32_t, uint16_t) {}
    // After the style of a style root (no parent, or its own style root) was computed; the base refreshes
    // the UI context's root values from the main root.
    virtual void onStyleRootAttached();
    // With each newly matched default entry and each new state variant entry whose layout differs.
    virtual bool takeStyleSettings(const css::ComputedStyle*) { return false; }
    virtual void onFontChanged() {}
    // The resolved font of the widget: the explicit font (size × scale), completed from the nearest
    // ancestor's explicit font, the CSS font or the parent font, then the registry defaults.
    virtual FontDescription getFontDescription(FontDescription parentFont,
                                               FontDescription explicitFontArg) const;
    // Gives the subtree a new style context (nothing for an own style root or the same context).
    void setStyleContext(css::StyleContext* context);
    // Whether hovering can change the widget's look (the hover code repaints only such widgets).
    bool styleDependsOnHover() const;
    // Whether two entries differ in anything that moves boxes or text.
    static bool entriesDifferForLayout(const css::ComputedStyle& a, const css::ComputedStyle& b);
    // The entry of a variant table for a state key; null means the default entry.
    static const css::ComputedStyle* findVariant(const css::StyleTable* table, uint32_t stateKey);
    // The state key of an effective state: parent- bits dropped, child-hovered counted as hovered.
    static uint32_t styleStateKey(uint32_t effectiveState) noexcept;
    // The width of a ::before box laid into the left padding: its CSS width in pixels when it sets one and
    // is not placed absolutely, else 0.
    static float cssBeforeWidth(const css::ComputedStyle* before);
    // Writes the padding (scaled, rounded) from an entry, laying a pixel-wide ::before box into the left.
    void applyCssPadding(const css::ComputedStyle* entry);
    // The default entry of a current computed style, else null.
    const css::ComputedStyle* defaultStyleEntry() const;
    // The variant for the widget's current state (default entry without variants or UI context); null
    // without a current computed style.
    const css::ComputedStyle* getCurrentStyleEntry() const;
    const css::ComputedStyle* findStyleEntry(uint32_t effectiveState) const;
    bool isStyleCurrent() const noexcept;
    // --- Style queries (QZWidgetStyleQueries.cpp).
    // The entry's column or row gap in device pixels (scaled, rounded half away from zero); kUnsetSize
    // without a current computed style or when the entry sets none. The state's variant counts only when
    // the style's size values vary by state.
    int32_t getCssColumnGap() const;
    int32_t getCssRowGap() const;
    // The background image of the current state's entry from the context's image table (its loading
    // starts when it has not yet); null without context, computed style, entry or image.
    BitmapFragment* getStateImage() const;
    // A custom property of the widget's style context, named with its leading "--" or by the FNV-1a of
    // that name; the default without context, without the property or when it is not a colour (a number).
    uint32_t getCSSVarColor(const char* name, uint32_t defaultColor) const;
    uint32_t getCSSVarColorByHash(uint32_t nameHash, uint32_t defaultColor) const;
    float getCSSVarFloat(const char* name, float defaultValue) const;
    // --- Style services (QZWidgetStyleServices.cpp).
    // The context's root text and font values, or the static defaults without a context.
    const RootStyle& getComputedTextStyle() const;
    // Writes the default entry's padding again, unless the widget has custom padding.
    void reapplyStyleEntry();
    // From the widget up its ancestors, the first current entry's text colour ('L') or background colour
    // (any other letter) that is not fully transparent; 0 when none.
    uint32_t getInheritedColor(char which) const;
    // The widget's CSS keyframe-animation and transition sets: null when it has none, or created on first
    // use by the style engine; stopping releases them (for the widget alone or its whole subtree).
    css::AnimationSet* getCssAnimation();
    css::TransitionSet* getCssTransitions();
    css::AnimationSet* getOrCreateCssAnimation();
    css::TransitionSet* getOrCreateCssTransitions();
    // The style engine records here the handle of the widget's set of keyframe animations
    // (WidgetFlags::OwnsAnimation) or of transitions (WidgetFlags::OwnsTransitions); 0xFFFF is none, and
    // the flag follows the handle.
    void setStyleSetHandle(uint32_t ownsBit, uint16_t handle);
    // Whether the widget roots a style tree of its own (a popup styled by its target's context).
    void setOwnStyleRoot(bool own);
    void stopCssAnimation();
    void stopCssTransitions();
    void stopCssAnimationsInTree();
    void stopCssTransitionsInTree();
    // Resolves the subtree's fonts when needed (or forced), from the parent font.
    void resolveFontFrom(FontDescription parentFont, bool force);
    void resolveFont();
    void syncThreadFontAndScale() const;
    void propagateFontInheritance();
    // Whether the widget takes its ancestors' explicit font (flags2 stores the opposite). A change
    // re-propagates inheritance to the subtree and drops a resolved font.
    bool getInheritFont() const noexcept { return !(flags2 & WidgetFlags2::InheritFontOff); }
    void setInheritFont(bool inherit);
    // The front-most child (recursing: the deepest descendant) under a point in the widget's
    // coordinates, never `excluded`; null when none.
    virtual QZWidget* findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded);

    // --- Geometry (rectangles in the parent's content coordinates, device pixels).
    // Stores the rectangle; a size change drops a pending layout level of 2 or 3 to 1 and calls onResized,
    // then a position change calls onMoved, then the widget repaints. Nothing when unchanged.
    void setRect(const jx::RectT<int32_t>& r);
    // The rectangle less the skin margins (never a negative size), then setRect.
    void setOuterRect(const jx::RectT<int32_t>& r);
    jx::RectT<int32_t> getRect() const noexcept { return rect; }
    jx::RectT<int32_t> getOuterRect() const;
    // 0 visible, 1 invisible, 2 gone.
    void setVisibility(uint32_t visibility);
    // Clamped to 0..1.
    void setOpacity(float value);
    // Copies the record into the widget's own (allocated on first use); false when the pool is full.
    bool setRenderTransform(const RenderTransform& transform);
    const RenderTransform* getRenderTransform() const;
    // The render transform's uniform scale, clamped to 0.00001..100000 (NaN gives the minimum) and stored
    // as a float, scaling about the top-left corner (its other fields kept); the layout is invalidated at
    // level 3. 1 without a transform.
    void setRenderScale(double value);
    double getRenderScale() const;
    // 0 moves the widget to the top of its siblings, 1 to the bottom.
    void setZOrder(int32_t z);
    // The rectangle in root coordinates (its centre converted, its size kept).
    jx::RectT<int32_t> getRootRect() const;
    // The visible content area in the ancestor's coordinates (null: the root); with `clip`, cut by every
    // parent on the way, and 0, 0, 0, 0 when scrolled out of one.
    jx::RectT<int32_t> getRectInAncestor(const QZWidget* ancestor, bool clip) const;
    // Whether every widget up to the ancestor overlaps its parent's bounds; false without meeting it.
    bool isVisibleWithin(const QZWidget* ancestor) const;

    // --- Invalidation marks, bubbled to the ancestors until one already has them or runs a pass.
    void invalidatePaint();
    void invalidateStyle();
    void invalidateFont();
    // Raises the layout level of the widget and its ancestors (3 travels up as 3, lower levels as 1).
    void invalidate(int32_t level, bool paint);

    // --- Hit testing and coordinates (content coordinates unless noted).
    // Points in the root's, an ancestor's or another widget's coordinates. A null ancestor or the widget
    // itself leaves the point unchanged; an ancestor off the path means the root (to) or no change (from).
    jx::Vec2T<int32_t> convertToRoot(jx::Vec2T<int32_t> p) const;
    jx::Vec2T<int32_t> convertFromRoot(jx::Vec2T<int32_t> p) const;
    jx::Vec2T<int32_t> convertToAncestor(jx::Vec2T<int32_t> p, const QZWidget* ancestor) const;
    jx::Vec2T<int32_t> convertFromAncestor(jx::Vec2T<int32_t> p, const QZWidget* ancestor) const;
    // From `from`'s coordinates to `to`'s, through their common root coordinates.
    static jx::Vec2T<int32_t> convertToWidget(const QZWidget* from, jx::Vec2T<int32_t> p, const QZWidget* to);

    // --- Tree walks. Filter bits: 1 skip focus boundaries (windows) with their subtrees, 2 skip widgets
    // that are not visible or fully transparent with their subtrees, 8 do not descend into widgets that
    // keep key focus from their children.
    // Null for an index outside 0..count-1.
    QZWidget* getChildAt(int32_t index) const;
    // -1 when `child` is not a child of this widget.
    int32_t indexOfChild(const QZWidget* child) const;
    // A widget before its children, children first to last, never leaving `root` (null: the whole tree).
    static QZWidget* nextInTreeOrder(QZWidget* widget, QZWidget* root, uint32_t filter);
    static QZWidget* previousInTreeOrder(QZWidget* widget, uint32_t filter);
    // The last widget of the subtree in tree order; null without children.
    static QZWidget* lastInTreeOrder(QZWidget* widget, uint32_t filter);
    // Depth first from the widget itself: the first with `id` (0: any) of class `type` (null: any).
    QZWidget* findByID(QZID id, TypeID type);
    // Widgets sharing a nonzero group id, scoped by the nearest group root with that id (or the top widget).
    QZWidget* findNextInGroup(bool wrap, QZWidget* root);
    QZWidget* findPreviousInGroup(bool wrap);
    bool isSameGroup(const QZWidget* other) const;
    // The nearest common ancestor (null in different trees); a and b become its children on their paths.
    static QZWidget* commonAncestor(QZWidget*& a, QZWidget*& b);
    // Whether a is painted above b: a descendant above its ancestors, later siblings above earlier ones,
    // across trees by the stacking of their viewports.
    static bool isAbove(QZWidget* a, QZWidget* b);

    // --- Identifiers, CSS classes and attributes: each change restyles the widget, and its children or
    // following siblings only where the style context says rules can tell the difference.
    void setId(QZID newId);
    // Keeps at most four classes added by code; a class already held (either way) changes nothing.
    void addCssClass(QZID classId);
    // Takes a class added by code off the widget (the later ones move down) and restyles as addCssClass
    // does. A class of the "css-class" text is not removed, though the widget restyles; an id the widget
    // does not carry changes nothing.
    void removeClass(QZID classId);
    // The "css-class" text: up to four distinct blank-separated class names.
    void setCssClass(const jx::ImmutableString& text);
    const jx::ImmutableString& getCssClass() const noexcept { return cssClassText; }
    // Sets the attribute `key` (a name hash) for attribute selectors; false when no table is available.
    bool setAttribute(QZID key, const jx::ImmutableString& text);
    // Copies the style context's dependency marks for the widget's classes into flags3 and state.
    void updateStyleFlags();
    // Whether the widget's style element starts a style tree: no parent element, or its own style root.
    bool isStyleRoot() const noexcept;
    // Re-derives the style-dependency marks and restyles the widget (after its rules may have changed).
    void refresh();

    // --- Shared values (WidgetConnection.cpp). Widgets connected under one name share one value: by
    // default the nearest group root of the widget's group scopes the name, else (or with `global`) the
    // UI context does. Name 0 leaves the value.
    void setConnection(QZID name, bool global);
    WidgetConnectionInfo getConnection() const;
    void setIsGroupRoot(bool on);

    // --- Native windows, padding and placement (QZWidgetPlacement.cpp).
    // The viewport that shows the widget's tree; null when none.
    Viewport* getViewport() const;
    // Between the widget's coordinates and the native windows' (a viewport's position plus window
    // units); root coordinates while native windows are not in use.
    jx::Vec2T<int32_t> convertToScreen(jx::Vec2T<int32_t> p) const;
    jx::Vec2T<int32_t> convertFromScreen(jx::Vec2T<int32_t> p) const;
    // The widget under a point in this widget's coordinates, looking into whichever native window covers
    // it; excluded is never answered.
    QZWidget* findWidgetUnderPoint(jx::Vec2T<int32_t> p, const QZWidget* excluded);
    // A rectangle whose centre is converted to root coordinates (integer halves), its size kept.
    jx::RectT<int32_t> convertRectToRoot(const jx::RectT<int32_t>& r) const;
    jx::RectT<int32_t> getPaddingRectInRoot() const;
    // The local rectangle inside the padding.
    virtual jx::RectT<int32_t> getPaddingRect() const;
    // The border widths of the matched entry in device pixels (rounded half away from zero); they grow the
    // hit area while flags3 says the style has a border. None without a matched entry.
    virtual SkinMargins getBorderWidths() const;
    // Places the widget by four distances from its parent's edges (left, top, right, bottom), each read
    // by the widget's gravity.
    void setMarginsByGravity(const int32_t margins[4]);
    // A padding of the widget's own (in device pixels, limited to 16 bits), which the style engine then
    // leaves alone; a change moves the children, repaints and lays out the widget and its ancestors.
    void setPadding(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The nearest ancestor-or-self that takes part in window activation (and accepts it, when asked).
    QZBaseActivatingWidget* findActivatingAncestor(bool requireAccepting);

    // Lays out the subtree now.
    void layoutNow();
    // The style context's root font (registry defaults without one), size × scale, at most 16383.75 px.
    FontDescription getCssFontDescription() const;
    // Whether the widget and every ancestor are visible with positive opacity.
    bool isVisibleInTree() const;
    // Walking up from the widget, the cursor of the first one that does not inherit its parent's.
    MouseCursor getEffectiveMouseCursor() const;

    // --- Painting (QZWidgetPaint.cpp). Clips are in the widget's own coordinates.
    // paintRetained with the clip (0, 0, w, h).
    void paintCached(DrawList* list, PaintProps& props);
    // Paints the widget, through its retained list when it caches its painting: an unchanged widget
    // costs one replay command.
    void paintRetained(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip);
    // Places an absolutely positioned widget, resolves its state variant, applies position, render
    // transform, opacity and rotation, paints its CSS box, pseudo-elements, content and children (from
    // `first`, else the first child).
    void paint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip, QZWidget* first);
    // The widget's own content; empty in the base.
    virtual void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip);
    // The children moved by the child offset, then the focus ring of a focused direct child.
    virtual void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                                     QZWidget* first);
    // The children from `first`, culled against the clip grown by one inch at the widget's scale.
    virtual void paintChildren(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                               QZWidget* first);
    // The keyboard focus ring of this (focused) widget, in its parent's child coordinates.
    void paintFocusRing(DrawList* list);
    // Starts or retargets the transitions of variant `key` (0 the widget, 1 ::before, 2 ::after) from the
    // entry of the painted state key to `newEntry`, with the inherited colours of the props.
    void startStateTransitions(const css::StyleTable* table, const css::ComputedStyle* newEntry, uint8_t key,
                               const PaintProps& props);
    void paintDefaultCSSFocusRing(DrawList* list, const css::ComputedStyle* entry);
    // Clears the paint marks of the subtree without painting it.
    void clearPaintMarks();
    // Retained lists re-recorded since the process started (frame statistics read it).
    static uint64_t reRecordedListCount();

    // --- Focus, hover and capture of the current UI context (QZWidgetFocus.cpp).
    // The widget that should take the focus instead of this one; null or this widget keeps it here.
    virtual QZWidget* getFocusTarget(int32_t) { return this; }
    static QZWidget* getFocusedWidget();
    static QZWidget* getHoveredWidget();
    static QZWidget* getCapturedWidget();
    // The captured widget, else the hovered one.
    static QZWidget* getPointerTarget();
    // Moves the keyboard focus to `widget` (null clears); false when refused: focus locked, or the widget
    // is disabled, not focusable, dying or hidden (itself or through an ancestor). A quiet move tells
    // nobody. A keyboard reason (bit 0x4) scrolls the widget into view.
    static bool setFocus(QZWidget* widget, FocusReason reason, bool quiet);
    // setFocus on the widget, then on each parent until one accepts.
    static bool focusFirstInChain(QZWidget* widget, FocusReason reason);
    // setFocus on the window's descendants in tree order until one accepts.
    static bool focusFirstInWindow(QZWidget* window, FocusReason reason);
    static bool isFocusLocked();
    static void setShowFocus(bool show);
    static void setHoveredWidget(QZWidget* widget, int32_t reason);
    static void setCapturedWidget(QZWidget* widget, int32_t button, bool touch);
    static void setPointerDragged(bool dragged);
    static bool isPointerDragged();
    // The movement of the event's touch slot, else of the pointer since the previous event.
    static jx::Vec2T<int32_t> getPointerDelta(const WidgetEvent& event);
    // The state bits the widget shows in a UI context: its own, plus pressed, hovered, focused and the
    // chain and parent- bits derived from the context, plus `extra`.
    static uint32_t computeState(const QZWidget* widget, const UIContext* context, uint32_t extra);
    static uint32_t getEffectiveState(const QZWidget* widget, uint32_t extra);
    // Whether a release at `point` (the widget's coordinates) still counts as a click of the press.
    static bool isWithinClickTolerance(int32_t button, QZWidget* widget, jx::Vec2T<int32_t> point,
                                       bool touch);
    // Repaints and restyles the widget where its look depends on the pressed bit.
    void refreshPressedState();

    // --- Input entry points on a root widget (QZWidgetInput.cpp); each answers whether it was consumed.
    bool invokeKey(QZWidget* target, int32_t keyCode, uint8_t flag, uint32_t modifiers, bool down,
                   int32_t value1, int32_t value2, int32_t value3);
    bool invokeChar(QZWidget* target, int32_t character, uint8_t flag, uint32_t modifiers);
    bool dispatchPointerAt(jx::Vec2T<int32_t> rootPoint, int32_t button, int32_t count, uint32_t modifiers,
                           bool touch);
    bool dispatchPointerDown(jx::Vec2T<int32_t> point, QZWidget* under, int32_t button, int32_t count,
                             uint32_t modifiers, bool touch);
    bool invokePointerMove(jx::Vec2T<int32_t> point, uint32_t modifiers, bool touch);
    bool invokePointerUp(jx::Vec2T<int32_t> point, int32_t button, uint32_t modifiers, bool touch);
    bool invokeWheel(jx::Vec2T<int32_t> point, float dx, float dy, uint32_t modifiers);
    bool invokeTouchDown(jx::Vec2T<int32_t> point, uint64_t id, uint32_t modifiers);
    bool invokeTouchMove(jx::Vec2T<int32_t> point, uint64_t id, uint32_t modifiers);
    bool invokeTouchUp(jx::Vec2T<int32_t> point, uint64_t id, uint32_t modifiers);
    bool invokeTouchCancel(uint64_t id);
    // The long-click timer's expiry: LongClick, then ContextMenu when nobody took it.
    static void fireLongClick(QZWidget* widget, bool touch);
    // Starts or continues dragging the nearest scrollable widget once the travel passes the drag threshold.
    static bool dragScroll(QZWidget* widget, jx::Vec2T<int32_t> delta, jx::Vec2T<int32_t> travel, bool touch);
    // One kinetic drag step of the widget's scroller by the finger's movement `delta`, once the travel
    // reaches `threshold` (96-dpi pixels, scaled to the widget's dpi) or the widget is already being dragged;
    // the whole delta moves the content (a touch-pad pan has no press to hide the threshold's travel in).
    // True when it scrolled.
    static bool kineticDragBy(QZWidget* widget, jx::Vec2T<int32_t> delta, jx::Vec2T<int32_t> travel,
                              int32_t threshold);
    // A widget became pressed by a secondary touch.
    static void notifyPressed(QZWidget* widget);
    static bool keyDownToFocusNavigation(const WidgetEvent& event);
    static void releaseCapture(QZWidget* widget);
    void releaseCaptureInRoot();
    static bool isPointerCapturedBy(const QZWidget* widget, const WidgetEvent& event);
    static bool isNonPrimaryTouch(const WidgetEvent& event);
    static void resetPointerDelta(const WidgetEvent& event);
    // Scrolling seams: the scroll range (none in the base) and the widget that owns scrolling.
    virtual ScrollInfo getScrollInfo() const { return {}; }
    virtual QZWidget* getScrollOwner() { return this; }
    // Scrolling widgets move their content here (nothing in the base).
    virtual void setScrollPosition(int64_t x, int64_t y, bool flag) { (void)x, (void)y, (void)flag; }
    // The toolkit settings' default scroll options unless the widget has its own.
    virtual ScrollOptions getScrollOptions() const;
    // A widget that brings `widget` into view its own way (by `delta`) answers true; nothing scrolls then.
    virtual bool takeScrollIntoView(QZWidget* widget, jx::Vec2T<int32_t> delta) {
        (void)widget, (void)delta;
        return false;
    }
    virtual ItemIndex getItemReference() const { return {}; }
    // Layout containers: the scroll position moved (new position and change; empty in the base), the
    // axis of one-axis widgets (nothing and 0 in the base).
    virtual void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) {
        (void)position, (void)change;
    }
    virtual void setAxis(int32_t axis) { (void)axis; }
    virtual int32_t getAxis() const { return 0; }

    // --- State and small services (QZWidgetState.cpp).
    // Stores the low 22 bits; repaints and restyles what depends on the change.
    void setState(uint32_t bits);
    // Sets (on) or clears the given state bits, with setState's repaint and restyle; nothing when they
    // already are so.
    void changeState(uint32_t bits, bool on);
    // Invalidates the style when the computed style tests any of the bits.
    void restyleIfStateMatters(uint32_t bits);
    void updateStyleForState(uint32_t oldState, uint32_t newState, bool allowPadding);
    void invalidateSiblingsForState(uint32_t changedBits);
    // The bits of the widget's state (child-hovered counted as hovered) that following siblings' rules watch;
    // 0 when a filter is given and the widget's element does not pass it.
    uint32_t getSiblingStateBits(const css::StyleFilters* filter = nullptr) const;
    // The state key for a table: parent- bits it watches from the parent's state, and the bits its sibling
    // rules test taken from the previous sibling (or all previous ones). For all previous ones the answer is
    // kept in one record, so that siblings painted in order each add only their previous sibling's bits.
    static uint32_t getMatchState(const QZWidget* widget, uint32_t state, uint32_t parentState,
                                  const css::StyleTable* table);
    static uint32_t computeWidgetState(const QZWidget* widget);
    // Disabled itself or through an ancestor.
    bool isDisabledInTree() const noexcept;
    // Stores the explicit font (empty: none); true.
    bool setFont(FontDescription description);
    void setFadeFlag(bool fade);
    void setPaintCached(bool cached);
    DpiRatio getDpiRatio() const noexcept { return DpiRatio::fromScale(getScaleFactor()); }
    // Left, top, right and bottom distances of the widget to its parent's edges, by its gravity.
    static void getMarginsByGravity(const QZWidget* widget, int32_t out[4]);
    static ItemIndex findItemReference(const QZWidget* widget);
    // The tooltip text of the widget, or null.
    static const jx::ImmutableString* getTooltipEntry(const QZWidget* widget);
    // The amount scaled by the UI scale and by the smallest padding extent of the widget's ancestors
    // (starting from the limit's width and height).
    static jx::Vec2T<int32_t> scaleByAncestorExtent(jx::Vec2T<double> amount, const QZWidget* widget,
                                                    jx::Vec2T<int32_t> limit);
    virtual ZoomInfo getZoom() const { return {}; }
    // Zooming widgets take a new zoom pair here, keeping the content point under `anchor` in place and
    // clamping the resulting scroll position when asked (nothing in the base).
    virtual void setZoom(jx::Vec2T<double> zoom, jx::Vec2T<int32_t> anchor, bool clamp) {
        (void)zoom, (void)anchor, (void)clamp;
    }
    // The nearest widget from this one up whose zoom can still change; null when none.
    static QZWidget* findZoomableAncestor(QZWidget* widget);
    // Releases the widget's kinetic-scroll state, when it has one.
    static void removeKineticScroller(QZWidget* widget);

    // --- Sizing (QZWidgetSizing.cpp) and layout (QZWidgetLayout.cpp).
    // The constraints a layout asks for an available size (packAvailable); cached until invalidated.
    PreferredSize getSizeConstraints(uint32_t available);
    virtual PreferredSize getPreferredSize(uint32_t available);
    virtual PreferredSize getPreferredContentSize(uint32_t available);
    // Copies the record (allocated on first use); false when the pool is full.
    bool setLayoutParams(const LayoutParams& params);
    const LayoutParams* getLayoutParams() const;
    // Returns the record to the pool (the destructor does).
    void releaseLayoutParams();
    static LayoutParams scaleLayoutParams(const LayoutParams& params, int32_t dpi);
    static int32_t clampAvailable(int32_t available, int32_t minimum, int32_t maximum);
    void setGravity(uint32_t gravity);
    // The pass over the widget and the children that need it.
    void layout(const LayoutArea& area, bool force, bool transformed);
    virtual void onLayout(const LayoutArea& area, bool force, bool transformed);
    virtual void onLayoutDone() {}
    virtual void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect);

    // --- Resources (QZWidgetInflate.cpp).
    // The class's reflected property list; the base answers the registry's "QZWidget" list (null before
    // the classes are registered).
    virtual PropertyList* getProperties() const;
    // Reads the keys common to every widget from the context's node and attaches the widget to the
    // context's parent; a class override reads its own keys and calls this one.
    virtual void onInflate(InflateContext& context);
    // After the node's children became widgets.
    virtual void onInflateFinished(InflateContext& context) { (void)context; }
    // Called on the parent at the end of a child's onInflate: places the child by its gravity at its
    // preferred size.
    virtual void onChildInflated(QZWidget* child, InflateContext& context);
    // Whether this widget's own layout pass places the child (containers that arrange their children).
    virtual bool managesChildLayout(QZWidget* child) const {
        (void)child;
        return false;
    }
    void shiftByGravity(int32_t dl, int32_t dt, int32_t dw, int32_t dh);

    // --- Life.
    // Deletes the widget safely from code that may still run on it; listeners and the dying signal may
    // take the deletion over. A second call does nothing.
    static void die(QZWidget* widget);
    bool isDying() const noexcept { return (flags & WidgetFlags::Dying) != 0; }
    // Dying itself or through an ancestor.
    bool isDyingInTree() const noexcept;

    // --- Listeners. addListener refuses (false) once the widget is dead.
    bool addListener(WidgetListener* listener);
    void removeListener(WidgetListener* listener);
    bool notifyDying();
    bool notifyEvent(const WidgetEvent& event);
    void notifyFocus(bool focused, int32_t reason);

    // --- Small accessors.
    QZWidget* getParent() const noexcept { return parent; }
    int32_t getChildCount() const noexcept { return children.count(); }
    QZWidget* firstChild() const noexcept { return children.first(); }
    QZWidget* lastChild() const noexcept { return children.last(); }
    // Marks that a descendant's style needs resolving, reached through the child `through` (null: through
    // children not known). While one child is known, the style pass resolves that child alone.
    void noteStyleDirtyBelow(QZWidget* through) noexcept {
        if (!(flags & WidgetFlags::DescendantStyleDirty))
            styleDirtyChild = through;
        else if (styleDirtyChild != through)
            styleDirtyChild = nullptr;
        flags |= WidgetFlags::DescendantStyleDirty;
    }
    QZWidget* getRoot();
    uint32_t getVisibility() const noexcept {
        return (flags & WidgetFlags::VisibilityMask) >> WidgetFlags::VisibilityShift;
    }
    bool isGone() const noexcept { return getVisibility() == 2; }
    uint32_t getGravity() const noexcept {
        return (flags2 & WidgetFlags2::GravityMask) >> WidgetFlags2::GravityShift;
    }
    int32_t getLayoutLevel() const noexcept {
        return static_cast<int32_t>((flags2 & WidgetFlags2::LayoutLevelMask) >>
                                    WidgetFlags2::LayoutLevelShift);
    }
    const jx::LinkListOf<WidgetListener>& getListeners() const noexcept { return listeners; }

    // The flag words. Code outside the widget's class reads them through the getters and changes
    // them only through the setters, which set the bits of `on` and clear the bits of `off`.
    uint32_t getFlags() const noexcept { return flags; }
    uint32_t getFlags2() const noexcept { return flags2; }
    uint32_t getFlags3() const noexcept { return flags3; }
    void changeFlags(uint32_t on, uint32_t off) noexcept { flags = (flags & ~off) | on; }
    void changeFlags2(uint32_t on, uint32_t off) noexcept { flags2 = (flags2 & ~off) | on; }
    void changeFlags3(uint32_t on, uint32_t off) noexcept { flags3 = (flags3 & ~off) | on; }

    // Fields, in the order every widget class relies on. The tree changes only through the tree
    // operations above; other code reads it through getParent() and the child accessors. The flag
    // words belong to the widget's class; other code uses the flag-word getters and setters above.
private:
    QZWidget* parent = nullptr;
    jx::LinkListOf<QZWidget> children;

protected:
    uint32_t flags = 0;
    uint32_t flags2 = 0;

public:
    uint32_t state = 0;

protected:
    uint32_t flags3 = 0;

public:
    // What the style, layout and paint passes read of every child they step over sits here with the flag
    // words, in the first 160 bytes of the object.
    jx::RectT<int32_t> rect{};
    int16_t renderTransformHandle = -1;
    uint16_t retainedListHandle = 0xFFFF;
    uint16_t transitionHandle = 0xFFFF;
    uint16_t animationHandle = 0xFFFF;
    // The state key of the variant painted last, valid once painted.
    uint32_t paintedStateKey = 0;
    float opacity = 1.0f;
    float scale = 1.0f;
    bool paintedKeyValid = false;
    css::WidgetStyleKey styleKey{};
    FontDescription explicitFont{};
    FontDescription resolvedFont{};
    FontDescription cssFont{};
    // min, preferred, max width; min, preferred, max height; dependency word.
    PreferredSize sizeCache{};
    uint32_t sizeCacheAvailable = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    int16_t padding[4] = {};
    int16_t layoutParamsHandle = -1;
    QZID id = 0;
    QZID groupId = 0;
    jx::ImmutableString cssClassText;
    int16_t baseLeftPadding = 0;
    jx::LinkListOf<WidgetListener> listeners;
    std::vector<WidgetEventHandler> eventHandlers;
    uint16_t connectionHandle = 0xFFFF;
    int8_t tooltipPlacement = -1;
    Value data;
    Value attachedValue;
    // Style bits of the widget: the text decoration field (StyleWordBits::Decoration*) among them.
    uint32_t styleWord = 0;

protected:
    void notifyDelete();
    void notifyChildAdded(QZWidget* child, uint32_t info);
    void notifyChildRemoved(QZWidget* child, uint32_t info);

private:
    // One paint of the widget, a function per phase (QZWidgetPaint.cpp).
    class PaintPass;

    // The one child through which every descendant marked for the style pass was reached, while the
    // DescendantStyleDirty mark stands; null when there are several or they are not known. Compared,
    // followed only while it is a child.
    QZWidget* styleDirtyChild = nullptr;

    // paintRetained in the UI context the caller already looked up (null: none).
    void paintRetainedIn(UIContext* context, DrawList* list, const PaintProps& props,
                         const jx::RectT<int32_t>& clip);

    bool computeOwnStyle(const css::ComputedStyle* parentEntry);
    void writeCssPadding(const css::ComputedStyle* entry, const css::ComputedStyle* beforeEntry);
    void placeAbsolutely(const css::ComputedStyle& entry);
    // The icon painter draws a pseudo-element that sets content: its box, then its glyph or the text of
    // the attribute it names.
    void paintPseudoElement(DrawList* list, const css::ComputedStyle& pseudo, bool before,
                            const css::ComputedStyle* owner, const PaintProps& props,
                            const css::StyleTable* table);
    // Starts, keeps or stops the keyframe animations of variant `key` for the entry painted now, from
    // nothing (no state yet), the painted key's entry (state changed) or the same entry (style changed).
    void updateAnimationsFor(const css::StyleTable* table, const css::ComputedStyle* entry, uint8_t key,
                             bool hadState, bool stateChanged);
    void applyCssSizes(PreferredSize& constraints) const;
    void resolveFontRecursive(FontDescription parentFont, bool force);
    void linkStyleElement(QZWidget* child);
    void unlinkStyleElement(QZWidget* child);
    void restyleSiblingsAround(QZWidget* prev, QZWidget* next);
    void restyleFollowingSiblings();
    void propagateFontFlag(QZWidget* child);
};

// Whether `ancestor` is `widget` or one of its ancestors (false when either is null).
inline bool isSelfOrAncestor(const QZWidget* ancestor, const QZWidget* widget) noexcept {
    if (!ancestor) return false;
    for (const QZWidget* w = widget; w; w = w->getParent())
        if (w == ancestor) return true;
    return false;
}

// The same through logical parents, where a popup's widgets count as inside the widget that opened it.
inline bool isSelfOrLogicalAncestor(const QZWidget* ancestor, const QZWidget* widget) {
    if (!ancestor) return false;
    for (const QZWidget* w = widget; w; w = w->getLogicalParent())
        if (w == ancestor) return true;
    return false;
}

// Refuses focus changes in the current UI context while it lives; locks nest.
class FocusLock {
public:
    FocusLock();
    ~FocusLock();
    FocusLock(const FocusLock&) = delete;
    FocusLock& operator=(const FocusLock&) = delete;
};

} // namespace qz
