// The Valdora product's processor factory, handed to the plug-in core at initialisation.
#pragma once

#include "plugin/Processor.h"

#include <memory>

namespace valdora {

// A new processor for one plug-in instance; null when it cannot be made.
std::unique_ptr<qza::Processor> createProcessor();

} // namespace valdora
