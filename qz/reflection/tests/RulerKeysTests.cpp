// Resource snippets for the ruler: its scale type by name (an unknown name keeps the type) and the side its
// ticks hang from.
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/tests/ReflectionFixture.h"
#include "qz/widgets/QZRuler.h"

#include <gtest/gtest.h>

namespace {

using qz::QZRuler;
using qz::RulerType;

class RulerKeys : public qz::testing::HostedReflectionFixture {};

TEST_F(RulerKeys, TypeAndTickSideFromTheNode) {
    struct Case {
        const char* text;
        RulerType type;
        bool ticksAtBottom;
    };
    const Case cases[] = {
        {"QZRuler\n", RulerType::Time, true},
        {"QZRuler\n\ttype pixels\n", RulerType::Pixels, true},
        {"QZRuler\n\ttype frequency\n\tticks-at-bottom false\n", RulerType::Frequency, false},
        {"QZRuler\n\ttype midinote\n\tticks-at-bottom no\n", RulerType::MidiNote, false},
        {"QZRuler\n\ttype custom\n\tticks-at-bottom yes\n", RulerType::Custom, true},
        {"QZRuler\n\ttype Pixels\n", RulerType::Time, true}, // names match exactly
        {"QZRuler\n\ttype seconds\n\tticks-at-bottom 0\n", RulerType::Time, false},
    };
    qz::registerExtendedWidgetClasses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        resetHost();
        ASSERT_TRUE(inflate(c.text));
        auto* ruler = qz::typedCast<QZRuler>(host->firstChild());
        ASSERT_NE(ruler, nullptr);
        EXPECT_EQ(ruler->getType(), c.type);
        EXPECT_EQ(ruler->getTicksAtBottom(), c.ticksAtBottom);
    }
}

} // namespace
