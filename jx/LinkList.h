// Intrusive doubly linked lists: an element carries its own links (jx::Link) and the list head
// (jx::LinkList) keeps a chain of the iterators walking it, so that elements may be removed during a walk.
// Not thread-safe: a list belongs to the thread that owns its owner.
#pragma once

#include <cstdint>

namespace jx {

class LinkList;

// The three link words of a listable element. They are all null while the element is in no list.
class Link {
public:
    Link() noexcept = default;
    // A copy of an element starts outside every list; assigning elements leaves the links alone.
    Link(const Link&) noexcept {}
    Link& operator=(const Link&) noexcept { return *this; }
    // An element destroyed while still listed unlinks itself, so no list is left pointing at freed memory.
    ~Link();

    LinkList* linkList() const noexcept { return list_; }
    Link* linkPrev() const noexcept { return prev_; }
    Link* linkNext() const noexcept { return next_; }
    bool isLinked() const noexcept { return list_ != nullptr; }

private:
    friend class LinkList;
    LinkList* list_ = nullptr;
    Link* prev_ = nullptr;
    Link* next_ = nullptr;
};

// Base of a listable class T (T derives from LinkOf<T>). A class may derive from several LinkOf bases
// (e.g. LinkOf<Base> and LinkOf<Derived>) to sit in one list per base.
template <class T>
class LinkOf : public Link {
public:
    static T* fromLink(Link* link) noexcept { return static_cast<T*>(static_cast<LinkOf*>(link)); }
    static Link* toLink(T* item) noexcept { return static_cast<LinkOf*>(item); }

    T* nextInList() const noexcept { return fromLink(linkNext()); }
    T* prevInList() const noexcept { return fromLink(linkPrev()); }
};

// Untyped list head. Operations that would corrupt a list (adding an element that is already listed,
// naming an anchor or element of another list) change nothing and answer false.
class LinkList {
public:
    // A walk over the list that stays valid while elements are removed: removing the element the
    // iterator would return next moves it on. Lives on the stack of the walking code.
    class Iterator {
    public:
        // Starts at `start` (usually first for a forward walk, last for a backward one); a start that is
        // not in `list` gives an empty walk.
        Iterator(LinkList& list, Link* start, bool forward = true) noexcept;
        // Starts at the first element (forward) or the last one (backward).
        explicit Iterator(LinkList& list, bool forward = true) noexcept;
        ~Iterator() { detach(); }
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;

        // The element the walk stands on (null at the end), then steps past it.
        Link* getAndStep() noexcept;
        Link* current() const noexcept { return current_; }
        bool isForward() const noexcept { return forward_ != 0; }
        LinkList* list() const noexcept { return list_; }
        // Leaves the list's iterator chain; the walk is over.
        void detach() noexcept;

    private:
        friend class LinkList;
        LinkList* list_;
        Link* current_;
        Iterator* prev_ = nullptr;
        Iterator* next_ = nullptr;
        uint8_t forward_;
    };

    using DeleteFunction = void (*)(Link* element);

    LinkList() noexcept = default;
    // Unlinks every element (without freeing it) and ends every live walk. Inline for the common empty
    // list without walks, which has nothing to undo.
    ~LinkList() {
        if (first_ || iterators_) reset();
    }
    LinkList(const LinkList&) = delete;
    LinkList& operator=(const LinkList&) = delete;

    bool addFirst(Link* element) noexcept;
    // Inline, with linkBetween: building a tree appends every node.
    bool addLast(Link* element) noexcept {
        if (!element || element->list_) return false;
        linkBetween(element, last_, nullptr);
        return true;
    }
    // Links `element` right after / before `existing`, which must be in this list.
    bool addAfter(Link* element, Link* existing) noexcept;
    bool addBefore(Link* element, Link* existing) noexcept;
    // Unlinks an element of this list; walks standing on it move past it. False when it is not in this list.
    bool remove(Link* element) noexcept;
    // Unlinks the first element and answers it; null for an empty list. Inline for a list without walks:
    // tearing a tree down takes every first child in turn.
    Link* removeFirst() noexcept {
        Link* element = first_;
        if (!element) return nullptr;
        if (iterators_) {
            remove(element);
            return element;
        }
        first_ = element->next_;
        if (first_)
            first_->prev_ = nullptr;
        else
            last_ = nullptr;
        element->list_ = nullptr;
        element->next_ = nullptr;
        --count_;
        return element;
    }
    // Unlinks every element (none is freed); live walks end but stay registered.
    void removeAll() noexcept;
    // For an owner that frees every element at once: empties the list without touching its elements,
    // whose links are then stale and must not be used again. Live walks end as with removeAll.
    void forgetAll() noexcept {
        for (Iterator* it = iterators_; it; it = it->next_)
            it->current_ = nullptr;
        first_ = last_ = nullptr;
        count_ = 0;
    }
    // For an owner that frees every element and then the list's memory without its destructor: ends the
    // live walks as the destructor of the emptied list would. Without walks nothing needs undoing.
    void abandon() noexcept {
        if (!iterators_) return;
        forgetAll();
        reset();
    }
    // For a list that owns its elements: removes and destroys them from the first on, then ends every walk.
    void deleteAll(DeleteFunction destroy);

    // The element at a 0-based index, null outside 0..count-1.
    Link* getAt(int32_t index) const noexcept;
    // Position of an element of this list; -1 for one that is not in it.
    int32_t indexOf(const Link* element) const noexcept;

    Link* first() const noexcept { return first_; }
    Link* last() const noexcept { return last_; }
    int32_t count() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

private:
    void linkBetween(Link* element, Link* prev, Link* next) noexcept {
        element->list_ = this;
        element->prev_ = prev;
        element->next_ = next;
        if (prev)
            prev->next_ = element;
        else
            first_ = element;
        if (next)
            next->prev_ = element;
        else
            last_ = element;
        ++count_;
    }
    void unlinkElements() noexcept;
    void reset() noexcept;

    Link* first_ = nullptr;
    Link* last_ = nullptr;
    Iterator* iterators_ = nullptr;
    int32_t count_ = 0;
};

// Typed list head for elements of class T (which derives from LinkOf<T>); casts only.
template <class T>
class LinkListOf : public LinkList {
    using L = LinkOf<T>;

public:
    class Iterator : public LinkList::Iterator {
    public:
        explicit Iterator(LinkListOf& list, bool forward = true) noexcept
            : LinkList::Iterator(list, forward) {}
        Iterator(LinkListOf& list, T* start, bool forward = true) noexcept
            : LinkList::Iterator(list, start ? L::toLink(start) : nullptr, forward) {}
        T* getAndStep() noexcept { return L::fromLink(LinkList::Iterator::getAndStep()); }
        T* current() const noexcept { return L::fromLink(LinkList::Iterator::current()); }
    };

    bool addFirst(T* item) noexcept { return LinkList::addFirst(link(item)); }
    bool addLast(T* item) noexcept { return LinkList::addLast(link(item)); }
    bool addAfter(T* item, T* existing) noexcept { return LinkList::addAfter(link(item), link(existing)); }
    bool addBefore(T* item, T* existing) noexcept { return LinkList::addBefore(link(item), link(existing)); }
    bool remove(T* item) noexcept { return LinkList::remove(link(item)); }
    T* removeFirst() noexcept { return L::fromLink(LinkList::removeFirst()); }
    // Deletes every element through T's (virtual) destructor.
    void deleteAll() {
        LinkList::deleteAll([](Link* element) { delete L::fromLink(element); });
    }

    T* getAt(int32_t index) const noexcept { return L::fromLink(LinkList::getAt(index)); }
    int32_t indexOf(T* item) const noexcept { return LinkList::indexOf(link(item)); }
    T* first() const noexcept { return L::fromLink(LinkList::first()); }
    T* last() const noexcept { return L::fromLink(LinkList::last()); }

private:
    static Link* link(T* item) noexcept { return item ? L::toLink(item) : nullptr; }
};

} // namespace jx
