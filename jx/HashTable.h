// Chained hash table keyed by 64-bit integers (usually name hashes) with power-of-two bucket counts,
// its typed view jx::HashTableOf<T> and the owning jx::HashTableAutoDeleteOf<T>.
// Not thread-safe: a table belongs to the thread that owns its owner.
#pragma once

#include <cstdint>

namespace jx {

class HashTable {
    struct Node {
        uint64_t key;
        Node* next;
        void* value;
    };

public:
    // Walks every value once, bucket by bucket. The table must not change during the walk: the iterator
    // reads the link of the node it returned last.
    class Iterator {
    public:
        explicit Iterator(const HashTable& table) noexcept : table_(&table) {}
        // The next value, null at the end.
        void* next() noexcept;

    private:
        const HashTable* table_;
        const Node* current_ = nullptr;
        uint32_t bucket_ = 0; // the next bucket to look at once the current chain ends
    };

    HashTable() noexcept = default;
    // Frees nodes and buckets; values are left alone (an owning subclass deletes them first).
    virtual ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // Adds a node even when the key is already present (the newer one is then found first).
    // False when an allocation fails; the table is then unchanged.
    bool add(uint64_t key, void* value) noexcept;
    // The value most recently added under the key, or null.
    void* get(uint64_t key) const noexcept;
    // Unlinks the most recently added node of the key and returns its value (not deleted); null when absent.
    void* remove(uint64_t key) noexcept;
    // Frees every node and the buckets; with `deleteValues` each value goes through deleteContent first.
    void removeAll(bool deleteValues) noexcept;

    uint32_t count() const noexcept { return itemCount_; }
    uint32_t bucketCount() const noexcept { return bucketCount_; }

protected:
    // Disposes of one value for removeAll(true); the base does nothing.
    virtual void deleteContent(void* value) noexcept;

private:
    bool resize(uint32_t newBucketCount) noexcept;
    uint32_t bucketOf(uint64_t key) const noexcept { return static_cast<uint32_t>(key) & (bucketCount_ - 1); }

    Node** buckets_ = nullptr;
    uint32_t bucketCount_ = 0; // 0 or a power of two
    uint32_t itemCount_ = 0;
};

// Typed view: values are T* and not owned.
template <class T>
class HashTableOf : public HashTable {
public:
    class Iterator : public HashTable::Iterator {
    public:
        explicit Iterator(const HashTableOf& table) noexcept : HashTable::Iterator(table) {}
        T* next() noexcept { return static_cast<T*>(HashTable::Iterator::next()); }
    };

    bool add(uint64_t key, T* value) noexcept { return HashTable::add(key, value); }
    T* get(uint64_t key) const noexcept { return static_cast<T*>(HashTable::get(key)); }
    T* remove(uint64_t key) noexcept { return static_cast<T*>(HashTable::remove(key)); }
};

// Owns its values: deletes them on destruction and on removeAll(true). remove() hands a value back to
// the caller without deleting it.
template <class T>
class HashTableAutoDeleteOf : public HashTableOf<T> {
public:
    ~HashTableAutoDeleteOf() override { HashTable::removeAll(true); }

protected:
    void deleteContent(void* value) noexcept override { delete static_cast<T*>(value); }
};

} // namespace jx
