// A started toolkit whose start registers the built-in widget classes, plus the fixture classes the
// inflation tests register beside them (FixtureWidgetClasses.h).
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"
#include "qz/reflection/tests/FixtureWidgetClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qz::testing {

class ReflectionFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        ToolkitFixture::SetUp();
        registerFixtureClasses();
    }
};

// The same, with a 400 x 300 host widget that resource snippets inflate into.
class HostedReflectionFixture : public ReflectionFixture {
protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        resetHost();
    }
    void TearDown() override {
        host.reset();
        ReflectionFixture::TearDown();
    }
    // A fresh host: the previous one goes with its children.
    void resetHost() {
        host = std::make_unique<QZWidget>();
        host->setRect({0, 0, 400, 300});
    }
    bool inflate(const std::string& text) { return widgetsReader()->inflateData(host.get(), text); }
    // The first widget the snippet makes in a fresh host, null when the snippet does not read.
    QZWidget* inflateFirst(const std::string& text) {
        resetHost();
        return inflate(text) ? host->firstChild() : nullptr;
    }

    std::unique_ptr<QZWidget> host;
};

} // namespace qz::testing
