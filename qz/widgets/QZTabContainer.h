// qz::QZTabContainer shows one of several pages at a time, each with a tab button in a strip on any side
// of the content. Tabs select by click, keys, the value or the overflow menu; tabs that do not fit scroll,
// drop down or shrink; tabs can carry close buttons and be reordered or dragged out by the pointer.
// qz::QZTabContainerContentRoot holds the pages and qz::TabItemReference links a page to its tab.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZTabButton.h"

#include <cstdint>
#include <memory>
#include <span>

namespace qz {

class QZTabContainer;
class QZWindow;

// The removal or insertion of a page or tab that is only moved: the page hooks do not run and nothing is
// deleted.
inline constexpr uint32_t kInvokeTemporary = 2;

// The tab button of a page, held in the page's "data" value (which owns it).
class TabItemReference : public TypedObject {
    QZOBJECT(TabItemReference, TypedObject)

public:
    WidgetSafePtrT<QZWidget> button;
};

// The parent of the pages, in page order. It places the current page on its padding rect.
class QZTabContainerContentRoot : public QZWidget {
    QZOBJECT(QZTabContainerContentRoot, QZWidget)

public:
    explicit QZTabContainerContentRoot(QZTabContainer* owner) : owner(owner) {}
    // The container going away: the pages it deletes are no longer reported to it.
    void detachOwner() noexcept { owner = nullptr; }

    // A page gets its tab reference and the padding rect.
    void insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;
    // The new page takes over the old one's tab and, when the old one was current, its place as current.
    void replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info) override;
    void onChildAdded(QZWidget* child, uint32_t info) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onChildRemovedDone(QZWidget* child, uint32_t info) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // A page node's "tab-title" ("Tab" without one) names its tab; pages are not placed by gravity.
    void onChildInflated(QZWidget* child, InflateContext& context) override;

    // The page's reference, created when it has none.
    static TabItemReference* referenceOf(QZWidget* page, bool create);

private:
    void placeCurrent();

    QZTabContainer* owner;
    uint8_t needsPlacing = 0;
};

// Application thread only.
// One page as the overflow menu lists it: its tab title and its index among the live pages.
struct TabOverflowEntry {
    jx::ImmutableString title;
    int32_t index = 0;
};

// How tab containers make their overflow button and list the pages in its menu. The menus library
// installs a menu button (qz::installTabOverflowMenu); without it the button is a plain one that opens
// nothing. Containers made earlier keep the button they were made with.
struct TabOverflowMenuHooks {
    QZButton* (*createButton)() = nullptr;
    void (*listPages)(QZButton& button, std::span<const TabOverflowEntry> pages) = nullptr;
};
TabOverflowMenuHooks& tabOverflowMenuHooks();

class QZTabContainer : public QZWidget {
    QZOBJECT(QZTabContainer, QZWidget)

public:
    // Strip sides.
    enum Align : int32_t { AlignLeft = 0, AlignTop = 1, AlignRight = 2, AlignBottom = 3 };

    QZTabContainer();
    ~QZTabContainer() override;

    // --- Operations subclasses (docking) override.
    // A tab dragged out of the strip and released: true when the page was taken away; the base refuses.
    virtual bool onTabDetach(QZWidget* page, jx::Vec2T<int32_t> rootPosition);
    virtual void onTabDragMoved(jx::Vec2T<int32_t> rootPosition) { (void)rootPosition; }
    virtual void onTabDragEnded() {}
    virtual void onTabsReordered() {}
    // Takes the page out of the content root (not deleted).
    virtual void removePage(QZWidget* page);
    virtual QZTabButton* createTabButton(QZWidget* page);
    // "tab-left", "tab-top", "tab-right" or "tab-bottom" for the align.
    virtual const char* getPlacementClass() const;
    virtual void onPageAdded(QZWidget* page);
    // Runs while the page is still among its siblings.
    virtual void onPageRemoved(QZWidget* page);
    virtual void onPageRemovedDone(QZWidget* page) { (void)page; }

    // --- Widget operations.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    // Selects the remembered index once inflation is done.
    // Applies the index that "value" gave before the pages existed, now that they do.
    void onInflateFinished(InflateContext& context) override;

    // --- Reflection (QZTabContainerProperties.cpp): the list (its "value" limited to the pages), the
    // "tabs", "content" and "root" child nodes and the keys.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;
    // Children added to the container become pages.
    QZWidget* getContentRoot(QZWidget* child) override;
    void setValue(int64_t index) override { setCurrentIndex(int32_t(index), false); }
    // The current page's index; -1 without one.
    int64_t getValue() const override;
    // The page index: an integer value, so the "value" property (limited to the pages) applies.
    int32_t getValueKind() const override { return 4; }
    void setTextAlign(int32_t align) override { strip.setTextAlign(align); }
    int32_t getTextAlign() const override { return strip.getTextAlign(); }

    // The event handling proper: the tab drag, then selection, the overflow menu, close buttons and keys.
    // Tab buttons offer their events here before handling them themselves.
    bool handleEvent(const WidgetEvent& event);

    // --- Pages.
    void setCurrentWindow(QZWidget* page, bool force);
    // A negative or out-of-range index selects the last live page.
    void setCurrentIndex(int32_t index, bool force);
    QZWidget* getCurrentPage() const noexcept { return current.get(); }
    QZWidget* getTabButtonOf(QZWidget* page) const;
    QZWidget* findPageOfTabButton(const QZWidget* button) const;
    void setTabButtonOf(QZWidget* page, QZWidget* button);
    // The page of `old` takes `replacement` as its tab, in old's place in the strip; old is deleted.
    void replaceTabButton(QZWidget* replacement, QZWidget* old);
    jx::ImmutableString getTabTitle(QZWidget* page) const;
    bool setTabTitle(QZWidget* page, const jx::ImmutableString& text);
    // The attached "tab-title" of a direct child page: empty, and no change, for a child without a tab.
    static jx::ImmutableString getChildTabTitle(QZTabContainer* container, QZWidget* child);
    static bool setChildTabTitle(QZTabContainer* container, QZWidget* child, const jx::ImmutableString& text);
    int32_t getTabCount() const;
    QZWidget* getPageAt(int32_t index) const;
    int32_t getPageIndex(const QZWidget* page) const;
    QZWidget* getTabButtonAt(int32_t index) const;
    int32_t getTabButtonIndex(const QZWidget* button) const;
    QZWidget* getFirstPage() const { return getPageAt(0); }
    static QZTabContainer* ofPage(QZWidget* page);
    static QZTabContainer* ofTabButton(QZWidget* button);
    // Whether the widget is a live tab button of this container's strip.
    bool isTabButton(const QZWidget* widget) const;

    // Scrolls the strip so the tab at the index shows (animated over 0.18 s when so set).
    void scrollTabIntoView(int32_t index);
    // Moves the focus into the current page; answers whether it went there.
    bool focusCurrentPage(FocusReason reason);
    // Adds a "tab-close" button to the tab unless it has one.
    void addCloseButton(QZWidget* tab);

    // --- Settings; each does nothing when unchanged.
    void setAlign(int32_t align);
    int32_t getAlign() const noexcept { return align; }
    void setTabOverflow(TabOverflowMode mode);
    TabOverflowMode getTabOverflow() const noexcept { return overflow; }
    // In shrink mode only the saved distribution changes.
    void setTabDistribution(LayoutDistribution mode);
    LayoutDistribution getTabDistribution() const;
    void setMinTabWidth(int32_t width);
    int32_t getMinTabWidth() const noexcept { return minTabWidth; }
    void setMaxTabWidth(int32_t width);
    int32_t getMaxTabWidth() const noexcept { return maxTabWidth; }
    void setMovableTabs(bool on);
    bool getMovableTabs() const noexcept { return movableTabs != 0; }
    void setTabsClosable(bool on);
    bool getTabsClosable() const noexcept { return tabsClosable != 0; }
    void setTextDirection(int32_t direction);
    int32_t getTextDirection() const noexcept { return strip.getTextDirection(); }
    void setScrollTabIntoViewAnimated(bool on);
    bool getScrollTabIntoViewAnimated() const noexcept { return scrollAnimated != 0; }
    void setKeyboardNavigation(bool on) { keyboardNavigation = on ? 1 : 0; }
    bool getKeyboardNavigation() const noexcept { return keyboardNavigation != 0; }
    void setWrapNavigation(bool on) { wrapNavigation = on ? 1 : 0; }
    bool getWrapNavigation() const noexcept { return wrapNavigation != 0; }
    void setMovableTabsAnimation(bool on) { movableTabsAnimation = on ? 1 : 0; }
    bool getMovableTabsAnimation() const noexcept { return movableTabsAnimation != 0; }
    void setDetachableTabs(bool on) { detachableTabs = on ? 1 : 0; }
    bool getDetachableTabs() const noexcept { return detachableTabs != 0; }

    QZBoxLayout& getRootLayout() noexcept { return root; }
    QZTabButtonLayout& getStrip() noexcept { return strip; }
    QZTabContainerContentRoot& getContent() noexcept { return content; }
    QZButton& getOverflowButton() noexcept { return *overflowButton; }
    // Hands the live pages to the overflow button's menu (tabOverflowMenuHooks).
    void listOverflowPages();

    // The tab drag, read by the strip's marker and by tests.
    struct TabDrag {
        WidgetSafePtrT<QZWidget> pressedTab;
        WidgetSafePtrT<QZWidget> placeholder;
        jx::Vec2T<int32_t> pressPosition{};
        int32_t startIndex = -1;
        int32_t dropIndex = -1;
        float savedOpacity = 1.0f;
        uint8_t lifted = 0;
        uint8_t swallowClick = 0;
        uint8_t detaching = 0;
        WidgetSafePtrT<QZWindow> preview;
    };
    const TabDrag& getTabDrag() const noexcept { return drag; }

private:
    friend class QZTabContainerContentRoot;

    enum class DropMode { Commit, Cancel };

    void applyAlign(int32_t oldAlign);
    void invalidateTabSizes();
    void placeOverflowButton();
    void stepScrollAnimation();
    void invalidateCachedIndex() { cachedValid = 0; }
    // The nearest live sibling page before (else after) the page, or null.
    static QZWidget* livePageBefore(QZWidget* page);
    static QZWidget* livePageAfter(QZWidget* page);
    static bool isLive(const QZWidget* widget) { return widget && !widget->isDyingInTree(); }
    // The g-th live tab of the strip, the placeholder skipped; null when there is none.
    QZWidget* liveTabAt(int32_t index) const;
    // The strip's scroll offset that shows the tab, from the current one.
    int32_t offsetShowing(const QZWidget* tab) const;
    bool isCountedTarget(const QZWidget* target) const;
    bool isPointerHeld() const;

    // Tab dragging (QZTabContainerDrag.cpp).
    bool handleDragEvent(const WidgetEvent& event, bool& consumed);
    void dragMove(jx::Vec2T<int32_t> rootPosition);
    void liftTab();
    // Answers whether the release is consumed.
    bool dropTab(DropMode mode, jx::Vec2T<int32_t> rootPosition);
    void resetDrag();
    void stepDragInLayout();
    void updateDetaching(jx::Vec2T<int32_t> rootPosition, jx::Vec2T<int32_t> d);
    void removePlaceholder();

    QZBoxLayout root{1};
    QZTabButtonLayout strip;
    QZTabContainerContentRoot content{this};
    WidgetSafePtrT<QZWidget> current;
    std::unique_ptr<QZButton> overflowButton;
    TabOverflowMode overflow = TabOverflowMode::Scroll;
    int32_t minTabWidth = 80;
    int32_t maxTabWidth = 200;
    LayoutDistribution savedDistribution = LayoutDistribution::Equal;
    int32_t overflowReserve[2] = {0, 0};
    uint8_t scrollAnimated = 1;
    uint8_t scrollRunning = 0;
    int32_t scrollFrom = 0;
    int32_t scrollTo = 0;
    double scrollStart = 0.0;
    double scrollEnd = 0.0;
    WidgetSafePtrT<QZWidget> pendingTab;
    int32_t align = AlignTop;
    mutable int32_t cachedIndex = -1;
    // An index set while there were no pages, kept until onInflateFinished or a later setCurrentIndex.
    int32_t pendingIndex = -1;
    mutable uint8_t cachedValid = 0;
    uint8_t keyboardNavigation = 1;
    uint8_t wrapNavigation = 0;
    uint8_t movableTabs = 0;
    uint8_t movableTabsAnimation = 1;
    uint8_t detachableTabs = 0;
    uint8_t tabsClosable = 0;
    TabDrag drag;
};

} // namespace qz
