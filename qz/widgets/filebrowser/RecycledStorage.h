// qz::RecycledStorage<T>: the operator new and delete of a closure class the file loader posts over and
// over (a synchronize call per listing batch, a peek job and its answer per folder row), taking its storage
// from a process-wide free list of T-sized slots so that warm posts allocate nothing.
#pragma once

#include <cassert>
#include <cstddef>
#include <mutex>
#include <new>

namespace qz {

// Derive T from it (T final). Slots are never given back to the heap: a closure may drop the last loader
// reference in its destructor, so they cannot live in the loader, and closures may still die while
// statics are torn down.
template <typename T>
class RecycledStorage {
public:
    static void* operator new(size_t size) {
        assert(size == sizeof(T));
        Slots& slots = freeSlots();
        {
            std::lock_guard<std::mutex> lock(slots.mutex);
            if (Slot* slot = slots.head) {
                slots.head = slot->next;
                return slot;
            }
        }
        return ::operator new(size);
    }
    static void operator delete(void* storage) {
        Slots& slots = freeSlots();
        std::lock_guard<std::mutex> lock(slots.mutex);
        slots.head = ::new (storage) Slot{slots.head};
    }

private:
    struct Slot {
        Slot* next;
    };
    // Workers post too, hence the mutex.
    struct Slots {
        std::mutex mutex;
        Slot* head = nullptr;
    };
    static Slots& freeSlots() {
        static Slots* const slots = new Slots;
        return *slots;
    }
};

} // namespace qz
