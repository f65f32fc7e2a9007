// qz::ChildSegments: the children a caching widget paints straight into its retained list, remembered as
// byte ranges of that list. When the list is recorded again because the owner or one child changed, the
// commands of the children that did not change are copied from the previous recording instead of painted
// again, so one change among many siblings costs about one child's paint, not all of them. A copy is
// exactly the commands the child would record again: it is taken only when the child has no paint mark,
// its rectangle, the paint properties it sees and its clip are as before, the owner's rectangle and padding
// are as before, and its commands refer to nothing kept per list (paints, data, fonts, groups, masks,
// nested lists) and leave the list's state as they found it.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/PaintProps.h"

#include <cstdint>
#include <vector>

namespace pmw {
class Context;
struct DrawListRecord;
} // namespace pmw

namespace qz {

class DrawList;
class QZWidget;
class RetainedListTable;
struct RetainedListEntry;

// One child's commands in the list.
struct ChildSegment {
    const QZWidget* child = nullptr; // compared, never followed
    jx::RectT<int32_t> rect{};       // the child's rectangle when it painted
    uint32_t key = 0;                // the paint properties it sees and its clip (PaintProps::cacheKey)
    uint32_t begin = 0;
    uint32_t end = 0;
    bool copyable = false; // left the list's state as it found it
    bool portable = false; // its commands were found free of what a list keeps of its own
};

// What a retained list remembers of its last recording's children.
struct ChildSegmentTable {
    std::vector<ChildSegment> segments; // in paint order
    std::vector<ChildSegment> next; // filled by the recording under way, then swapped in (both keep capacity)
    jx::RectT<int32_t> ownerRect{}; // the owner's rectangle at that recording
    jx::RectT<int32_t> ownerPadding{}; // and its padding rectangle, which relative insets read
    uint32_t recordedBytes = 0;        // the list's size at the end of that recording; 0 when none is known
};

// One recording of a caching widget's list, from its start to its end; lives on the stack around the
// owner's paint. Recordings nest as caching widgets do; the innermost is the table's current one.
class ChildSegmentRecording {
public:
    // Before the list is cleared. `refresh`: the caller asked for every list to be painted again, so
    // nothing is copied.
    ChildSegmentRecording(RetainedListTable& table, RetainedListEntry& entry, const QZWidget& owner,
                          bool refresh);
    // Keeps the segments of this recording for the next one.
    ~ChildSegmentRecording();
    ChildSegmentRecording(const ChildSegmentRecording&) = delete;
    ChildSegmentRecording& operator=(const ChildSegmentRecording&) = delete;

    // Paints `child` into `list` at `clip`, or copies its commands of the last recording when it may. A
    // child of another widget, or one painted into another list, is painted as usual. `unchanged`: the
    // child has no paint mark, has painted before and runs no transition or animation.
    void paintChild(QZWidget& child, bool unchanged, DrawList* list, const PaintProps& props,
                    const jx::RectT<int32_t>& clip);

    // Appends the copies held back so far; called before anything else writes to the list.
    void flushCopies();

    // Children copied instead of painted since the process started.
    static uint64_t copiedCount();

    // While it lives, around the owner's loop over its children, copies of neighbouring children that were
    // neighbours in the last recording too are appended as one run. Nothing but the children's paints
    // may write to the list in between. Does nothing unless `recording` records `owner` into `list`.
    class CopyRun {
    public:
        CopyRun(ChildSegmentRecording* recording, const QZWidget& owner, const DrawList* list);
        ~CopyRun();
        CopyRun(const CopyRun&) = delete;
        CopyRun& operator=(const CopyRun&) = delete;

    private:
        ChildSegmentRecording* recording_;
    };

private:
    const ChildSegment* previousOf(const QZWidget* child);
    bool ownerPlacedAsBefore();
    uint32_t keyBaseOf(const PaintProps& props, uint8_t extra);
    // Takes a child's commands of the last recording into the list, held back while a run is open.
    bool copyPrevious(const ChildSegment& previous, ChildSegment& segment, uint32_t listBytes);

    RetainedListTable& table_;
    RetainedListEntry& entry_;
    pmw::Context* graphics_;
    const QZWidget& owner_;
    ChildSegmentRecording* outer_;
    size_t snapshotAt_ = 0;      // where the last recording's commands start in the table's snapshot buffer
    uint32_t snapshotBytes_ = 0; // 0: nothing may be copied
    size_t cursor_ = 0;          // the next previous segment to match
    uint64_t copied_ = 0;        // children copied, added to the process-wide count at the end
    bool holdingCopies_ = false; // a copy run is open
    uint32_t heldFrom_ = 0;      // the held-back run: where it starts in the snapshot, its size,
    uint32_t heldBytes_ = 0;
    size_t heldFirst_ = 0; // its first segment in the table's next list and how many follow
    size_t heldCount_ = 0;
    bool ownerChecked_ = false; // the owner's placement was compared with the last recording's
    bool ownerPlaced_ = false;  // and found the same
    bool keyed_ = false;        // keyedProps_ holds the properties keyBase_ was worked out for
    uint8_t keyedExtra_ = 0;
    uint32_t keyBase_ = 0;
    PaintProps keyedProps_{};
};

} // namespace qz
