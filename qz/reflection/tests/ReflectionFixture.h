// A started toolkit whose start registers the built-in widget classes, plus the fixture classes the
// inflation tests register beside them (FixtureWidgetClasses.h).
#pragma once

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/tests/FixtureWidgetClasses.h"

#include <gtest/gtest.h>

namespace qz::testing {

class ReflectionFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        registerFixtureClasses();
    }
};

} // namespace qz::testing
