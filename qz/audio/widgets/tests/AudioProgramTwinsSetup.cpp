// The area's tests draw the visualizers with the reference renderer, which runs the programs' CPU twins:
// they are registered before any test starts.
#include "qz/audio/widgets/reference/AudioProgramTwins.h"

namespace {

[[maybe_unused]] const bool kAudioProgramTwinsRegistered = qz::reference::registerAudioProgramTwins();

} // namespace
