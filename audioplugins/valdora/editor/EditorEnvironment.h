// The editor's one switch from the process environment.
#pragma once

namespace valdora {

// Whether VALDORA_SVG_UI is set and starts with '1': the editor is then built from the SVG blueprint.
// Read at every call, so each new window may take the other mode. On Windows the variable is read from
// the process block: a DLL's C runtime may hold an environment copied before the host set it.
bool blueprintModeRequested();

} // namespace valdora
