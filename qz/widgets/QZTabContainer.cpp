// The tab container: its parts, pages and their tabs, selection by click, menu and keys, the overflow
// modes, scrolling a tab into view and focusing the current page.
#include "qz/widgets/QZTabContainer.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>

namespace qz {

namespace {

constexpr uint32_t kTabFill = GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
constexpr double kTabScrollDuration = 0.18;
// The self-repeating key codes that step to the previous and the next page.
constexpr uint32_t kPreviousPageKey = 101;
constexpr uint32_t kNextPageKey = 102;

// applyAlign uses this name both to add the new side's class and to remove the old one, so the
// mapping must stay the same between the two calls. Values without a case count as top.
const char* placementClassFor(int32_t align) {
    switch (align) {
    case QZTabContainer::AlignLeft:
        return "tab-left";
    case QZTabContainer::AlignRight:
        return "tab-right";
    case QZTabContainer::AlignBottom:
        return "tab-bottom";
    default:
        return "tab-top";
    }
}

// The strip holds on to its own side and to both ends along it. The opposite side is left out, so
// that it is not stretched across the content.
uint32_t stripGravityFor(int32_t align) {
    switch (align) {
    case QZTabContainer::AlignLeft:
        return GravityBits::Left | GravityBits::Top | GravityBits::Bottom;
    case QZTabContainer::AlignRight:
        return GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
    case QZTabContainer::AlignBottom:
        return GravityBits::Left | GravityBits::Right | GravityBits::Bottom;
    default:
        return GravityBits::Left | GravityBits::Right | GravityBits::Top;
    }
}

// The index-th child of `parent` among those `counts` accepts; null for a negative or too large index.
template <typename Counts>
QZWidget* nthCounted(const QZWidget& parent, int32_t index, Counts counts) {
    if (index < 0) return nullptr;
    for (QZWidget* w = parent.firstChild(); w; w = w->nextInList()) {
        if (!counts(w)) continue;
        // The index goes down only at accepted children: with A, a dying B and C, index 1 gives C.
        if (index-- == 0) return w;
    }
    return nullptr;
}

// The index of `child` among the children of `parent` that `counts` accepts; -1 when it is not one.
template <typename Counts>
int32_t indexAmongCounted(const QZWidget& parent, const QZWidget* child, Counts counts) {
    int32_t i = 0;
    for (QZWidget* w = parent.firstChild(); w; w = w->nextInList()) {
        // The filter comes before the comparison, so a child that is itself rejected gives -1 even
        // though it is in the list.
        if (!counts(w)) continue;
        if (w == child) return i;
        ++i;
    }
    return -1;
}

} // namespace

// --- The content root.

TabItemReference* QZTabContainerContentRoot::referenceOf(QZWidget* page, bool create) {
    // The link from a page to its tab lives in the page's data slot. With `create`, an object of
    // another type in that slot is replaced; without it, the page is left untouched.
    if (!page) return nullptr;
    if (auto* ref = typedCast<TabItemReference>(page->data.getObject())) return ref;
    if (!create) return nullptr;
    auto* ref = new TabItemReference;
    page->data.setObject(ref);
    return ref;
}

void QZTabContainerContentRoot::insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference,
                                                    uint32_t info) {
    referenceOf(child, true);
    // Pages get the content size even if they are about to be hidden. Later resizes reach only the
    // current page, and setCurrentWindow catches up for the others.
    child->setOuterRect(getPaddingRect());
    QZWidget::insertChildRelative(child, relation, reference, info);
}

// Hands the old page's tab to the replacement. This comes before the insertion, so that
// onPageAdded finds a button and makes no second one, and the old link is cleared so that
// onPageRemoved has no tab to kill.
void QZTabContainerContentRoot::replaceChild(QZWidget* replacement, QZWidget* old, uint32_t info) {
    TabItemReference* from = referenceOf(old, true);
    TabItemReference* to = referenceOf(replacement, true);
    to->button.set(from->button.get());
    from->button.reset();
    const bool wasCurrent = owner && owner->getCurrentPage() == old;
    insertChildRelative(replacement, ChildRelation::After, old, info);
    // Selecting the replacement before the old page goes keeps onPageRemoved from choosing a
    // neighbour as the new current page.
    if (wasCurrent) owner->setCurrentWindow(replacement, true);
    removeChild(old, info);
}

void QZTabContainerContentRoot::onChildAdded(QZWidget* child, uint32_t info) {
    QZWidget::onChildAdded(child, info);
    // A temporary move changes neither tabs nor selection; the same test guards the two removal
    // callbacks below.
    if (owner && !(info & kInvokeTemporary)) owner->onPageAdded(child);
}

void QZTabContainerContentRoot::onChildRemoved(QZWidget* child, uint32_t info) {
    QZWidget::onChildRemoved(child, info);
    if (owner && !(info & kInvokeTemporary)) owner->onPageRemoved(child);
}

void QZTabContainerContentRoot::onChildRemovedDone(QZWidget* child, uint32_t info) {
    QZWidget::onChildRemovedDone(child, info);
    if (owner && !(info & kInvokeTemporary)) owner->onPageRemovedDone(child);
}

void QZTabContainerContentRoot::placeCurrent() {
    needsPlacing = 0;
    if (QZWidget* page = owner ? owner->getCurrentPage() : nullptr) page->setOuterRect(getPaddingRect());
}

void QZTabContainerContentRoot::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Placed before the base layout, so that the current page is laid out at its new size.
    if (needsPlacing) placeCurrent();
    QZWidget::onLayout(area, force, transformed);
}

void QZTabContainerContentRoot::onResized(int32_t, int32_t) {
    placeCurrent();
}

// --- The container.

TabOverflowMenuHooks& tabOverflowMenuHooks() {
    // One set of hooks is shared by the containers. createButton is read once in the constructor,
    // so it must be set before a container is made; listPages is read again at each listing.
    static TabOverflowMenuHooks hooks;
    return hooks;
}

QZTabContainer::QZTabContainer() {
    const TabOverflowMenuHooks& hooks = tabOverflowMenuHooks();
    overflowButton.reset(hooks.createButton ? hooks.createButton() : new QZButton);
    root.setGravity(kTabFill);
    root.setDistribution(LayoutDistribution::Gravity);
    root.setOverflow(BoxOverflow::Clip);
    strip.setIsGroupRoot(true);
    // isTabButton compares group ids, so this must be the same id that createTabButton gives its
    // tabs.
    strip.groupId = jx::hashId("tab");
    strip.setDistribution(LayoutDistribution::Equal);
    strip.setMainAxisAlign(0);
    strip.setCrossAxisAlign(2);
    strip.setCrossAxisSize(2);
    strip.setOverflowFadeout(true);
    content.setGravity(kTabFill);
    overflowButton->setId(jx::hashId("tab_overflow_menu"));
    overflowButton->setText("\u25BE");
    overflowButton->addCssClass(jx::hashId("tab-overflow"));
    overflowButton->setVisibility(2);

    insertChildRelative(&root, ChildRelation::Before, nullptr, 0);
    root.insertChildRelative(&content, ChildRelation::Before, nullptr, 0);
    root.insertChildRelative(&strip, ChildRelation::Before, nullptr, 0);
    // The overflow button is a child of the container, not of the strip, so it does not scroll
    // with the tabs and placeOverflowButton positions it by hand.
    insertChildRelative(overflowButton.get(), ChildRelation::Before, nullptr, 0);
    // The menu's pages are listed before the button's own handling of the Menu event opens it.
    overflowButton->eventHandlers.push_back({[this](QZWidget* button, const WidgetEvent& event) {
                                                 if (event.type == EventType::Menu && event.target == button)
                                                     listOverflowPages();
                                                 return false;
                                             },
                                             this});
    // -1 means there is no earlier side whose class would have to be removed.
    applyAlign(-1);
}

// Root, strip and content are members, so they are taken out of the tree, in reverse order of
// insertion, before they are destroyed. The content root is detached first, so that it no longer
// reports page changes to a container being torn down.
QZTabContainer::~QZTabContainer() {
    if (QZWindow* preview = drag.preview.get()) delete preview;
    content.detachOwner();
    removeChild(overflowButton.get(), 0);
    root.removeChild(&strip, 0);
    root.removeChild(&content, 0);
    removeChild(&root, 0);
}

// Numbers the live pages without gaps, because a click in the menu passes this number to
// setCurrentIndex. With A, a dying B and C, C is listed as 1.
void QZTabContainer::listOverflowPages() {
    const TabOverflowMenuHooks& hooks = tabOverflowMenuHooks();
    if (!hooks.listPages) return;
    std::vector<TabOverflowEntry> pages;
    int32_t index = 0;
    for (QZWidget* page = content.firstChild(); page; page = page->nextInList())
        if (isLive(page)) pages.push_back({getTabTitle(page), index++});
    hooks.listPages(*overflowButton, pages);
}

bool QZTabContainer::onTabDetach(QZWidget*, jx::Vec2T<int32_t>) {
    return false;
}

// A widget that is not a direct page of this container is ignored. The page is taken out but not
// deleted here; its tab goes through onPageRemoved.
void QZTabContainer::removePage(QZWidget* page) {
    if (page && page->getParent() == &content) content.removeChild(page, 0);
}

// Makes a tab with the current settings of strip and container but does not insert it; onPageAdded
// does that. Later changes of direction, alignment, movability or closing reach it through the
// setters.
QZTabButton* QZTabContainer::createTabButton(QZWidget*) {
    auto* tab = new QZTabButton;
    tab->groupId = jx::hashId("tab");
    tab->setButtonFlag(QZButton::kClickOnOnly, true);
    tab->setButtonFlag(QZButton::kNoGroupSlide, movableTabs != 0);
    tab->setTextDirection(strip.getTextDirection());
    tab->setTextAlign(strip.getTextAlign());
    tab->setSqueezable(true);
    if (tabsClosable) addCloseButton(tab);
    return tab;
}

const char* QZTabContainer::getPlacementClass() const {
    return placementClassFor(align);
}

QZWidget* QZTabContainer::livePageBefore(QZWidget* page) {
    for (QZWidget* w = page->prevInList(); w; w = w->prevInList())
        if (isLive(w)) return w;
    return nullptr;
}

QZWidget* QZTabContainer::livePageAfter(QZWidget* page) {
    for (QZWidget* w = page->nextInList(); w; w = w->nextInList())
        if (isLive(w)) return w;
    return nullptr;
}

// Gives a new page its tab and either selects or hides the page. A page that already has a button,
// as after replaceChild, keeps it where it is.
void QZTabContainer::onPageAdded(QZWidget* page) {
    if (auto* window = typedCast<QZBaseWindow>(page)) window->setWindowSetting(WindowSettings::Docked, true);
    TabItemReference* ref = QZTabContainerContentRoot::referenceOf(page, true);
    auto* tab = typedCast<QZButton>(ref->button.get());
    if (!tab) {
        tab = createTabButton(page);
        setTabButtonOf(page, tab);
        // The tab goes beside that of the nearest live neighbour, because a tab's index is used as
        // its page's index. A neighbour's tab that is lifted is not in the strip, so the other
        // side is tried, then the insertion without a reference.
        QZWidget* before = livePageBefore(page);
        QZWidget* after = livePageAfter(page);
        QZWidget* beforeTab = before ? getTabButtonOf(before) : nullptr;
        QZWidget* afterTab = after ? getTabButtonOf(after) : nullptr;
        if (beforeTab && beforeTab->getParent() == &strip)
            strip.insertChildRelative(tab, ChildRelation::After, beforeTab, 0);
        else if (afterTab && afterTab->getParent() == &strip)
            strip.insertChildRelative(tab, ChildRelation::Before, afterTab, 0);
        else
            strip.insertChildRelative(tab, ChildRelation::Before, nullptr, 0);
    }
    // A page inserted before the current one shifts its index, so the cached value can no longer
    // be used.
    invalidateCachedIndex();
    // Later pages arrive hidden with their tab off. The first one becomes current and reports the
    // change.
    if (current.get()) {
        page->setVisibility(2);
        tab->setValue(0);
        return;
    }
    current.set(page);
    page->setVisibility(0);
    tab->setValue(1);
    sendChanged(this, false);
}

// Chooses a new current page if needed and then lets the tab die. The neighbours are found through
// the page's own list links, so the page must still be linked when this runs.
void QZTabContainer::onPageRemoved(QZWidget* page) {
    WidgetSafePtrT<QZWidget> guard(this);
    QZWidget* next = nullptr;
    if (page == current.get()) {
        // The page before is preferred: with A, B and C, removing the current B selects A, and
        // removing the current A selects B. Without a live neighbour, current becomes null.
        next = livePageBefore(page);
        if (!next) next = livePageAfter(page);
        current.set(next);
        if (next) {
            next->setOuterRect(content.getPaddingRect());
            next->setVisibility(0);
            if (QZWidget* tab = getTabButtonOf(next)) tab->setValue(1);
        }
    }
    TabItemReference* ref = QZTabContainerContentRoot::referenceOf(page, false);
    if (QZWidget* tab = ref ? ref->button.get() : nullptr) {
        // A page that comes back later gets a new tab, not this dying one.
        ref->button.reset();
        if (current.get()) tab->setValue(0);
        QZWidget::die(tab);
    }
    // The calls above can end in the container's own deletion; after that no member may be
    // touched.
    if (!guard) return;
    invalidateCachedIndex();
    // Reported even if another page was removed, since the index of the current page may have
    // moved.
    sendChanged(this, false);
}

QZWidget* QZTabContainer::getContentRoot(QZWidget*) {
    return &content;
}

// The index is worked out on demand and kept until the pages or the selection change; -1 means no
// current page. Without pages it can return an index that setCurrentIndex stored in advance.
int64_t QZTabContainer::getValue() const {
    if (!cachedValid) {
        cachedIndex = current.get() ? getPageIndex(current.get()) : -1;
        cachedValid = 1;
    }
    return cachedIndex;
}

// Switches the old tab off before the new one goes on. With `force` the steps also run for the
// page that is already current, which is why hiding is skipped when old and new are the same.
void QZTabContainer::setCurrentWindow(QZWidget* page, bool force) {
    if (!force && page == current.get()) return;
    if (QZWidget* old = current.get()) {
        if (QZWidget* tab = getTabButtonOf(old)) tab->setValue(0);
        if (old != page) old->setVisibility(2);
    }
    current.set(page);
    if (page) {
        page->setVisibility(0);
        // The page may have missed resizes while it was hidden, so it takes the content size now.
        page->setOuterRect(content.getPaddingRect());
        if (QZWidget* tab = getTabButtonOf(page)) tab->setValue(1);
    }
    // The cache is dropped before the report, so that a handler asking for the value gets the new
    // index.
    invalidateCachedIndex();
    sendChanged(this, false);
}

void QZTabContainer::setCurrentIndex(int32_t index, bool force) {
    // Without pages (a resource's "value" comes before its page nodes) the index is only stored.
    if (getTabCount() == 0) {
        pendingIndex = index;
        cachedIndex = index;
        cachedValid = 1;
        return;
    }
    pendingIndex = -1;
    QZWidget* page = getPageAt(index);
    // An index without a page falls back to the last one: with three pages, both 7 and -1 select
    // page 2.
    if (!page) page = getPageAt(getTabCount() - 1);
    if (!force && page == current.get()) {
        // An index out of range named the last page: remember where that page really is.
        cachedIndex = page ? getPageIndex(page) : -1;
        cachedValid = 1;
        return;
    }
    setCurrentWindow(page, force);
}

QZWidget* QZTabContainer::getTabButtonOf(QZWidget* page) const {
    TabItemReference* ref = QZTabContainerContentRoot::referenceOf(page, false);
    return ref ? ref->button.get() : nullptr;
}

// Dying pages are passed over, so the tab of such a page gives null.
QZWidget* QZTabContainer::findPageOfTabButton(const QZWidget* button) const {
    if (!button) return nullptr;
    for (QZWidget* page = content.firstChild(); page; page = page->nextInList())
        if (isLive(page) && getTabButtonOf(page) == button) return page;
    return nullptr;
}

void QZTabContainer::setTabButtonOf(QZWidget* page, QZWidget* button) {
    if (TabItemReference* ref = QZTabContainerContentRoot::referenceOf(page, true)) ref->button.set(button);
}

// The old tab must be in the strip; a lifted one is refused. The replacement takes its place, its
// page and its value before the old tab is removed and deleted, so `old` must not be used
// afterwards.
void QZTabContainer::replaceTabButton(QZWidget* replacement, QZWidget* old) {
    QZWidget* page = findPageOfTabButton(old);
    if (!page || !replacement || old->getParent() != &strip) return;
    strip.insertChildRelative(replacement, ChildRelation::After, old, 0);
    setTabButtonOf(page, replacement);
    replacement->setValue(old->getValue());
    strip.removeChild(old, 0);
    delete old;
}

// The title is kept only as the tab's text, so a page without a tab has an empty title.
jx::ImmutableString QZTabContainer::getTabTitle(QZWidget* page) const {
    const QZWidget* tab = getTabButtonOf(page);
    return tab ? tab->getText() : jx::ImmutableString();
}

bool QZTabContainer::setTabTitle(QZWidget* page, const jx::ImmutableString& text) {
    QZWidget* tab = getTabButtonOf(page);
    if (!tab) return false;
    tab->setText(text);
    return true;
}

jx::ImmutableString QZTabContainer::getChildTabTitle(QZTabContainer* container, QZWidget* child) {
    if (!container || !child || child->getParent() != &container->content) return {};
    return container->getTabTitle(child);
}

bool QZTabContainer::setChildTabTitle(QZTabContainer* container, QZWidget* child,
                                      const jx::ImmutableString& text) {
    if (!container || !child || child->getParent() != &container->content) return false;
    return container->setTabTitle(child, text);
}

int32_t QZTabContainer::getTabCount() const {
    int32_t n = 0;
    for (QZWidget* page = content.firstChild(); page; page = page->nextInList())
        if (isLive(page)) ++n;
    return n;
}

QZWidget* QZTabContainer::getPageAt(int32_t index) const {
    return nthCounted(content, index, isLive);
}

int32_t QZTabContainer::getPageIndex(const QZWidget* page) const {
    return indexAmongCounted(content, page, isLive);
}

// A lifted tab fails this test because its parent is no longer the strip; isCountedTarget covers
// that case. The cast also lets callers treat an accepted widget as a QZButton.
bool QZTabContainer::isTabButton(const QZWidget* widget) const {
    return widget && widget->getParent() == &strip && widget->groupId == strip.groupId && isLive(widget) &&
           typedCast<QZButton>(const_cast<QZWidget*>(widget));
}

QZWidget* QZTabContainer::getTabButtonAt(int32_t index) const {
    return liveTabAt(index);
}

QZWidget* QZTabContainer::liveTabAt(int32_t index) const {
    return nthCounted(strip, index, [this](const QZWidget* w) { return isTabButton(w); });
}

int32_t QZTabContainer::getTabButtonIndex(const QZWidget* button) const {
    return indexAmongCounted(strip, button, [this](const QZWidget* w) { return isTabButton(w); });
}

QZTabContainer* QZTabContainer::ofPage(QZWidget* page) {
    auto* contentRoot = page ? typedCast<QZTabContainerContentRoot>(page->getParent()) : nullptr;
    QZWidget* rootLayout = contentRoot ? contentRoot->getParent() : nullptr;
    return rootLayout ? typedCast<QZTabContainer>(rootLayout->getParent()) : nullptr;
}

// While a tab is lifted its parent is the container itself; otherwise the way leads through the
// strip.
QZTabContainer* QZTabContainer::ofTabButton(QZWidget* button) {
    QZWidget* parent = button ? button->getParent() : nullptr;
    if (auto* lifted = typedCast<QZTabContainer>(parent)) return lifted;
    auto* stripLayout = typedCast<QZTabButtonLayout>(parent);
    return stripLayout ? stripLayout->getContainer() : nullptr;
}

void QZTabContainer::addCloseButton(QZWidget* tab) {
    auto* button = typedCast<QZButton>(tab);
    if (!button) return;
    const QZID closeId = jx::hashId("tab-close");
    QZWidget* inner = &button->getLayout();
    // An existing close button ends the call, so calling this twice for a tab adds no second one.
    for (QZWidget* w = inner->firstChild(); w; w = w->nextInList())
        if (w->id == closeId) return;
    // The tab lets the pointer reach its close button.
    button->changeFlags(0, WidgetFlags::NoChildInput);
    auto* close = new QZButton;
    close->setId(closeId);
    close->addCssClass(closeId);
    inner->insertChildRelative(close, ChildRelation::Before, nullptr, 0);
}

// --- Settings.

// Runs also when the side is unchanged, so it puts back axes and gravities changed behind its back.
void QZTabContainer::setAlign(int32_t value) {
    const int32_t old = align;
    align = value;
    applyAlign(old == value ? -1 : old);
}

// With tabs at top or bottom the root stacks along axis 1 and the strip runs along axis 0; at the
// sides it is the other way round. Reversing the root's order puts the strip on the other side of
// the content without inserting it again.
void QZTabContainer::applyAlign(int32_t oldAlign) {
    if (oldAlign >= 0) removeClass(jx::hashId(placementClassFor(oldAlign)));
    addCssClass(jx::hashId(getPlacementClass()));
    const bool horizontal = align == AlignTop || align == AlignBottom;
    setAxis(horizontal ? 1 : 0);
    root.setAxis(horizontal ? 1 : 0);
    root.setReverseOrder(align == AlignTop || align == AlignLeft);
    strip.setAxis(horizontal ? 0 : 1);
    strip.setMainAxisAlign(0);
    content.setGravity(kTabFill);
    strip.setGravity(stripGravityFor(align));
    // The strip's rectangle may be unchanged although its axis is new, so the handler is called
    // directly instead of waiting for a resize.
    strip.onPaddingRectChanged(strip.getPaddingRect());
}

void QZTabContainer::invalidateTabSizes() {
    for (QZWidget* w = strip.firstChild(); w; w = w->nextInList())
        if (isTabButton(w)) w->invalidate(3, true);
    invalidate(3, true);
}

// Shrink mode borrows the strip's distribution. Going from Equal to Shrink saves Equal and sets
// EqualAvailable; leaving Shrink puts Equal back before the new mode is applied.
void QZTabContainer::setTabOverflow(TabOverflowMode mode) {
    if (mode == overflow) return;
    if (overflow == TabOverflowMode::Shrink) strip.setDistribution(savedDistribution);
    overflow = mode;
    switch (mode) {
    case TabOverflowMode::Dropdown:
        strip.setOverflowFadeout(false);
        break;
    case TabOverflowMode::Shrink:
        strip.setOverflowFadeout(true);
        // Hidden here because placeOverflowButton changes the visibility only in dropdown mode.
        overflowButton->setVisibility(2);
        savedDistribution = strip.getDistribution();
        strip.setDistribution(LayoutDistribution::EqualAvailable);
        break;
    default:
        strip.setOverflowFadeout(true);
        overflowButton->setVisibility(2);
        break;
    }
    invalidateTabSizes();
}

void QZTabContainer::setTabDistribution(LayoutDistribution mode) {
    if (overflow == TabOverflowMode::Shrink) {
        // In shrink mode the wish is only remembered; setTabOverflow applies it on leaving that
        // mode.
        savedDistribution = mode;
        return;
    }
    strip.setDistribution(mode);
}

LayoutDistribution QZTabContainer::getTabDistribution() const {
    return overflow == TabOverflowMode::Shrink ? savedDistribution : strip.getDistribution();
}

void QZTabContainer::setMinTabWidth(int32_t width) {
    if (width == minTabWidth) return;
    minTabWidth = width;
    // Tabs consult the minimum only in shrink mode, so in the other modes their sizes stay valid.
    if (overflow == TabOverflowMode::Shrink) invalidateTabSizes();
}

void QZTabContainer::setMaxTabWidth(int32_t width) {
    if (width == maxTabWidth) return;
    maxTabWidth = width;
    invalidateTabSizes();
}

void QZTabContainer::setMovableTabs(bool on) {
    if (on == (movableTabs != 0)) return;
    movableTabs = on ? 1 : 0;
    // The drop first: a lifted tab is back in the strip when the flags are copied.
    if (!on && drag.pressedTab.get()) dropTab(DropMode::Cancel, currentUIContext()->pointerRootPosition);
    for (QZWidget* w = strip.firstChild(); w; w = w->nextInList())
        if (isTabButton(w)) static_cast<QZButton*>(w)->setButtonFlag(QZButton::kNoGroupSlide, on);
}

void QZTabContainer::setTabsClosable(bool on) {
    if (on == (tabsClosable != 0)) return;
    tabsClosable = on ? 1 : 0;
    const QZID closeId = jx::hashId("tab-close");
    for (QZWidget* w = strip.firstChild(); w; w = w->nextInList()) {
        if (!isTabButton(w)) continue;
        if (on) {
            addCloseButton(w);
            continue;
        }
        QZWidget* inner = &static_cast<QZButton*>(w)->getLayout();
        for (QZWidget* c = inner->firstChild(); c;) {
            // Read before the delete, since the link is gone together with the button.
            QZWidget* next = c->nextInList();
            if (c->id == closeId) {
                inner->removeChild(c, 0);
                delete c;
            }
            c = next;
        }
    }
}

void QZTabContainer::setTextDirection(int32_t direction) {
    if (direction == strip.getTextDirection()) return;
    strip.storeTextDirection(direction);
    for (QZWidget* w = strip.firstChild(); w; w = w->nextInList())
        if (isTabButton(w)) static_cast<QZButton*>(w)->setTextDirection(direction);
    // The direction decides whether tabs limit their widths or their heights, so their sizes must
    // be measured again.
    invalidateTabSizes();
}

void QZTabContainer::setScrollTabIntoViewAnimated(bool on) {
    if (on == (scrollAnimated != 0)) return;
    scrollAnimated = on ? 1 : 0;
    // A scroll under way jumps to its end instead of stopping halfway.
    if (!on && scrollRunning) {
        scrollRunning = 0;
        strip.setScrollOffset(scrollTo, true);
    }
}

// --- Events.

bool QZTabContainer::isCountedTarget(const QZWidget* target) const {
    return isTabButton(target) || (target && target == drag.pressedTab.get());
}

// A tab's onEvent has already called handleEvent, so without this walk up the parents its events
// would be handled twice.
bool QZTabContainer::onEvent(const WidgetEvent& event) {
    // Tab buttons offered their events (and their close buttons') already.
    for (QZWidget* w = event.target; w && w != this; w = w->getParent())
        if (isCountedTarget(w)) return false;
    return handleEvent(event);
}

bool QZTabContainer::handleEvent(const WidgetEvent& event) {
    bool consumed = false;
    if (movableTabs && handleDragEvent(event, consumed)) return consumed;
    const bool onTab = isTabButton(event.target);
    // A click left over from a drag is consumed once, so that it does not also select a page.
    if (event.type == EventType::Click && drag.swallowClick && isCountedTarget(event.target)) {
        drag.swallowClick = 0;
        return true;
    }
    // The target must be the tab itself. A press on its close button has that button as target and
    // therefore does not select the page.
    if ((event.type == EventType::Click || event.type == EventType::MouseDown) && onTab) {
        setValue(getTabButtonIndex(event.target));
        return true;
    }
    if (event.type == EventType::Click) {
        if (auto* menu = typedCast<QZPopupWindow>(event.target);
            menu && menu->getTarget() == overflowButton.get()) {
            // The event's id is the page number given out by listOverflowPages.
            setCurrentIndex(int32_t(event.id), false);
            scrollTabIntoView(int32_t(event.id));
            return true;
        }
        if (event.target && event.target->id == jx::hashId("tab-close")) {
            for (QZWidget* w = event.target; w; w = w->getParent()) {
                if (!isTabButton(w)) continue;
                removePage(findPageOfTabButton(w));
                return true;
            }
        }
        return false;
    }
    if (event.type != EventType::KeyDown || !keyboardNavigation) return false;
    const uint32_t code = event.specialKey;
    const bool shift = (event.modifiers & KeyModifier::Shift) != 0;
    int32_t step = 0;
    // The next-page key turns round with Shift, while the previous-page key ignores it. Ctrl+Tab
    // goes forward and Ctrl+Shift+Tab back; with Alt held the combination is left alone.
    if (code == kPreviousPageKey)
        step = -1;
    else if (code == kNextPageKey)
        step = shift ? -1 : 1;
    else if (code == KeyCode::Tab && (event.modifiers & KeyModifier::Ctrl) &&
             !(event.modifiers & KeyModifier::Alt))
        step = shift ? -1 : 1;
    else
        return false;
    const int32_t n = getTabCount();
    int32_t target = int32_t(getValue()) + step;
    // With three pages, going back from 0 gives -1, then (3 + -1) % 3 = 2; going on from 2 gives
    // 3, then 0. The test for n avoids a division by zero.
    if (wrapNavigation && n > 0) target = (n + target % n) % n;
    // Without wrapping, a step past either end is left unconsumed.
    if (target < 0 || target >= n) return false;
    setCurrentIndex(target, false);
    scrollTabIntoView(target);
    focusCurrentPage(FocusReason::None);
    return true;
}

// --- Layout, overflow and scrolling.

void QZTabContainer::onLayout(const LayoutArea& area, bool force, bool transformed) {
    // Drag and scroll are advanced first, so that the layout below uses their new positions.
    stepDragInLayout();
    stepScrollAnimation();
    // A tab that is still being animated keeps changing its place, so it is followed from layout
    // to layout until its animation ends.
    if (QZWidget* tab = pendingTab.get()) {
        strip.layoutNow();
        strip.setScrollOffset(offsetShowing(tab), true);
        if (strip.hasChildAnimation(tab))
            invalidate(1, true);
        else
            pendingTab.reset();
    }
    // This may change the strip's padding, so it has to come before the base layout.
    placeOverflowButton();
    QZWidget::onLayout(area, force, transformed);
}

void QZTabContainer::stepScrollAnimation() {
    if (!scrollRunning) return;
    const double now = currentUIContext()->now;
    const double span = scrollEnd - scrollStart;
    const double p = span > 0.0 ? std::clamp((now - scrollStart) / span, 0.0, 1.0) : 1.0;
    // The scroll starts fast and slows down: halfway through the time, p = 0.5 gives 0.75, so a
    // scroll from 0 to 200 stands at 150.
    const double eased = 1.0 - (1.0 - p) * (1.0 - p);
    strip.setScrollOffset(int64_t(std::lround(scrollFrom + (scrollTo - scrollFrom) * eased)), true);
    if (p >= 1.0)
        scrollRunning = 0;
    else
        invalidate(1, true);
}

// Gives the smallest move that shows the tab. With a view of 300 at offset 100, a tab from 50 to
// 150 gives 50, one from 350 to 450 gives 150, and one from 120 to 220 leaves 100.
int32_t QZTabContainer::offsetShowing(const QZWidget* tab) const {
    const bool x = strip.getAxis() == 0;
    const jx::RectT<int32_t> pad = strip.getPaddingRect();
    const jx::RectT<int32_t> r = tab->getRect();
    const int32_t start = (x ? r.x - pad.x : r.y - pad.y);
    const int32_t end = start + (x ? r.w : r.h);
    const int32_t view = x ? pad.w : pad.h;
    const int32_t offset = strip.getScrollOffset();
    if (start < offset) return start;
    if (end > offset + view) return end - view;
    return offset;
}

void QZTabContainer::scrollTabIntoView(int32_t index) {
    QZWidget* tab = getTabButtonAt(index);
    if (!tab) return;
    // Brings the tab's rectangle up to date before it is read, for instance after a tab was just
    // added.
    strip.layoutNow();
    const int32_t target = offsetShowing(tab);
    // The final place of an animated tab is not known yet, so the strip jumps to its present one
    // and onLayout follows it from there.
    if (strip.hasChildAnimation(tab)) {
        pendingTab.set(tab);
        strip.setScrollOffset(target, true);
        invalidate(1, true);
        return;
    }
    const int32_t offset = strip.getScrollOffset();
    if (target == offset) return;
    if (!scrollAnimated) {
        strip.setScrollOffset(target, true);
        return;
    }
    // Starts from the offset now shown, so a call during a running scroll continues without a
    // jump.
    scrollFrom = offset;
    scrollTo = target;
    scrollStart = currentUIContext()->now;
    scrollEnd = scrollStart + kTabScrollDuration;
    scrollRunning = 1;
    invalidate(1, true);
}

// Decides whether the overflow button is needed, reserves room for it in the strip's padding and
// places it there. Outside dropdown mode it only gives back room reserved earlier.
void QZTabContainer::placeOverflowButton() {
    const bool horizontal = strip.getAxis() == 0;
    bool shown = false;
    if (overflow == TabOverflowMode::Dropdown) {
        strip.layoutNow();
        shown = strip.getOverflowRange() > 0;
    }
    const PreferredSize size =
        overflowButton->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const int32_t right = shown && horizontal ? size.prefWidth : 0;
    const int32_t bottom = shown && !horizontal ? size.prefHeight : 0;
    if (right != overflowReserve[0] || bottom != overflowReserve[1]) {
        // The padding already contains the old reserve, so only the difference is added. A right
        // padding of 4 becomes 28 for a button of 24 and returns to 4 when the button goes.
        strip.setPadding(strip.padding[0], strip.padding[1], strip.padding[2] + right - overflowReserve[0],
                         strip.padding[3] + bottom - overflowReserve[1]);
        overflowReserve[0] = right;
        overflowReserve[1] = bottom;
        strip.layoutNow();
    }
    if (overflow != TabOverflowMode::Dropdown) return;
    overflowButton->setVisibility(shown ? 0 : 2);
    if (!shown) return;
    const jx::RectT<int32_t> r = root.getRect();
    const jx::RectT<int32_t> s = strip.getRect();
    // The strip's rectangle is relative to the root but the button belongs to the container, so
    // the root's origin is added.
    const int32_t x = r.x + s.x, y = r.y + s.y;
    overflowButton->setRect(horizontal
                                ? jx::RectT<int32_t>{x + s.w - size.prefWidth, y, size.prefWidth, s.h}
                                : jx::RectT<int32_t>{x, y + s.h - size.prefHeight, s.w, size.prefHeight});
}

// --- Focus.

bool QZTabContainer::focusCurrentPage(FocusReason reason) {
    QZWidget* page = current.get();
    if (!page) return false;
    // Activation or focusing may destroy the widget that had the focus, so it is held by a safe
    // pointer.
    WidgetSafePtrT<QZWidget> before(getFocusedWidget());
    if (auto* activating = typedCast<QZBaseActivatingWidget>(page);
        activating && activating->acceptsActivation()) {
        QZBaseActivatingWidget::activate(activating, ActivateFlags::RestoreFocus, reason);
        if (isSelfOrAncestor(page, getFocusedWidget())) return true;
    }
    // Tried when the page takes no activation, or when activating it left the focus outside the
    // page.
    QZWidget::focusFirstInWindow(page, reason);
    if (isSelfOrAncestor(page, getFocusedWidget())) return true;
    QZWidget* previous = before.get();
    // If the page took no focus, a widget that lost it gets it back unless disabled. Otherwise,
    // also when the focus did not move, it goes to the page's tab. The result is false either way.
    if (previous && previous != getFocusedWidget() && !previous->isDisabledInTree())
        QZWidget::setFocus(previous, reason, false);
    else if (QZWidget* tab = getTabButtonOf(page))
        QZWidget::setFocus(tab, reason, false);
    return false;
}

} // namespace qz
