// qza::buildEditor, which puts a product editor into its parent widget and links it to the plug-in, and
// qza::registerPluginWidgets, the widget classes the plug-in layer adds to the registry.
#pragma once

namespace qz {
class QZWidget;
}

namespace qza {

class Editor;
class ParamBinder;
class PluginCore;

// Application thread. Names the core's descriptor for the parameter keys (ParamEnumInfo), initialises
// the binder for the core, builds the editor, fills the parent's content rectangle with its root
// (following the parent's size on all sides), binds its parameter widgets, hands the core's audio tap to
// its visualizers and focuses the root. Answers the root, null without an editor, a parent or a binder,
// or when the editor builds nothing.
qz::QZWidget* buildEditor(PluginCore* core, ParamBinder* binder, Editor* editor, qz::QZWidget* parent);

// The toolkit's tooltip window for the tooltip manager, the audio widget classes, then the parameter
// widgets; a second call changes nothing.
void registerPluginWidgets();

} // namespace qza
