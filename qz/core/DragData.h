// qz::DragDataObject: the payload class of drag events (types DragEnter to DragDrop), carrying the
// qz::DragData of the drag in progress that events hand out through getDragData; and qz::DragFileList,
// what a drag of files carries.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/TypedObject.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

// Drop effect bits.
namespace DropEffect {
inline constexpr int32_t None = 0;
inline constexpr int32_t Copy = 0x1;
inline constexpr int32_t Move = 0x2;
inline constexpr int32_t Link = 0x4;
} // namespace DropEffect

// The paths of dragged files.
class DragFileList : public TypedObject {
    QZOBJECT(DragFileList, TypedObject)

public:
    std::vector<jx::ImmutableString> paths;
};

// A drag in progress: what is dragged, where it came from, and which effects the target under the
// pointer allows. Application thread only.
struct DragData {
    // The payload when it is a file list, else null.
    DragFileList* getFileList() const { return typedCast<DragFileList>(payload.get()); }
    // Drop targets state the effects they allow (DropEffect bits) while handling DragEnter or DragOver.
    void setDropEffect(int32_t effects) { allowedEffects = effects; }
    // The allowed effect that the preferred one picks: their common bits when there are any (or nothing is
    // allowed); otherwise move when allowed, else copy.
    int32_t getEffectiveEffect() const {
        const int32_t both = allowedEffects & preferredEffect;
        if (both != 0 || allowedEffects == 0) return both;
        return (allowedEffects & DropEffect::Move) ? DropEffect::Move : DropEffect::Copy;
    }

    std::unique_ptr<TypedObject> payload;
    WidgetSafePtrT<QZWidget> source;
    int32_t allowedEffects = DropEffect::None; // reset before each DragEnter
    int32_t preferredEffect = DropEffect::Move;
    int32_t offsetX = 0; // the drag's top-left corner relative to the pointer
    int32_t offsetY = 0;
    uint8_t external = 0; // a platform drag from outside the process was over the window at the start
    uint8_t checkPosted = 0;
};

class DragDataObject : public TypedObject {
    QZOBJECT(DragDataObject, TypedObject)

public:
    DragData data;
};

} // namespace qz
