// The parameter key enumeration: key making, the tables and the lookups.
#include "plugin/ParamEnumInfo.h"

#include <atomic>
#include <new>
#include <string>

namespace qza {

namespace {

// ASCII tests written out by hand, so key making does not depend on the C locale; any byte of a
// UTF-8 sequence fails both this test and isUpper and acts as a separator.
bool isLowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

// Only the address is used: getEnumTypeID hands it out, so the shared instance and its clones all
// report the same identity.
const char kEnumIdentity = 0;

// The descriptor whose parameters the keys list; set once (ParamEnumInfo::useDescriptor).
std::atomic<const PluginDescriptor*> gNamedDescriptor{nullptr};

} // namespace

const ParamEnumInfo& ParamEnumInfo::instance() {
    static const ParamEnumInfo info;
    return info;
}

bool ParamEnumInfo::useDescriptor(const PluginDescriptor* descriptor) {
    if (descriptor == nullptr) return false;
    const PluginDescriptor* named = nullptr;
    // On failure the exchange loads the pointer already stored into `named`, so naming the same
    // descriptor again still answers true and a different one answers false.
    return gNamedDescriptor.compare_exchange_strong(named, descriptor, std::memory_order_acq_rel) ||
           named == descriptor;
}

const ParamKeyTable& ParamEnumInfo::table() {
    const PluginDescriptor* named = gNamedDescriptor.load(std::memory_order_acquire);
    // The "none" table is a static apart from the product's, so a key read before naming does not
    // freeze the enumeration: the next call after naming moves on to the product table. Both
    // tables live until exit, so references already handed out stay valid.
    if (named == nullptr) {
        static const ParamKeyTable none = ParamKeyTable::build(nullptr);
        return none;
    }
    // The named descriptor never changes once set, so the first read after naming builds its table.
    static const ParamKeyTable product = ParamKeyTable::build(named);
    return product;
}

// A separator is only remembered here and written when the next letter or digit arrives, so none
// is left at either end: " Sc. Filter (Hz)" becomes "sc-filter-hz". A name without letters or
// digits gives an empty key.
jx::ImmutableString ParamKeyTable::makeKey(std::string_view name) {
    std::string key;
    bool separator = false;
    for (size_t i = 0; i < name.size() && key.size() < kMaxKeyChars; ++i) {
        const char c = name[i];
        if (!isLowerOrDigit(c) && !isUpper(c)) {
            separator = true;
            continue;
        }
        if (separator && !key.empty()) key.push_back('-');
        key.push_back(isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c);
        separator = false;
    }
    return jx::ImmutableString(key.data(), key.size());
}

ParamKeyTable ParamKeyTable::build(const PluginDescriptor* descriptor) {
    ParamKeyTable t;
    // A null descriptor or a null parameter array counts as no parameters, which leaves "none" as
    // the only entry.
    const uint32_t count = descriptor && descriptor->params ? descriptor->paramCount : 0;
    t.names.reserve(count + 1);
    t.values.reserve(count + 1);
    t.listed.reserve(count + 1);
    t.names.emplace_back("none");
    t.values.push_back(-1);
    t.listed.push_back(1);
    for (uint32_t i = 0; i < count; ++i) {
        const ParamSpec& spec = descriptor->params[i];
        const jx::ImmutableString base = makeKey(spec.name ? spec.name : "");
        jx::ImmutableString key = base;
        // Each suffix is put on `base`, not on the last candidate, and starts at 2: three
        // parameters called "Gain" get "gain", "gain-2" and "gain-3". Because entry 0 is already
        // in the table, a parameter called "None" becomes "none-2".
        for (int counter = 1; t.indexOfName(key.view()) >= 0;) {
            const std::string candidate = std::string(base.view()) + "-" + std::to_string(++counter);
            key = jx::ImmutableString(candidate.data(), candidate.size());
        }
        t.names.push_back(key);
        t.values.push_back(spec.id);
        // A hidden parameter keeps its entry, so its key still resolves and parameter i stays at
        // entry i + 1; only its listed flag is 0.
        t.listed.push_back((spec.flags & kParamHidden) ? 0 : 1);
    }
    return t;
}

int32_t ParamKeyTable::indexOfName(std::string_view text) const {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].view() == text) return static_cast<int32_t>(i);
    return -1;
}

int32_t ParamKeyTable::indexOfValue(int64_t value) const {
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return static_cast<int32_t>(i);
    return -1;
}

int64_t ParamEnumInfo::getValueAt(int32_t index) const {
    // Out of range answers 0, which differs from the -1 that "none" carries.
    return index >= 0 && index < getCount() ? table().values[static_cast<size_t>(index)] : 0;
}

jx::ImmutableString ParamEnumInfo::getNameAt(int32_t index) const {
    return index >= 0 && index < getCount() ? table().names[static_cast<size_t>(index)]
                                            : jx::ImmutableString();
}

bool ParamEnumInfo::isListed(int32_t index) const {
    return index >= 0 && index < getCount() && table().listed[static_cast<size_t>(index)] != 0;
}

// The flags are 0 or 1, so their sum is the count; "none" is included.
int32_t ParamEnumInfo::getListedCount() const {
    int32_t n = 0;
    for (const uint8_t bit : table().listed)
        n += bit;
    return n;
}

int64_t ParamEnumInfo::getValue(std::string_view text, int64_t fallback) const {
    const int32_t index = indexOfName(text);
    // The fallback serves unknown text only: "none" is found and gives -1 whatever the fallback.
    return index < 0 ? fallback : table().values[static_cast<size_t>(index)];
}

jx::ImmutableString ParamEnumInfo::getName(int64_t value) const {
    const int32_t index = indexOfValue(value);
    return index < 0 ? jx::ImmutableString() : table().names[static_cast<size_t>(index)];
}

// The separator is ignored because the values are not flags and a text is a single key. An unknown
// value leaves `out` empty.
void ParamEnumInfo::toText(int64_t value, jx::ImmutableString& out, std::string_view) const {
    out = getName(value);
}

jx::ImmutableString ParamEnumInfo::toString(int64_t value, std::string_view) const {
    return getName(value);
}

qz::VirtualEnumInfoI* ParamEnumInfo::cloneInto(void* storage) const {
    // Placement new: the caller provides storage large and aligned enough for a ParamEnumInfo, and
    // no heap memory is taken.
    return new (storage) ParamEnumInfo();
}

const void* ParamEnumInfo::getEnumTypeID() const {
    return &kEnumIdentity;
}

} // namespace qza
