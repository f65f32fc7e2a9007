// qz::PlotLayer: a drawing layer of a waveform plot root. The root paints every enabled layer in list
// order, paintBackground before its data and paintOverlay after it, inside its clip. Application thread.
#pragma once

#include "jx/Geometry.h"
#include "jx/LinkList.h"
#include "qz/base/TypedObject.h"

namespace qz {

class DrawList;
class QZWidget;

class PlotLayer : public TypedObject, public jx::LinkOf<PlotLayer> {
    QZOBJECT(PlotLayer, TypedObject)

public:
    // No effect when unchanged; else repaints the owner, when there is one.
    void setEnabled(bool on);

    // The owner re-read its CSS colours; reaches every layer, enabled or not.
    virtual void onStyleChanged() {}
    // rect: the owner's padding rect.
    virtual void paintBackground(DrawList& list, const jx::RectT<int>& rect) { (void)list, (void)rect; }
    virtual void paintOverlay(DrawList& list, const jx::RectT<int>& rect) { (void)list, (void)rect; }

    QZWidget* owner = nullptr; // set by the root that holds the layer; null before
    bool enabled = true;
};

} // namespace qz
