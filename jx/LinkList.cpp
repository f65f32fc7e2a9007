// Intrusive doubly linked list and its removal-safe iterators.
#include "jx/LinkList.h"

namespace jx {

// The null check lets an element outlive its list, because unlinkElements clears list_ in each
// element it drops.
Link::~Link() {
    if (list_) list_->remove(this);
}

// A start from another list becomes null, so the first getAndStep answers null. The iterator is
// still chained at the head of iterators_, where remove can find it.
LinkList::Iterator::Iterator(LinkList& list, Link* start, bool forward) noexcept
    : list_(&list), current_(start && start->list_ == &list ? start : nullptr), forward_(forward ? 1 : 0) {
    next_ = list.iterators_;
    if (next_) next_->prev_ = this;
    list.iterators_ = this;
}

LinkList::Iterator::Iterator(LinkList& list, bool forward) noexcept
    : Iterator(list, forward ? list.first_ : list.last_, forward) {}

// Steps before handing the element out, so the caller may remove or destroy it. With A, B listed,
// returning A already puts current_ on B, so an element then added between them is skipped by a
// forward walk.
Link* LinkList::Iterator::getAndStep() noexcept {
    Link* element = current_;
    if (!element) return nullptr;
    current_ = forward_ ? element->next_ : element->prev_;
    return element;
}

void LinkList::Iterator::detach() noexcept {
    // list_ is null after an earlier detach or after reset, which makes the destructor's call
    // harmless once the list is gone.
    if (!list_) return;
    if (prev_)
        prev_->next_ = next_;
    else
        list_->iterators_ = next_;
    if (next_) next_->prev_ = prev_;
    list_ = nullptr;
    current_ = nullptr;
    prev_ = nullptr;
    next_ = nullptr;
}

bool LinkList::addFirst(Link* element) noexcept {
    if (!element || element->list_) return false;
    linkBetween(element, nullptr, first_);
    return true;
}

bool LinkList::addAfter(Link* element, Link* existing) noexcept {
    if (!element || element->list_ || !existing || existing->list_ != this) return false;
    linkBetween(element, existing, existing->next_);
    return true;
}

bool LinkList::addBefore(Link* element, Link* existing) noexcept {
    if (!element || element->list_ || !existing || existing->list_ != this) return false;
    linkBetween(element, existing->prev_, existing);
    return true;
}

bool LinkList::remove(Link* element) noexcept {
    if (!element || element->list_ != this) return false;

    // Walks standing on the element step past it first, so a walk can drop the element it just
    // received or the one it is about to receive.
    for (Iterator* it = iterators_; it; it = it->next_) {
        if (it->current_ != element) continue;
        // Must happen while the element's own links are intact, since they are nulled below.
        it->current_ = it->forward_ ? element->next_ : element->prev_;
    }

    if (element->next_)
        element->next_->prev_ = element->prev_;
    else
        last_ = element->prev_;
    if (element->prev_)
        element->prev_->next_ = element->next_;
    else
        first_ = element->next_;

    // A null list_ allows the element to be added again and keeps ~Link from calling remove a
    // second time.
    element->list_ = nullptr;
    element->prev_ = nullptr;
    element->next_ = nullptr;
    --count_;
    return true;
}

// Leaves the iterators alone, so removeAll and reset must deal with current_ themselves.
void LinkList::unlinkElements() noexcept {
    Link* element = first_;
    while (element) {
        Link* next = element->next_;
        element->list_ = nullptr;
        element->prev_ = nullptr;
        element->next_ = nullptr;
        element = next;
    }
    first_ = nullptr;
    last_ = nullptr;
    count_ = 0;
}

void LinkList::removeAll() noexcept {
    for (Iterator* it = iterators_; it; it = it->next_)
        it->current_ = nullptr;
    unlinkElements();
}

void LinkList::reset() noexcept {
    unlinkElements();
    Iterator* it = iterators_;
    iterators_ = nullptr;
    while (it) {
        Iterator* next = it->next_;
        // Cut off from the list, an iterator that outlives it does nothing in detach.
        it->list_ = nullptr;
        it->current_ = nullptr;
        it->prev_ = nullptr;
        it->next_ = nullptr;
        it = next;
    }
}

void LinkList::deleteAll(DeleteFunction destroy) {
    // An element's destructor may touch the list (even remove other elements), so take the first
    // element afresh each time.
    while (Link* element = first_) {
        // Unlinking comes before destroy, so first_ advances and ~Link finds no list.
        remove(element);
        destroy(element);
    }
    reset();
}

Link* LinkList::getAt(int32_t index) const noexcept {
    if (index < 0 || index >= count_) return nullptr;
    // Walks from the nearer end. With count 5, index 2 (4 < 5) takes two steps from first_, and
    // index 3 (6 >= 5) one step back from last_. The 64-bit product cannot overflow.
    if (2 * static_cast<int64_t>(index) < count_) {
        Link* element = first_;
        for (int32_t i = 0; i < index; ++i)
            element = element->next_;
        return element;
    }
    Link* element = last_;
    for (int32_t i = count_ - 1; i > index; --i)
        element = element->prev_;
    return element;
}

int32_t LinkList::indexOf(const Link* element) const noexcept {
    if (!element || element->list_ != this) return -1;
    // Answers for the last element without a walk; otherwise the index is the number of
    // predecessors.
    if (element == last_) return count_ - 1;
    int32_t index = 0;
    for (const Link* prev = element->prev_; prev; prev = prev->prev_)
        ++index;
    return index;
}

} // namespace jx
