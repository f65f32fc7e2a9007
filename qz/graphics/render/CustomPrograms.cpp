// The custom program registry.
#include "qz/graphics/render/CustomPrograms.h"

#include <cstring>
#include <map>
#include <mutex>

namespace qz {
namespace {

// The two halves may arrive in either order under one id, so an entry can hold a description, a
// twin or both.
struct Registration {
    CustomShaderDesc desc; // no text: only a twin is registered
    const CustomProgramTwin* twin = nullptr;
};

struct Registry {
    std::mutex mutex;
    std::map<CustomProgram, Registration> programs;
};

// The instance is built on the first call, so a registration made during static initialization
// elsewhere still finds a working registry.
Registry& registry() {
    static Registry instance;
    return instance;
}

// Two nulls count as equal and one null as different; strcmp is reached only with two real
// strings.
bool sameText(const char* a, const char* b) {
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// The lengths are compared first, so the memcmp at the end stays within both texts. The program id
// is left out because both sides come from the same map key.
bool sameDesc(const CustomShaderDesc& a, const CustomShaderDesc& b) {
    return a.sourceLength == b.sourceLength && sameText(a.vertexEntry, b.vertexEntry) &&
           sameText(a.pixelEntry, b.pixelEntry) && a.textureCount == b.textureCount &&
           a.constantBytes == b.constantBytes && a.premultipliedBlend == b.premultipliedBlend &&
           a.blendMode == b.blendMode && a.targetKind == b.targetKind && a.bufferVertex == b.bufferVertex &&
           (a.source == b.source || std::memcmp(a.source, b.source, a.sourceLength) == 0);
}

} // namespace

bool registerCustomProgram(const CustomShaderDesc& desc) {
    if (desc.program == kNoCustomProgram || !desc.source || desc.sourceLength == 0 || !desc.vertexEntry ||
        !desc.pixelEntry)
        return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // This may find an entry that holds only a twin; its source is null, so the description is
    // filled in and the twin stays.
    Registration& entry = r.programs[desc.program];
    // The first description wins: a later one is compared with it and never replaces it.
    if (entry.desc.source) return sameDesc(entry.desc, desc);
    entry.desc = desc;
    return true;
}

CustomShaderDesc registeredCustomProgram(CustomProgram id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.programs.find(id);
    // The copy is made while the lock is held, so the caller needs no lock to read it.
    return found == r.programs.end() ? CustomShaderDesc() : found->second.desc;
}

std::vector<CustomProgram> registeredCustomPrograms() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    std::vector<CustomProgram> ids;
    // The map is ordered by id, which gives the ascending order. Entries that hold only a twin are
    // skipped.
    for (const auto& [id, entry] : r.programs)
        if (entry.desc.source) ids.push_back(id);
    return ids;
}

bool registerCustomProgramTwin(CustomProgram id, const CustomProgramTwin* twin) {
    if (id == kNoCustomProgram || !twin) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    Registration& entry = r.programs[id];
    // Twins are compared by address, so an equal twin at another address is refused.
    if (entry.twin) return entry.twin == twin;
    entry.twin = twin;
    return true;
}

// The pointer is used after the lock is gone; an attached twin is never replaced or removed here,
// so the answer for its id no longer changes.
const CustomProgramTwin* customProgramTwin(CustomProgram id) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const auto found = r.programs.find(id);
    return found == r.programs.end() ? nullptr : found->second.twin;
}

} // namespace qz
