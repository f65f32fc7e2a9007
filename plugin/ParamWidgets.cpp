// The parameter widgets: their "param" key, property lists and registration, and the binding walk.
#include "plugin/ParamWidgets.h"

#include "jx/Hash.h"
#include "plugin/Editor.h"
#include "plugin/ParamBinder.h"
#include "plugin/ParamEnumInfo.h"
#include "plugin/PluginCore.h"
#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/properties/PropertyTable.h"
#include "qz/properties/PropertyVirtualEnum.h"
#include "qz/properties/QZWidgetProperties.h"

namespace qza {

namespace {

// The id a "param" text names: a parameter key; -1 when it names none.
int64_t paramIdOfKey(std::string_view key) {
    return ParamEnumInfo::instance().getValue(key, -1);
}

// A missing node or an empty "param" text leaves the member as it was, so an id set earlier stays.
// A text that names no parameter does overwrite it, with -1, and bindParamWidgets then skips the
// widget.
void readParamKey(qz::InflateContext& context, int64_t& param) {
    if (!context.node) return;
    const jx::ImmutableString key = context.node->getValueStringOrEmpty("param", context.logger);
    if (!key.view().empty()) param = paramIdOfKey(key.view());
}

// The property table hands the widget over as an untyped pointer. It has to be the address of the
// qz::QZWidget base, since the static cast cannot check it; typedCast then tests the class, and a
// widget of another class is left alone.
template <class W>
void setParamMember(void* target, int64_t value, const int64_t*, const qz::PropertyVirtualEnum*) {
    if (W* w = qz::typedCast<W>(static_cast<qz::QZWidget*>(target))) w->param = value;
}

template <class W>
int64_t getParamMember(void* target, const qz::PropertyVirtualEnum*) {
    const W* w = qz::typedCast<W>(static_cast<qz::QZWidget*>(target));
    return w ? w->param : -1;
}

// The class's list (its base's entries, then "param") and the descriptor it adds. Held by value in a
// function-local static, so both go with the library: a plug-in loaded and unloaded by a host again and
// again leaves nothing of them behind.
template <class W>
struct ParamClassProperties {
    qz::PropertyVirtualEnum param{"param", &ParamEnumInfo::instance(), setParamMember<W>, getParamMember<W>,
                                  -1};
    // Declared after the descriptor, so the list is destroyed first and its entry never points to
    // a dead param.
    qz::PropertyList list;

    ParamClassProperties(const qz::PropertyList& base, const char* owner) : list(base) {
        param.setDisplayName("Parameter");
        param.setDescription("The plugin parameter bound to this widget.");
        param.ownerClassName = owner;
        list.add(&param);
    }
};

// The parameter id a widget carries, -1 for none.
int64_t paramIdOf(qz::QZWidget* widget) {
    if (const auto* knob = qz::typedCast<ParamKnob>(widget)) return knob->param;
    if (const auto* box = qz::typedCast<ParamCheckBox>(widget)) return box->param;
    return -1;
}

qz::QZWidget* createParamKnob() {
    return new ParamKnob();
}
qz::QZWidget* createParamCheckBox() {
    return new ParamCheckBox();
}

} // namespace

// Each list starts from its base class's.
qz::PropertyList& ParamKnob::getClassProperties() {
    // Built on the first call, which also makes the knob's own list exist before it is copied. C++
    // makes this first construction happen once, even when threads arrive together.
    static ParamClassProperties<ParamKnob> properties(qz::QZKnob::getClassProperties(), "ParamKnob");
    return properties.list;
}

qz::PropertyList& ParamCheckBox::getClassProperties() {
    static ParamClassProperties<ParamCheckBox> properties(qz::QZCheckBox::getClassProperties(),
                                                          "ParamCheckBox");
    return properties.list;
}

// Answers with the base class's name, not "ParamKnob", so that style rules written for a knob
// apply. getClassNameString has to name the same class, or id and name would disagree. The type id
// stays the widget's own.
qz::QZID ParamKnob::getClassID() const {
    return jx::hashId(QZKnob::staticClassName());
}
jx::ImmutableString ParamKnob::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZKnob::staticClassName());
}

qz::QZID ParamCheckBox::getClassID() const {
    return jx::hashId(QZCheckBox::staticClassName());
}
jx::ImmutableString ParamCheckBox::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(QZCheckBox::staticClassName());
}

void ParamKnob::onInflate(qz::InflateContext& context) {
    // Read before the base class's part, so the id is already in place while the knob inflates.
    readParamKey(context, param);
    QZKnob::onInflate(context);
}

void ParamCheckBox::onInflate(qz::InflateContext& context) {
    readParamKey(context, param);
    QZCheckBox::onInflate(context);
}

// Walks the table in order, so of several equal ids the lowest index wins. The comparison is done
// in 64 bits: an id of 0xFFFFFFFF counts as 4294967295 and does not match the -1 of an unbound
// widget.
int32_t paramIndexOfId(const ParamStore& store, int64_t id) {
    for (uint32_t i = 0; i < store.count(); ++i)
        if (static_cast<int64_t>(store.spec(static_cast<int32_t>(i))->id) == id)
            return static_cast<int32_t>(i);
    return -1;
}

// Goes depth first, handling a child before its own children, and descends into parameter widgets
// too. An id that is not in the table is skipped without ending the walk.
void bindParamWidgets(qz::QZWidget* root, const EditorContext& context) {
    if (!root) return;
    for (qz::QZWidget* child = root->firstChild(); child; child = child->nextInList()) {
        const int64_t id = paramIdOf(child);
        if (id >= 0 && context.core && context.binder) {
            const int32_t index = paramIndexOfId(context.core->store(), id);
            if (index >= 0) context.binder->bind(child, index);
        }
        bindParamWidgets(child, context);
    }
}

void registerParamWidgets() {
    qz::WidgetClassRegistry* registry = qz::widgetClassRegistry();
    // The two names are added together, so finding the first one stands for both.
    if (!registry || registry->find("ParamKnob")) return;
    registry->add("ParamKnob", createParamKnob, ParamKnob::staticTypeID(), qz::WidgetValueKind::Continuous,
                  &ParamKnob::getClassProperties(), 0);
    registry->add("ParamCheckBox", createParamCheckBox, ParamCheckBox::staticTypeID(),
                  qz::WidgetValueKind::Toggle, &ParamCheckBox::getClassProperties(), 0);
}

} // namespace qza
