// The plug-in layer's parameter widgets: a knob and a check box that name the parameter they edit in
// their "param" property, the walk that binds them to their parameters after an editor is built, and
// their registration by name.
#pragma once

#include "qz/audio/widgets/QZKnob.h"
#include "qz/widgets/QZCheckBox.h"

#include <cstdint>

namespace qz {
class PropertyList;
}

namespace qza {

struct EditorContext;
class ParamStore;

// A knob that edits the parameter with id `param` (-1: none) once bound.
class ParamKnob : public qz::QZKnob {
    QZOBJECT(ParamKnob, QZKnob)

public:
    static qz::PropertyList& getClassProperties();

    qz::PropertyList* getProperties() const override { return &getClassProperties(); }
    // Style sheets match it as a knob.
    qz::QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    // Reads "param" as a parameter key (an unknown key gives -1), then the knob's own keys.
    void onInflate(qz::InflateContext& context) override;

    int64_t param = -1;
};

// A check box that edits the parameter with id `param` (-1: none) as 0 or 1 once bound.
class ParamCheckBox : public qz::QZCheckBox {
    QZOBJECT(ParamCheckBox, QZCheckBox)

public:
    static qz::PropertyList& getClassProperties();

    qz::PropertyList* getProperties() const override { return &getClassProperties(); }
    // Style sheets match it as a check box.
    qz::QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    void onInflate(qz::InflateContext& context) override;

    int64_t param = -1;
};

// Table index of the first parameter with this id, -1 when none has it.
int32_t paramIndexOfId(const ParamStore& store, int64_t id);

// Binds every parameter widget below `root` (not the root itself) whose parameter id is in the core's
// table, through the context's binder (nothing without one). A widget reached twice is bound twice.
void bindParamWidgets(qz::QZWidget* root, const EditorContext& context);

// Registers "ParamKnob" and "ParamCheckBox" once; later calls change nothing. Application thread.
void registerParamWidgets();

} // namespace qza
