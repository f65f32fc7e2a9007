// The atlas's skyline packer: nodes {x, y} sorted by x, each the top of the used area from its x to the
// next node's x. A rectangle goes where its top edge stays lowest, the narrower starting node winning
// ties and the leftmost after that.
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qz {

bool TextureAtlas::reserveNodes(uint32_t count) {
    if (count <= nodeCapacity_) return true;
    uint32_t capacity = nodeCapacity_ ? nodeCapacity_ : 1;
    while (capacity < count)
        capacity <<= 1;
    Node* grown = static_cast<Node*>(std::realloc(nodes_, size_t(capacity) * sizeof(Node)));
    if (!grown) return false;
    nodes_ = grown;
    nodeCapacity_ = capacity;
    return true;
}

void TextureAtlas::resetSkyline() {
    nodes_[0] = {0, 0};
    nodeCount_ = 1;
}

bool TextureAtlas::findPosition(uint32_t w, uint32_t h, uint32_t& nodeIndex, uint16_t& x, uint16_t& y) const {
    if (w > width_ || h > height_ || nodeCount_ == 0) return false;
    uint32_t bestY = height_ - h;
    uint32_t bestWidth = 0;
    bool found = false;
    for (uint32_t i = 0; i < nodeCount_; ++i) {
        const uint32_t left = nodes_[i].x;
        if (left + w > width_) break; // nodes are sorted, so no later one fits either
        uint32_t top = 0;
        bool tooHigh = false;
        for (uint32_t j = i; j < nodeCount_ && nodes_[j].x < left + w; ++j) {
            top = std::max<uint32_t>(top, nodes_[j].y);
            if (top > bestY) {
                tooHigh = true;
                break;
            }
        }
        if (tooHigh) continue;
        const uint32_t nodeWidth = (i + 1 < nodeCount_ ? nodes_[i + 1].x : width_) - left;
        if (!found || top < bestY || nodeWidth < bestWidth) {
            found = true;
            bestY = top;
            bestWidth = nodeWidth;
            nodeIndex = i;
            x = uint16_t(left);
            y = uint16_t(top);
        }
    }
    return found;
}

bool TextureAtlas::insertNode(uint32_t i, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    const uint32_t top = y + h;
    const uint32_t right = x + w;
    uint32_t at = i;
    const uint32_t nextX = i + 1 < nodeCount_ ? nodes_[i + 1].x : width_;
    if (i > 0 && top == nodes_[i - 1].y) {
        at = i - 1; // the left neighbour already stands at this height: it just reaches further
    } else if (nodes_[i].x >= x && right >= nextX) {
        nodes_[i] = {uint16_t(x), uint16_t(top)};
    } else if (i + 1 < nodeCount_ && top == nodes_[i].y) {
        nodes_[i].x = uint16_t(x);
    } else {
        if (!reserveNodes(nodeCount_ + 1)) return false;
        std::memmove(nodes_ + i + 1, nodes_ + i, size_t(nodeCount_ - i) * sizeof(Node));
        ++nodeCount_;
        nodes_[i] = {uint16_t(x), uint16_t(top)};
    }
    // Nodes the rectangle covers entirely go; the first one it covers partly now starts at its right edge.
    uint32_t end = at + 1;
    while (end < nodeCount_ && nodes_[end].x < right) {
        const uint32_t nodeEnd = end + 1 < nodeCount_ ? nodes_[end + 1].x : width_;
        if (nodeEnd > right) {
            nodes_[end].x = uint16_t(right);
            break;
        }
        ++end;
    }
    // Followers at the same height merge into the inserted node.
    uint32_t keep = end;
    while (keep < nodeCount_ && nodes_[keep].y == nodes_[at].y)
        ++keep;
    if (keep > at + 1) {
        std::memmove(nodes_ + at + 1, nodes_ + keep, size_t(nodeCount_ - keep) * sizeof(Node));
        nodeCount_ -= keep - (at + 1);
    }
    return true;
}

bool TextureAtlas::placeRect(uint32_t w, uint32_t h, uint16_t& x, uint16_t& y) {
    uint32_t index = 0;
    if (!findPosition(w, h, index, x, y)) return false;
    return insertNode(index, x, y, w, h);
}

} // namespace qz
