// qz::ChildSegmentRecording: remembering the children's byte ranges of a retained list and copying the
// unchanged ones into its next recording.
#include "qz/core/ChildSegments.h"

#include "qz/core/PaintProps.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RetainedListTable.h"
#include "qz/css/StyleTable.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawCommands.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace qz {

namespace {

using pmw::Cmd;

std::atomic<uint64_t> copiedChildren{0};

// Commands whose meaning does not depend on where they stand: paths with plain fills and strokes,
// rectangles, rounded clips, state, transforms, alpha and blending. Paints, patterns, images, meshes, data,
// glyphs, groups, masks, custom draws and nested lists refer to what a list keeps of its own, or to lists
// whose validity a copy would not follow.
constexpr bool isPortable(uint32_t type) {
    switch (static_cast<Cmd>(type)) {
    case Cmd::BeginPath:
    case Cmd::MoveTo:
    case Cmd::LineTo:
    case Cmd::BezierTo:
    case Cmd::QuadTo:
    case Cmd::ArcTo:
    case Cmd::Arc:
    case Cmd::Rect:
    case Cmd::RoundedRect:
    case Cmd::RoundedRectVarying:
    case Cmd::Circle:
    case Cmd::Ellipse:
    case Cmd::ClosePath:
    case Cmd::Fill:
    case Cmd::Stroke:
    case Cmd::FillRect:
    case Cmd::StrokeRect:
    case Cmd::PushRoundedClip:
    case Cmd::PopRoundedClip:
    case Cmd::Save:
    case Cmd::Restore:
    case Cmd::ResetScissor:
    case Cmd::SetScissor:
    case Cmd::IntersectScissor:
    case Cmd::MiterLimit:
    case Cmd::ResetTransform:
    case Cmd::Scale:
    case Cmd::Translate:
    case Cmd::Rotate:
    case Cmd::Skew:
    case Cmd::Transform:
    case Cmd::SetAlpha:
    case Cmd::MultiplyAlpha:
    case Cmd::SamplerFlags:
    case Cmd::CompositeOperation:
    case Cmd::BlendFactorPair:
    case Cmd::BlendFactors:
        return true;
    default:
        return false;
    }
}

bool allPortable(const uint8_t* commands, uint32_t begin, uint32_t end) {
    for (uint32_t at = begin; at < end;) {
        pmw::CommandHeader header;
        if (end - at < pmw::kCommandHeaderBytes) return false;
        std::memcpy(&header, commands + at, sizeof(header));
        if (!isPortable(header.type) || header.size > end - at - pmw::kCommandHeaderBytes) return false;
        at += pmw::kCommandHeaderBytes + header.size;
    }
    return true;
}

// What a child's commands may change of the list besides its stream; a copyable child leaves it as it was.
struct ListState {
    uint8_t saveDepth;
    int16_t transformMark;
    uint16_t styleImageSlots;
    uint32_t fonts;
    uint32_t dataUsed;
    int16_t paintCounter;
    int16_t patternCounter;
    int32_t openGroup;
    uint8_t usesMasks;
    friend bool operator==(const ListState&, const ListState&) = default;
};

ListState stateOf(const DrawList& list, const pmw::DrawListRecord& record) {
    return {list.saveDepth,        list.transformMark, list.styleImageSlots,
            list.keptFontCount(),  record.dataUsed,    record.paintCounter,
            record.patternCounter, record.openGroup,   record.usesMasks};
}

// The handed-down state bits that can reach what `child` draws. A childless widget reads them only in its
// style match, which keeps those its style table lists; a widget with children hands them on, so all count.
uint32_t seenStateBits(const QZWidget& child, const PaintProps& props) {
    if (!(props.stateBits & css::WidgetStateBits::ParentBits) || child.firstChild()) return props.stateBits;
    const css::StyleTable* table = child.isStyleCurrent() ? child.styleKey.styleNode : nullptr;
    const uint32_t listed = table ? table->relevantStates : 0;
    return props.stateBits & (~css::WidgetStateBits::ParentBits | listed);
}

// Compared a word at a time, inline: asked once for every child a recording steps over.
bool sameBytes(const PaintProps& a, const PaintProps& b) {
    constexpr size_t kWords = sizeof(PaintProps) / sizeof(uint64_t);
    static_assert(sizeof(PaintProps) % sizeof(uint64_t) == 0);
    uint64_t differs = 0;
    for (size_t i = 0; i < kWords; ++i) {
        uint64_t x, y;
        std::memcpy(&x, reinterpret_cast<const unsigned char*>(&a) + i * sizeof x, sizeof x);
        std::memcpy(&y, reinterpret_cast<const unsigned char*>(&b) + i * sizeof y, sizeof y);
        differs |= x ^ y;
    }
    return differs == 0;
}

} // namespace

ChildSegmentRecording::ChildSegmentRecording(RetainedListTable& table, RetainedListEntry& entry,
                                             const QZWidget& owner, bool refresh)
    : table_(table), entry_(entry), graphics_(table.context()), owner_(owner), outer_(table.recording()) {
    ChildSegmentTable& children = entry_.children;
    children.next.clear();
    const pmw::DrawListRecord* record = graphics_ ? graphics_->list(entry_.list.listHandle) : nullptr;
    // The previous recording is usable only while the list still holds exactly what it recorded, and worth
    // keeping a copy of only when some child's commands may be copied from it. The owner itself may have
    // changed (it entered the hover chain, say): what its children see of it is in their segments' keys.
    if (record && !refresh && entry_.isRecorded() && children.recordedBytes != 0 &&
        record->commandUsed == children.recordedBytes &&
        std::any_of(children.segments.begin(), children.segments.end(),
                    [](const ChildSegment& segment) { return segment.copyable; })) {
        std::vector<uint8_t>& snapshots = table_.snapshots();
        snapshotAt_ = snapshots.size();
        snapshots.insert(snapshots.end(), record->commands, record->commands + record->commandUsed);
        snapshotBytes_ = record->commandUsed;
    }
    table_.setRecording(this);
}

ChildSegmentRecording::~ChildSegmentRecording() {
    flushCopies();
    table_.setRecording(outer_);
    copiedChildren.fetch_add(copied_, std::memory_order_relaxed);
    if (snapshotBytes_ != 0) table_.snapshots().resize(snapshotAt_);
    ChildSegmentTable& children = entry_.children;
    children.segments.swap(children.next);
    children.next.clear();
    children.ownerRect = owner_.getRect();
    children.ownerPadding = owner_.getPaddingRect();
    const pmw::DrawListRecord* record = graphics_ ? graphics_->list(entry_.list.listHandle) : nullptr;
    children.recordedBytes = record ? record->commandUsed : 0;
}

uint64_t ChildSegmentRecording::copiedCount() {
    return copiedChildren.load(std::memory_order_relaxed);
}

const ChildSegment* ChildSegmentRecording::previousOf(const QZWidget* child) {
    const std::vector<ChildSegment>& segments = entry_.children.segments;
    // Children paint in the order of the last recording, unless some were added, removed or culled since.
    for (size_t i = cursor_; i < segments.size(); ++i) {
        if (segments[i].child != child) continue;
        cursor_ = i + 1;
        return &segments[i];
    }
    return nullptr;
}

// The children of one owner mostly share one set of properties: its key part is worked out once. A byte
// copy, so that a byte compare finds the same properties equal.
uint32_t ChildSegmentRecording::keyBaseOf(const PaintProps& props, uint8_t extra) {
    if (!keyed_ || extra != keyedExtra_ || !sameBytes(props, keyedProps_)) {
        std::memcpy(static_cast<void*>(&keyedProps_), &props, sizeof(PaintProps));
        keyedExtra_ = extra;
        keyBase_ = props.cacheKeyBase(extra);
        keyed_ = true;
    }
    return keyBase_;
}

// Asked at the first child, once the owner's paint has placed it: a relatively placed child reads the
// owner's padding rectangle.
bool ChildSegmentRecording::ownerPlacedAsBefore() {
    if (!ownerChecked_) {
        ownerChecked_ = true;
        const ChildSegmentTable& children = entry_.children;
        ownerPlaced_ =
            children.ownerRect == owner_.getRect() && children.ownerPadding == owner_.getPaddingRect();
    }
    return ownerPlaced_;
}

ChildSegmentRecording::CopyRun::CopyRun(ChildSegmentRecording* recording, const QZWidget& owner,
                                        const DrawList* list)
    : recording_(recording && &recording->owner_ == &owner && list == &recording->entry_.list ? recording
                                                                                              : nullptr) {
    if (recording_) recording_->holdingCopies_ = true;
}

ChildSegmentRecording::CopyRun::~CopyRun() {
    if (!recording_) return;
    recording_->flushCopies();
    recording_->holdingCopies_ = false;
}

void ChildSegmentRecording::flushCopies() {
    if (heldCount_ == 0) return;
    const uint8_t* snapshot = table_.snapshots().data() + snapshotAt_;
    if (heldBytes_ != 0 &&
        !graphics_->appendCommandBytes(entry_.list.listHandle, snapshot + heldFrom_, heldBytes_)) {
        // The list could not grow: those children are missing, and their ranges name nothing to copy.
        std::vector<ChildSegment>& next = entry_.children.next;
        for (size_t i = heldFirst_; i < heldFirst_ + heldCount_; ++i)
            next[i].copyable = false;
        copied_ -= heldCount_;
    }
    heldCount_ = 0;
    heldBytes_ = 0;
}

bool ChildSegmentRecording::copyPrevious(const ChildSegment& previous, ChildSegment& segment,
                                         uint32_t listBytes) {
    const uint32_t bytes = previous.end - previous.begin;
    if (!holdingCopies_) {
        const uint8_t* snapshot = table_.snapshots().data() + snapshotAt_;
        if (!graphics_->appendCommandBytes(entry_.list.listHandle, snapshot + previous.begin, bytes))
            return false;
        segment.end = segment.begin + bytes;
        return true;
    }
    if (heldCount_ != 0 && previous.begin != heldFrom_ + heldBytes_) flushCopies();
    if (heldCount_ == 0) {
        heldFrom_ = previous.begin;
        heldFirst_ = entry_.children.next.size() - 1;
    }
    segment.begin = listBytes + heldBytes_;
    segment.end = segment.begin + bytes;
    heldBytes_ += bytes;
    ++heldCount_;
    return true;
}

void ChildSegmentRecording::paintChild(QZWidget& child, bool unchanged, DrawList* list,
                                       const PaintProps& props, const jx::RectT<int32_t>& clip) {
    pmw::DrawListRecord* record = list == &entry_.list && child.getParent() == &owner_ && graphics_
                                      ? graphics_->list(list->listHandle)
                                      : nullptr;
    if (!record) {
        flushCopies();
        child.paint(list, props, clip, nullptr);
        return;
    }
    // Filled in place: the table keeps its capacity, and nothing else adds to it while the child paints.
    std::vector<ChildSegment>& next = entry_.children.next;
    ChildSegment& segment = next.emplace_back();
    segment.child = &child;
    segment.rect = child.getRect();
    segment.key = PaintProps::cacheKeyFrom(keyBaseOf(props, list->transformMark >= 0 ? 1 : 0),
                                           seenStateBits(child, props), clip);
    segment.begin = record->commandUsed;
    const ChildSegment* previous = snapshotBytes_ != 0 ? previousOf(&child) : nullptr;
    // The commands are looked at only when they are first about to be copied: most recordings copy nothing.
    const uint8_t* snapshot = table_.snapshots().data() + snapshotAt_;
    if (unchanged && previous && previous->copyable && previous->key == segment.key &&
        previous->rect == segment.rect && previous->end <= snapshotBytes_ && ownerPlacedAsBefore() &&
        (previous->portable || allPortable(snapshot, previous->begin, previous->end)) &&
        copyPrevious(*previous, segment, record->commandUsed)) {
        ++copied_;
        segment.copyable = true;
        segment.portable = true;
        return;
    }
    flushCopies();
    segment.begin = record->commandUsed;
    const ListState before = stateOf(*list, *record);
    child.paint(list, props, clip, nullptr);
    // The child may have made lists of its own, which can move the records.
    record = graphics_->list(list->listHandle);
    if (!record) {
        next.pop_back();
        return;
    }
    segment.copyable = stateOf(*list, *record) == before;
    segment.end = record->commandUsed;
}

} // namespace qz
