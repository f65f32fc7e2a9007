// qza::Vst3Factory: the module's class factory (IPluginFactory2), one static object per product. It
// answers every question from the product's descriptor and creates qza::Vst3Plugin objects that run the
// product's processor.
#pragma once

#include "plugin/PluginCore.h"
#include "plugin/PluginDescriptor.h"
#include "plugin/vst3/Vst3Base.h"

#include <atomic>

namespace qza {

// The product's one descriptor, built on first use.
using DescriptorSource = const PluginDescriptor* (*)();

// Threads: any host thread may call any operation; the only mutable state is the atomic count, and the
// descriptor source is safe to call from any thread.
class Vst3Factory final : public Steinberg::IPluginFactory2 {
public:
    // Constant-initialised, so a static factory exists before any code of the library runs.
    constexpr Vst3Factory(DescriptorSource descriptor, ProcessorFactory processors) noexcept
        : descriptorSource_(descriptor), processorFactory_(processors) {}

    // FUnknown. The count starts at 1 and never frees anything: the factory is static.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

    // IPluginFactory. Null result pointers and class indices other than 0 give kInvalidArgument.
    Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
    Steinberg::int32 PLUGIN_API countClasses() override;
    Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
    // A new plug-in object for our class identifier, queried for `iid`: kNoInterface and a null object
    // for another class or an interface the object lacks, kOutOfMemory when it cannot be allocated.
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid,
                                                 void** obj) override;

    // IPluginFactory2.
    Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index,
                                                Steinberg::PClassInfo2* info) override;

    // The 16 bytes of a descriptor's class identifier as hosts compare them.
    static Steinberg::FUID classIdOf(const PluginDescriptor& descriptor);

private:
    const PluginDescriptor* descriptor() const { return descriptorSource_ ? descriptorSource_() : nullptr; }
    template <typename Info>
    const PluginDescriptor* fillClassInfo(Steinberg::int32 index, Info* info);

    DescriptorSource descriptorSource_;
    ProcessorFactory processorFactory_;
    std::atomic<Steinberg::uint32> refCount_{1};
};

} // namespace qza
