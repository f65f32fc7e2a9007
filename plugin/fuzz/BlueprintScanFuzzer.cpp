// Fuzzes the blueprint scanner: the whole text through scanSvg, and attribute lookups with a name taken
// from the input's first bytes. The text lives in a buffer of exactly its size so that any read past
// its end is caught.
#include "plugin/SvgPanel.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto copy = std::make_unique<char[]>(size ? size : 1);
    for (size_t i = 0; i < size; ++i)
        copy[i] = static_cast<char>(data[i]);
    const std::string_view text(copy.get(), size);

    std::vector<qza::SvgElement> elements;
    double width = 0.0, height = 0.0;
    if (qza::SvgPanel::scanSvg(text, elements, width, height)) {
        if (!(std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0)) std::abort();
        for (const auto& e : elements)
            if (e.id.size() == 0 || e.role.size() == 0 || !std::isfinite(e.x) || !std::isfinite(e.height))
                std::abort();
    } else if (!elements.empty() || width != 0.0 || height != 0.0) {
        std::abort();
    }

    const size_t nameLength = size ? data[0] % 8 : 0;
    if (size > nameLength) {
        const std::string_view name = text.substr(1, nameLength);
        const std::string_view value = qza::SvgPanel::findAttribute(text, name);
        // The value is a piece of the tag.
        if (!value.empty() &&
            (value.data() < text.data() || value.data() + value.size() > text.data() + size))
            std::abort();
    }
    qza::SvgPanel::readSvgSize(text, width, height);
    qza::SvgPanel::splitOptions(text);
    return 0;
}
