// pmw::PathBuilder: turns path commands (moves, lines, curves, arcs, shapes) into flat polylines, one
// point array and a list of sub-paths, flattening curves as they are added with a tolerance in device
// pixels. The context owns one, resets it at every begin-path and hands its points to the stroker.
#pragma once

#include "qz/graphics/render/AllocatorI.h"

#include <cstdint>

namespace pmw {

class PathBuilder {
public:
    struct SubPath {
        uint32_t first = 0; // index of the first point
        uint32_t count = 0;
        uint8_t closed = 0;
    };

    // Null when the allocator cannot provide the record.
    static PathBuilder* create(AllocatorI* allocator);
    // Frees points, sub-paths and the builder. Null is allowed.
    static void destroy(PathBuilder* builder);

    // Empties the path and stores the scale and tolerance that set how finely curves are divided.
    void reset(float scale, float tolerance);

    // Every operation works on the current sub-path. Without one, lineTo and the curves start a sub-path
    // at their first point and close does nothing. Non-finite coordinates or radii add nothing. When
    // memory runs out the path keeps what it had before the call.
    void moveTo(float x, float y);
    void lineTo(float x, float y);
    // Appends n pairs; a first point within 0.00001 (squared) of the last one is dropped.
    void addPoints(const float* points, uint32_t n);
    void bezierTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
    void quadTo(float cx, float cy, float x, float y);
    void arcTo(float x1, float y1, float x2, float y2, float radius);
    // Angles in radians; y grows downwards, so growing angles turn clockwise on screen.
    void arc(float cx, float cy, float r, float a0, float a1, bool clockwise);
    void rect(float x, float y, float w, float h);
    void roundedRect(float x, float y, float w, float h, float r);
    void roundedRectVarying(float x, float y, float w, float h, float topLeft, float topRight,
                            float bottomRight, float bottomLeft);
    void circle(float cx, float cy, float r) { ellipse(cx, cy, r, r); }
    void ellipse(float cx, float cy, float rx, float ry);
    void close();

    uint32_t subPathCount() const { return subPathCount_; }
    uint32_t pointCount() const { return pointCount_; }
    const float* points() const { return points_; }
    const SubPath* subPaths() const { return subPaths_; }

    // Most segments one quarter turn of an arc is divided into, whatever the radius.
    static constexpr uint32_t kMaxQuarterSegments = 1024;

private:
    PathBuilder() = default;

    float segmentAngle(float radius) const;
    uint32_t quarterSegments(float radius) const;
    bool reservePoints(uint64_t extra);
    bool startSubPath();
    void appendPoint(float x, float y);
    bool hasCurrentPoint() const { return current_ >= 0 && subPaths_[current_].count > 0; }
    void lastPoint(float& x, float& y) const;
    void roundedShape(float x, float y, float w, float h, float topLeft, float topRight, float bottomRight,
                      float bottomLeft, bool topLeftLast);
    void corner(float cx, float cy, float r, float startAngle, uint32_t steps, float step);

    AllocatorI* allocator_ = nullptr;
    float* points_ = nullptr; // pairs, 16-byte aligned
    SubPath* subPaths_ = nullptr;
    int32_t current_ = -1; // index of the current sub-path
    uint32_t pointCount_ = 0;
    uint32_t pointCapacity_ = 0;
    uint32_t subPathCount_ = 0;
    uint32_t subPathCapacity_ = 0;
    float scale_ = 1.0f;
    float tolerance_ = 0.25f;
    float minDistanceSquared_ = 0.0f;
};

} // namespace pmw
