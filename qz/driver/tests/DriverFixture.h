// A started toolkit on the headless backend whose process arguments hold "--gui-driver", and helpers
// that play the test program: write a command file, let the driver poll, read what it published.
#pragma once

#include "qz/core/tests/InputFixture.h"
#include "qz/driver/GUIDriver.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class DriverFixture : public InputFixture {
protected:
    void SetUp() override {
        InputFixture::SetUp();
        makeUIContextCurrent(ui);
        setArguments({"app", "--gui-driver"});
    }
    void TearDown() override {
        InputFixture::TearDown();
        toolkit->setCommandLine(0, nullptr);
    }

    void setArguments(std::vector<std::string> arguments) {
        argumentText = std::move(arguments);
        argumentPointers.clear();
        for (std::string& argument : argumentText)
            argumentPointers.push_back(argument.data());
        toolkit->setCommandLine(int32_t(argumentPointers.size()), argumentPointers.data());
    }
    GUIDriver* startDriver() {
        driver = GUIDriver::start();
        return driver;
    }
    // Writes the command file, polls once and answers the reply file's bytes (empty when none), which
    // it then removes.
    std::string run(const std::string& commands) {
        writeWholeFile(driver->commandPath(), commands);
        driver->poll();
        const std::string reply = readWholeFile(driver->replyPath());
        std::remove(driver->replyPath().c_str());
        return reply;
    }
    // One command line; its reply without the line end.
    std::string ask(const std::string& line) {
        std::string reply = run(line + "\n");
        if (!reply.empty() && reply.back() == '\n') reply.pop_back();
        return reply;
    }
    // Inputs wait in the router's queue, so tests read exactly what the driver injected.
    std::vector<InputRecord> takeQueuedInput() {
        std::vector<InputRecord> queued = toolkit->inputQueue;
        toolkit->inputQueue.clear();
        return queued;
    }

    std::vector<std::string> argumentText;
    std::vector<char*> argumentPointers;
    GUIDriver* driver = nullptr;
};

} // namespace qz::testing
