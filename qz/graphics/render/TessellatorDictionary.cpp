// Ordered region list of the tessellator's sweep.
#include "qz/graphics/render/TessellatorDictionary.h"

#include "qz/graphics/render/TessellatorMemory.h"
#include "qz/graphics/render/TessellatorPool.h"

namespace pmw {

SweepDictionary* SweepDictionary::create(TessellatorMemory* memory, void* context, RegionOrder precedes) {
    auto* dictionary = static_cast<SweepDictionary*>(memory->allocate(memory->user, sizeof(SweepDictionary)));
    if (!dictionary) return nullptr;
    // The head's null region ends both walks, and linking the head to itself lets an empty list
    // work without a special case: a search then answers the head.
    dictionary->head.region = nullptr;
    dictionary->head.up = &dictionary->head;
    dictionary->head.down = &dictionary->head;
    dictionary->context = context;
    dictionary->precedes = precedes;
    memory->nodesPerBlock = clampItemsPerBlock(memory->nodesPerBlock);
    dictionary->nodePool = BucketPool::create(memory, "Dict", sizeof(DictionaryNode),
                                              static_cast<uint32_t>(memory->nodesPerBlock));
    if (!dictionary->nodePool) {
        memory->release(memory->user, dictionary);
        return nullptr;
    }
    return dictionary;
}

// The start node itself is not compared, so it must not lie below the new region's place; starting
// at the head scans from the highest region down. With 1, 3 and 5 listed, inserting 4 from the
// head passes 5, stops at 3 and links directly below 3's upper neighbour, 5. A region that
// compares equal counts as preceding, so the new one lands above it.
DictionaryNode* SweepDictionary::insertBefore(DictionaryNode* node, SweepRegion* region) {
    do {
        node = node->down;
    } while (node->region && !precedes(context, node->region, region));
    return insertDirectlyBelow(node->up, region);
}

DictionaryNode* SweepDictionary::insertDirectlyBelow(DictionaryNode* node, SweepRegion* region) {
    auto* inserted = static_cast<DictionaryNode*>(nodePool->take());
    if (!inserted) return nullptr;
    inserted->region = region;
    inserted->up = node;
    inserted->down = node->down;
    node->down->up = inserted;
    node->down = inserted;
    return inserted;
}

DictionaryNode* SweepDictionary::search(const SweepRegion* key) {
    DictionaryNode* node = &head;
    do {
        node = node->up;
    } while (node->region && !precedes(context, key, node->region));
    return node;
}

// The ring through the head gives every node two neighbours, so the lowest and highest need no
// test. The region itself is left untouched.
void SweepDictionary::remove(DictionaryNode* node) {
    node->up->down = node->down;
    node->down->up = node->up;
    nodePool->give(node);
}

// The record goes last because it holds the pool pointer.
void SweepDictionary::destroy(TessellatorMemory* memory) {
    nodePool->destroy();
    memory->release(memory->user, this);
}

} // namespace pmw
