// The Valdora processor factory: every plug-in instance runs the compressor DSP.
#include "audioplugins/valdora/ValdoraFactory.h"

#include "audioplugins/valdora/ValdoraDSP.h"

#include <new>

namespace valdora {

std::unique_ptr<qza::Processor> createProcessor() {
    return std::unique_ptr<qza::Processor>(new (std::nothrow) ValdoraDSP());
}

} // namespace valdora
