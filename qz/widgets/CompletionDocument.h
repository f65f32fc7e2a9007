// qz::StyleEditDocument: the completion document over a StyleEdit engine. Offsets are the engine's
// document offsets (block lengths with their line breaks, nothing between blocks). Without an engine every
// query answers 0 or empty text. UI thread only.
#pragma once

#include "qz/widgets/CompletionController.h"

namespace qz {

class StyleEdit;
struct StyleEditBlock;

class StyleEditDocument final : public ICompletionDocument {
public:
    void setEngine(StyleEdit* value) {
        engine = value;
        resetCache();
    }
    StyleEdit* getEngine() const noexcept { return engine; }
    // Forgets the block remembered by getChar; the editor calls it before every edit.
    void resetCache() {
        cachedBlock = nullptr;
        cachedStart = 0;
    }

    int64_t getCaretOffset() override;
    int64_t getLength() override;
    void getText(int64_t start, int64_t end, std::string& out) override;
    uint8_t getChar(int64_t offset) override;
    int64_t replace(int64_t start, int64_t end, std::string_view text) override;
    void getWordRange(int64_t offset, int64_t& start, int64_t& end) override;
    bool isWordChar(uint8_t byte) override;

private:
    StyleEdit* engine = nullptr;
    StyleEditBlock* cachedBlock = nullptr;
    int64_t cachedStart = 0;
};

} // namespace qz
