// Without DirectManipulation a manipulator holds no system objects: only tests drive it.
#include "qz/platform/TouchPadManipulator.h"

namespace qz::platform {

struct DirectManipulationLink {};

TouchPadManipulator::TouchPadManipulator() = default;
TouchPadManipulator::~TouchPadManipulator() = default;

} // namespace qz::platform
