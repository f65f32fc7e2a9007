// qz::DragDataObject: the payload class of drag events (types DragEnter to DragDrop). It carries the
// drag-data block that the drag-and-drop service fills in; events hand the block out through getDragData.
#pragma once

#include "qz/core/base/TypedObject.h"

namespace qz {

// What is being dragged. The drag-and-drop service gives it its contents.
struct DragData {};

class DragDataObject : public TypedObject {
    QZOBJECT(DragDataObject, TypedObject)

public:
    DragData data;
};

} // namespace qz
