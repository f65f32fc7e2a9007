// The attach walk: every widget with the audio-visualizer interface below the root receives the source,
// depth first, and the answer counts them.
#include "plugin/AttachAudioSource.h"

#include "plugin/VisualizerAudioSource.h"
#include "qz/audio/widgets/IAudioVisualizer.h"
#include "qz/audio/widgets/QZScaleContainer.h"
#include "qz/core/tests/ToolkitFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A widget that displays audio and remembers what it was given, in the order the walk reached it.
class RecordingVisualizer : public qz::QZWidget, public qz::IAudioVisualizer {
    QZOBJECT(RecordingVisualizer, qz::QZWidget)
    QZOBJECT_INTERFACE(qz::IAudioVisualizer)

public:
    explicit RecordingVisualizer(std::vector<RecordingVisualizer*>* order) : order(order) {}
    void setAudioSource(qz::VisualizerAudioSource* s) override {
        source = s;
        ++calls;
        order->push_back(this);
    }
    qz::VisualizerAudioSource* source = nullptr;
    int calls = 0;
    std::vector<RecordingVisualizer*>* order;
};

class SilentAttachSource : public qz::VisualizerAudioSource {
public:
    double sampleRate() const override { return 48000.0; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return 0; }
    void read(int32_t, float* destination, uint64_t, uint32_t count) const override {
        for (uint32_t i = 0; i < count; ++i)
            destination[i] = 0.0f;
    }
};

void addAttachChild(qz::QZWidget* parent, qz::QZWidget* child) {
    parent->insertChildRelative(child, qz::ChildRelation::Before, nullptr, 0);
}

using AttachAudioSourceTest = qz::testing::ToolkitFixture;

TEST_F(AttachAudioSourceTest, EveryVisualizerBelowTheRootGetsTheSourceOnce) {
    std::vector<RecordingVisualizer*> order;
    auto root = std::make_unique<qz::QZWidget>();
    auto* panel = new qz::QZScaleContainer;
    addAttachChild(root.get(), panel);
    auto* first = new RecordingVisualizer(&order);
    auto* second = new RecordingVisualizer(&order);
    addAttachChild(panel, first);
    addAttachChild(panel, new qz::QZWidget);
    addAttachChild(panel, second);
    auto* outside = new RecordingVisualizer(&order);
    addAttachChild(root.get(), outside);

    SilentAttachSource source;
    EXPECT_EQ(qza::attachAudioSource(root.get(), &source), 3);
    for (RecordingVisualizer* v : {first, second, outside}) {
        EXPECT_EQ(v->source, &source);
        EXPECT_EQ(v->calls, 1);
    }
    EXPECT_EQ(order, (std::vector<RecordingVisualizer*>{first, second, outside})); // depth first, child order

    // Without a source the same widgets are detached.
    EXPECT_EQ(qza::attachAudioSource(root.get(), nullptr), 3);
    EXPECT_EQ(first->source, nullptr);

    // A subtree is walked alone: the root itself counts when it is a visualizer.
    EXPECT_EQ(qza::attachAudioSource(outside, &source), 1);
}

TEST_F(AttachAudioSourceTest, NoVisualizerOrNoRootAnswersZero) {
    auto root = std::make_unique<qz::QZWidget>();
    auto* panel = new qz::QZScaleContainer;
    addAttachChild(root.get(), panel);
    addAttachChild(panel, new qz::QZWidget);
    SilentAttachSource source;
    EXPECT_EQ(qza::attachAudioSource(root.get(), &source), 0);
    EXPECT_EQ(qza::attachAudioSource(nullptr, &source), 0);
    EXPECT_EQ(qza::attachAudioSource(nullptr, nullptr), 0);
}

} // namespace
