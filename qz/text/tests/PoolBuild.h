// Test support: builds a ligature table on a worker of the toolkit's task pool, as a face's ligature job
// does, and hands it back to the calling thread.
#pragma once

#include "qz/base/ThreadPool.h"
#include "qz/text/LigatureBuilder.h"

#include <future>
#include <memory>
#include <vector>

namespace texttest {

// Queues the build; the future holds null when the pool refused the job.
inline std::future<std::unique_ptr<qz::LigatureTable>> startBuildOnPool(std::vector<uint8_t> bytes) {
    auto done = std::make_shared<std::promise<std::unique_ptr<qz::LigatureTable>>>();
    std::future<std::unique_ptr<qz::LigatureTable>> result = done->get_future();
    const bool queued = qz::asyncPool()->enqueue([bytes = std::move(bytes), done]() {
        auto table = std::make_unique<qz::LigatureTable>();
        qz::buildLigatureTable(*table, bytes.data(), bytes.size());
        done->set_value(std::move(table));
    });
    if (!queued) done->set_value(nullptr);
    return result;
}

inline std::unique_ptr<qz::LigatureTable> buildOnPool(std::vector<uint8_t> bytes) {
    return startBuildOnPool(std::move(bytes)).get();
}

// glyphOf for tables built from hand-made bytes: the glyph id is the code point.
inline uint16_t identityGlyph(void*, uint32_t codePoint) {
    return static_cast<uint16_t>(codePoint);
}

} // namespace texttest
