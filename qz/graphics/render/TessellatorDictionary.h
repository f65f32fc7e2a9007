// The sweep's ordered list of the regions that cross the sweep line, lowest first, kept in order by
// a comparison the sweep supplies.
#pragma once

namespace pmw {

struct TessellatorMemory;
struct BucketPool;
struct SweepRegion;

// Whether region a lies at or below region b at the sweep line.
using RegionOrder = int (*)(void* context, const SweepRegion* a, const SweepRegion* b);

struct DictionaryNode {
    SweepRegion* region; // null only for the head
    DictionaryNode* up;
    DictionaryNode* down;
};

struct SweepDictionary {
    DictionaryNode head; // head.up is the lowest region, head.down the highest
    void* context;
    BucketPool* nodePool;
    RegionOrder precedes;

    // Answers null when the record or its node pool cannot be had.
    static SweepDictionary* create(TessellatorMemory* memory, void* context, RegionOrder precedes);
    // Walks down from node to the first region that precedes the new one and inserts the new region
    // directly above it. Answers null when the node pool is exhausted.
    DictionaryNode* insertBefore(DictionaryNode* node, SweepRegion* region);
    // Inserts the region directly below node, without comparing; for a caller that already knows
    // its place. Answers null when the node pool is exhausted.
    DictionaryNode* insertDirectlyBelow(DictionaryNode* node, SweepRegion* region);
    // The lowest node whose region lies at or above key, or the head when there is none.
    DictionaryNode* search(const SweepRegion* key);
    void remove(DictionaryNode* node);
    // Regions still listed are the caller's to dispose of.
    void destroy(TessellatorMemory* memory);
};

} // namespace pmw
