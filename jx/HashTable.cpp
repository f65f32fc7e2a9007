// Chained hash table with 64-bit keys: growth, lookup, removal and the bucket-order iterator.
#include "jx/HashTable.h"

#include <new>

namespace jx {

namespace HashTableDetail {

constexpr uint32_t kFirstBucketCount = 16;
constexpr uint32_t kMaxBucketCount = 0x80000000u;

// The smallest power of two not below 2 * items + 2, at most 2^31. Growing to about twice the items
// (rather than doubling the buckets) is what makes the counts run 16, 64, 256, 1024, ...
uint32_t bucketCountFor(uint32_t items) {
    const uint64_t needed = 2 * static_cast<uint64_t>(items) + 2;
    uint64_t count = 1;
    while (count < needed && count < kMaxBucketCount)
        count <<= 1;
    return static_cast<uint32_t>(count);
}

} // namespace HashTableDetail

HashTable::~HashTable() {
    removeAll(false);
}

void HashTable::deleteContent(void*) noexcept {}

bool HashTable::resize(uint32_t newBucketCount) noexcept {
    Node** newBuckets = new (std::nothrow) Node*[newBucketCount]();
    if (!newBuckets) return false;

    const uint32_t mask = newBucketCount - 1;
    for (uint32_t b = 0; b < bucketCount_; ++b) {
        // Reverse the chain first so that pushing its nodes onto the heads of the new chains keeps their
        // order: a key's newest node stays in front of its older duplicates. Every node of a new bucket
        // comes from the same old bucket (the new mask only adds high bits), so this keeps all chains in
        // reverse order of insertion.
        Node* reversed = nullptr;
        for (Node* node = buckets_[b]; node;) {
            Node* next = node->next;
            node->next = reversed;
            reversed = node;
            node = next;
        }
        for (Node* node = reversed; node;) {
            Node* next = node->next;
            Node*& head = newBuckets[static_cast<uint32_t>(node->key) & mask];
            node->next = head;
            head = node;
            node = next;
        }
    }

    delete[] buckets_;
    buckets_ = newBuckets;
    bucketCount_ = newBucketCount;
    return true;
}

bool HashTable::add(uint64_t key, void* value) noexcept {
    if (itemCount_ == UINT32_MAX) return false;

    // The node is allocated before any growth so that a failure leaves the table exactly as it was.
    Node* node = new (std::nothrow) Node{key, nullptr, value};
    if (!node) return false;

    if (bucketCount_ == 0 || itemCount_ >= bucketCount_) {
        const uint32_t wanted = itemCount_ == 0 ? HashTableDetail::kFirstBucketCount
                                                : HashTableDetail::bucketCountFor(itemCount_);
        if (wanted != bucketCount_ && !resize(wanted)) {
            delete node;
            return false;
        }
    }

    Node*& head = buckets_[bucketOf(key)];
    node->next = head;
    head = node;
    ++itemCount_;
    return true;
}

void* HashTable::get(uint64_t key) const noexcept {
    if (bucketCount_ == 0) return nullptr;
    for (const Node* node = buckets_[bucketOf(key)]; node; node = node->next) {
        if (node->key == key) return node->value;
    }
    return nullptr;
}

void* HashTable::remove(uint64_t key) noexcept {
    if (bucketCount_ == 0) return nullptr;
    for (Node** link = &buckets_[bucketOf(key)]; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->key != key) continue;
        *link = node->next;
        void* value = node->value;
        delete node;
        --itemCount_;
        return value;
    }
    return nullptr;
}

void HashTable::removeAll(bool deleteValues) noexcept {
    // Detach everything first: a value's destructor may look the table up or remove itself, and must then
    // find it empty rather than half freed.
    Node** buckets = buckets_;
    const uint32_t bucketCount = bucketCount_;
    buckets_ = nullptr;
    bucketCount_ = 0;
    itemCount_ = 0;

    for (uint32_t b = 0; b < bucketCount; ++b) {
        for (Node* node = buckets[b]; node;) {
            Node* next = node->next;
            if (deleteValues) deleteContent(node->value);
            delete node;
            node = next;
        }
    }
    delete[] buckets;
}

void* HashTable::Iterator::next() noexcept {
    if (current_ && current_->next) {
        current_ = current_->next;
        return current_->value;
    }
    while (bucket_ < table_->bucketCount_) {
        const Node* head = table_->buckets_[bucket_++];
        if (!head) continue;
        current_ = head;
        return head->value;
    }
    current_ = nullptr;
    return nullptr;
}

} // namespace jx
