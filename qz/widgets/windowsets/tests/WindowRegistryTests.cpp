// The window registry: its id table against a Python transcription of the probe order, id texts and
// what registration refuses.
#include "qz/widgets/windowsets/WindowRegistry.h"

#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz {
namespace {

// One case: the text to hash, the slot its id must have in the table and the handle that find must
// return. A negative slot marks a text that is looked up but not registered.
struct ProbeLine {
    std::string text;
    int32_t slot;
    uint32_t handle;
};

// A missing file gives an empty list, not an error, so the caller has to check the size. Fields
// end at white space, so a text cannot contain any.
std::vector<ProbeLine> readProbeCases() {
    std::vector<ProbeLine> lines;
    std::ifstream in(QZ_REGISTRY_PROBE_CASES);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ProbeLine p;
        fields >> p.text >> p.slot >> p.handle;
        lines.push_back(p);
    }
    return lines;
}

TEST(WindowRegistry, IdTableMatchesThePythonProbeOrder) {
    const std::vector<ProbeLine> lines = readProbeCases();
    ASSERT_EQ(lines.size(), 80u) << "the Python cases did not run";
    WindowRegistry registry;
    // Registration follows the file's order, because with probing the slot an id gets depends on
    // the ids placed before it. Slots are compared only when all 64 are in.
    for (const ProbeLine& p : lines)
        if (p.slot >= 0) {
            ASSERT_EQ(registry.add(p.text, {}, 0, 0), p.handle) << p.text;
        }
    EXPECT_EQ(registry.getIdCount(), 64);
    EXPECT_EQ(registry.entryCount(), 64);
    // The 16 texts that were not registered are looked up too, so misses are checked in the full
    // table.
    for (const ProbeLine& p : lines) {
        const uint32_t id = jx::hashId(p.text);
        EXPECT_EQ(registry.slotOf(id), p.slot) << p.text;
        EXPECT_EQ(registry.find(id), p.handle) << p.text;
        if (p.slot >= 0) {
            EXPECT_EQ(registry.entry(registry.find(id))->id, id) << p.text;
        }
    }
    EXPECT_EQ(registry.add("one more", {}, 0, 0), WindowRegistry::kNoEntry) << "64 entries at most";
    EXPECT_EQ(registry.getIdCount(), 64);
}

TEST(WindowRegistry, RegistrationRefusesEmptyAndRepeatedTexts) {
    WindowRegistry registry;
    // Handles start at 0, so 0 is a valid handle and only kNoEntry means failure.
    EXPECT_EQ(registry.add("Log", {}, WindowRegistry::HideOnClose, 1), 0);
    EXPECT_EQ(registry.add("Log", {}, 0, 0), WindowRegistry::kNoEntry);
    EXPECT_EQ(registry.add("", {}, 0, 0), WindowRegistry::kNoEntry);
    EXPECT_EQ(registry.getIdCount(), 1);
    EXPECT_EQ(registry.find(0), WindowRegistry::kNoEntry);
    EXPECT_EQ(registry.entry(WindowRegistry::kNoEntry), nullptr);
    EXPECT_EQ(registry.entry(1), nullptr);
    // The refused second registration asked for a limit of 0, and the first entry still has its 1.
    EXPECT_EQ(registry.entry(0)->maxInstances, 1);
}

TEST(WindowRegistry, IdTextsComeFromEntriesThenRememberedTexts) {
    WindowRegistry registry;
    registry.add("Inspector", {}, 0, 0);
    const uint32_t inspector = jx::hashId("Inspector");
    const uint32_t unknown = jx::hashId("Plugin.Scope");
    // For an id without an entry the first remembered text wins, so "Something else" is ignored. A
    // registered entry's text goes before any remembered one, so "Shadow" never appears. An id
    // known to neither gives an empty text.
    registry.rememberIdText("Plugin.Scope", unknown);
    registry.rememberIdText("Something else", unknown);
    registry.rememberIdText("Shadow", inspector);
    struct Case {
        uint32_t id;
        const char* text;
    };
    const Case cases[] = {{inspector, "Inspector"}, {unknown, "Plugin.Scope"}, {12345, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(registry.idText(c.id).view(), c.text) << c.id;
}

} // namespace
} // namespace qz
