// The class factory against descriptors of our own: texts are bounded and terminated, the version text
// follows the packed version, the class identifier is laid out in COM order, and only our class is made.
#include "plugin/PassThroughProcessor.h"
#include "plugin/Vst3Factory.h"
#include "plugin/vst3/Vst3Controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using namespace Steinberg;

namespace {

// At more than 63 characters this forces the factory to cut it, so the vendor checks can demand
// exactly its first 63 characters and a terminator at index 63.
const char kLongVendor[] =
    "A vendor whose name is much longer than the sixty-three characters a factory holds";

// A product unlike Valdora in every field the factory reads.
const qza::PluginDescriptor* otherProduct() {
    // Static because the descriptor below keeps only a pointer to this array.
    static const qza::ParamSpec params[1] = {{0, "Gain", "dB", -12.0f, 12.0f, 0.0f, 0, 0x1, 0, 0.0f}};
    // Built once, on the first call, and alive until the program ends, so the pointer handed out
    // stays valid for every factory that uses it. Fields the lambda doesn't set keep the defaults
    // of PluginDescriptor.
    static const qza::PluginDescriptor d = [] {
        qza::PluginDescriptor p;
        p.name = "Other";
        p.vendor = kLongVendor;
        p.url = nullptr;
        // One byte for each part of the version: 0x0A, 0x0B and 0x0C must read as "10.11.12".
        p.version = 0x0A0B0C;
        // The sixteen bytes of the four words all differ, so a single byte out of place shows in
        // the identifier check.
        p.classId[0] = 0x01020304;
        p.classId[1] = 0x05060708;
        p.classId[2] = 0x090A0B0C;
        p.classId[3] = 0x0D0E0F10;
        p.subCategories = nullptr;
        p.mainInputChannels = 2;
        p.mainOutputChannels = 2;
        p.paramCount = 1;
        p.params = params;
        p.stateVersion = 1;
        return p;
    }();
    return &d;
}

const qza::PluginDescriptor* noProduct() {
    return nullptr;
}

// The factory is usable in constant initialisation, as the module's static one is.
constinit qza::Vst3Factory gOtherFactory{otherProduct, qza::makePassThroughProcessor};

// Stops at the capacity when there is no terminator, so a text the factory failed to end gives a
// failed comparison and not a read past the array.
std::string field(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

TEST(Vst3Factory, AnswersFromTheDescriptorWithBoundedTexts) {
    PFactoryInfo info;
    // Filled with a non-zero byte first, so terminators and empty texts can only come from the
    // factory.
    std::memset(&info, 0x7F, sizeof(info));
    ASSERT_EQ(gOtherFactory.getFactoryInfo(&info), kResultOk);
    EXPECT_EQ(field(info.vendor, sizeof(info.vendor)), std::string(kLongVendor, 63));
    EXPECT_EQ(info.vendor[63], '\0');
    EXPECT_EQ(field(info.url, sizeof(info.url)), ""); // a null URL reads as empty
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    PClassInfo2 ci;
    std::memset(&ci, 0x7F, sizeof(ci));
    ASSERT_EQ(gOtherFactory.getClassInfo2(0, &ci), kResultOk);
    EXPECT_EQ(field(ci.name, sizeof(ci.name)), "Other");
    EXPECT_EQ(field(ci.version, sizeof(ci.version)), "10.11.12");
    EXPECT_EQ(field(ci.subCategories, sizeof(ci.subCategories)), "Fx"); // none given
    EXPECT_EQ(field(ci.vendor, sizeof(ci.vendor)), std::string(kLongVendor, 63));
    EXPECT_EQ(field(ci.sdkVersion, sizeof(ci.sdkVersion)), "VST 3.7.14");
    // The first word is stored with its bytes reversed, 0x01020304 as 04 03 02 01. The second is
    // two 16-bit halves, each reversed: 0x05060708 gives 06 05 08 07. The last two words keep
    // their written order.
    const unsigned char cid[16] = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07,
                                   0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    EXPECT_EQ(std::memcmp(ci.cid, cid, 16), 0);
}

TEST(Vst3Factory, CreatesOnlyItsOwnClass) {
    const FUID own = qza::Vst3Factory::classIdOf(*otherProduct());
    const FUID valdora = FUID::fromWords(0x55C0C011, 0x7A2B3C4D, 0x5E6F7081, 0x92A3B4C5);
    // Starts non-null, so the null check after the refusal proves that createInstance cleared it.
    void* obj = &gOtherFactory;
    EXPECT_EQ(gOtherFactory.createInstance(valdora.data, Vst::IComponent::iid.data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    ASSERT_EQ(gOtherFactory.createInstance(own.data, Vst::IEditController::iid.data, &obj), kResultOk);
    auto* controller = static_cast<Vst::IEditController*>(obj);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), 1);
    EXPECT_EQ(controller->terminate(), kResultOk);
    // createInstance handed over one reference, so this release must be the last.
    EXPECT_EQ(controller->release(), 0u);
}

TEST(Vst3Factory, WithoutADescriptorOffersNothing) {
    qza::Vst3Factory factory{noProduct, qza::makePassThroughProcessor};
    PFactoryInfo info;
    PClassInfo ci;
    PClassInfo2 ci2;
    EXPECT_EQ(factory.countClasses(), 0);
    EXPECT_EQ(factory.getFactoryInfo(&info), kInternalError);
    EXPECT_EQ(factory.getClassInfo(0, &ci), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfo2(0, &ci2), kInvalidArgument);
    // Non-null again, to show that a factory without a descriptor clears the result too.
    void* obj = &info;
    EXPECT_EQ(factory.createInstance(FUID{}.data, Vst::IComponent::iid.data, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Factory, ReleasingTooOftenFreesNothing) {
    qza::Vst3Factory factory{otherProduct, qza::makePassThroughProcessor};
    // A factory starts with a count of one, hence two after the first addRef.
    EXPECT_EQ(factory.addRef(), 2u);
    EXPECT_EQ(factory.release(), 1u);
    EXPECT_EQ(factory.release(), 0u);
    // One release more than there are references. The factory lives on the stack, so it must not
    // delete itself at zero; the calls that follow show it still answers.
    factory.release();
    EXPECT_EQ(factory.countClasses(), 1);
    void* obj = nullptr;
    ASSERT_EQ(factory.queryInterface(IPluginFactory2::iid.data, &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IPluginFactory2*>(&factory));
}

} // namespace
