// The class factory: factory and class information from the descriptor, instance creation.
#include "plugin/Vst3Factory.h"

#include "plugin/Vst3Plugin.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace qza {

namespace vst3_factory {

constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr const char* kSdkVersion = "VST 3.7.14";
constexpr const char* kDefaultSubCategories = "Fx";

// Copies at most capacity - 1 bytes of `text` into a field that the caller zeroed, so the field always
// ends with a NUL. A null text leaves the field empty.
template <size_t N>
void copyText(Steinberg::char8 (&field)[N], const char* text) {
    for (size_t i = 0; text != nullptr && text[i] != '\0' && i + 1 < N; ++i)
        field[i] = text[i];
}

} // namespace vst3_factory

Steinberg::FUID Vst3Factory::classIdOf(const PluginDescriptor& d) {
    return Steinberg::FUID::fromWords(d.classId[0], d.classId[1], d.classId[2], d.classId[3]);
}

// PClassInfo and PClassInfo2 begin with the same fields; both answers fill them the same way. Answers
// the descriptor they came from, or null for a request that has no answer.
template <typename Info>
const PluginDescriptor* Vst3Factory::fillClassInfo(Steinberg::int32 index, Info* info) {
    if (index != 0 || info == nullptr) return nullptr;
    const PluginDescriptor* d = descriptor();
    if (d == nullptr) return nullptr;
    std::memset(info, 0, sizeof(*info));
    std::memcpy(info->cid, classIdOf(*d).data, sizeof(info->cid));
    info->cardinality = Steinberg::PClassInfo::kManyInstances;
    vst3_factory::copyText(info->category, vst3_factory::kAudioModuleClass);
    vst3_factory::copyText(info->name, d->name);
    return d;
}

Steinberg::tresult PLUGIN_API Vst3Factory::queryInterface(const Steinberg::TUID iid, void** obj) {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    if (Steinberg::FUnknown::iid.equals(iid) || Steinberg::IPluginFactory::iid.equals(iid) ||
        Steinberg::IPluginFactory2::iid.equals(iid)) {
        *obj = static_cast<Steinberg::IPluginFactory2*>(this);
        addRef();
        return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
}

Steinberg::uint32 PLUGIN_API Vst3Factory::addRef() {
    return refCount_.fetch_add(1, std::memory_order_relaxed) + 1;
}

Steinberg::uint32 PLUGIN_API Vst3Factory::release() {
    return refCount_.fetch_sub(1, std::memory_order_relaxed) - 1;
}

Steinberg::tresult PLUGIN_API Vst3Factory::getFactoryInfo(Steinberg::PFactoryInfo* info) {
    if (info == nullptr) return Steinberg::kInvalidArgument;
    const PluginDescriptor* d = descriptor();
    if (d == nullptr) return Steinberg::kInternalError;
    std::memset(info, 0, sizeof(*info));
    vst3_factory::copyText(info->vendor, d->vendor);
    vst3_factory::copyText(info->url, d->url);
    info->flags = Steinberg::PFactoryInfo::kUnicode;
    return Steinberg::kResultOk;
}

Steinberg::int32 PLUGIN_API Vst3Factory::countClasses() {
    return descriptor() != nullptr ? 1 : 0;
}

Steinberg::tresult PLUGIN_API Vst3Factory::getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) {
    return fillClassInfo(index, info) != nullptr ? Steinberg::kResultOk : Steinberg::kInvalidArgument;
}

Steinberg::tresult PLUGIN_API Vst3Factory::getClassInfo2(Steinberg::int32 index,
                                                         Steinberg::PClassInfo2* info) {
    const PluginDescriptor* d = fillClassInfo(index, info);
    if (d == nullptr) return Steinberg::kInvalidArgument;
    info->classFlags = 0;
    vst3_factory::copyText(info->subCategories, d->subCategories != nullptr
                                                    ? d->subCategories
                                                    : vst3_factory::kDefaultSubCategories);
    vst3_factory::copyText(info->vendor, d->vendor);
    char version[64];
    std::snprintf(version, sizeof(version), "%u.%u.%u", unsigned((d->version >> 16) & 0xFF),
                  unsigned((d->version >> 8) & 0xFF), unsigned(d->version & 0xFF));
    vst3_factory::copyText(info->version, version);
    vst3_factory::copyText(info->sdkVersion, vst3_factory::kSdkVersion);
    return Steinberg::kResultOk;
}

Steinberg::tresult PLUGIN_API Vst3Factory::createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                          void** obj) {
    if (obj == nullptr) return Steinberg::kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr) return Steinberg::kInvalidArgument;
    const PluginDescriptor* d = descriptor();
    if (d == nullptr || !classIdOf(*d).equals(cid)) return Steinberg::kNoInterface;

    auto* plugin = new (std::nothrow) Vst3Plugin(d, processorFactory_);
    if (plugin == nullptr) return Steinberg::kOutOfMemory;
    // The query takes the host's reference; our own goes, so a refused query leaves nothing alive.
    const Steinberg::tresult result = plugin->queryInterface(iid, obj);
    plugin->release();
    return result;
}

} // namespace qza
