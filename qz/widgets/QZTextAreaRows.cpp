// Splitting, measuring and the lazy wrapping of the text area's lines.
#include "qz/widgets/QZTextAreaRows.h"

#include "qz/text/TextDrawParams.h"
#include "qz/text/TextMeasure.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

constexpr int32_t kTextAreaMeasuredAtOnce = 10;
constexpr int32_t kTextAreaRowsPerBreakCall = 8;
constexpr float kTextAreaLeastMeasuredWidth = 0.001f;
constexpr size_t kTextAreaSplitStep = 64; // bytes one search step looks at
// From this size a copied text is stored past the caches (it does not fit them anyway).
constexpr size_t kTextAreaStreamBytes = size_t(1) << 20;

#if defined(__SSE2__)
// 64 bytes in four vectors, with a bit per byte for the bytes equal to a character.
struct SplitBlock {
    explicit SplitBlock(const char* at) {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    }
    // `stream` needs a 16-byte aligned target.
    void store(char* at, bool stream) const {
        for (int k = 0; k < 4; ++k) {
            __m128i* to = reinterpret_cast<__m128i*>(at + 16 * k);
            if (stream)
                _mm_stream_si128(to, v[k]);
            else
                _mm_storeu_si128(to, v[k]);
        }
    }
    uint64_t bytesEqual(char c) const {
        const __m128i m = _mm_set1_epi8(c);
        uint64_t bits = 0;
        for (int k = 0; k < 4; ++k)
            bits |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v[k], m)))) << (16 * k);
        return bits;
    }
    bool any(char c) const {
        const __m128i m = _mm_set1_epi8(c);
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v[0], m), _mm_cmpeq_epi8(v[1], m)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v[2], m), _mm_cmpeq_epi8(v[3], m)));
        return _mm_movemask_epi8(hits) != 0;
    }
    __m128i v[4];
};
#endif

} // namespace

void RowCountTree::reset(int32_t lineCount) {
    lines_ = std::max(0, lineCount);
    tree_.assign(size_t(lines_) + 1, 0);
    counts_.assign(size_t(lines_), 1);
    for (int32_t i = 1; i <= lines_; ++i)
        tree_[size_t(i)] = i & -i;
    total_ = lines_;
}

void RowCountTree::add(int32_t line, int32_t delta) {
    if (delta == 0) return;
    counts_[size_t(line)] += delta;
    total_ += delta;
    for (int32_t i = line + 1; i <= lines_; i += i & -i)
        tree_[size_t(i)] += delta;
}

int32_t RowCountTree::rowsBefore(int32_t line) const {
    int32_t sum = 0;
    for (int32_t i = std::clamp(line, 0, lines_); i > 0; i -= i & -i)
        sum += tree_[size_t(i)];
    return sum;
}

int32_t RowCountTree::lineOfRow(int32_t row) const {
    if (row < 0) return 0;
    if (row >= total_) return lines_;
    // Descend the tree for the largest prefix of lines whose rows sum to at most `row`.
    int32_t pos = 0, rest = row, step = 1;
    while (step * 2 <= lines_)
        step *= 2;
    for (; step > 0; step /= 2) {
        const int32_t next = pos + step;
        if (next <= lines_ && tree_[size_t(next)] <= rest) {
            pos = next;
            rest -= tree_[size_t(next)];
        }
    }
    return pos;
}

uint32_t textAreaWrapKey(int32_t wrapWidth, float fontPx) {
    const uint32_t size10 = uint32_t(int32_t(std::lround(10.0f * fontPx)));
    return uint32_t(wrapWidth) * 0x08B35B68u - size10 * 0x61C8864Fu;
}

void TextAreaRows::clear() {
    text_ = {};
    lines_.clear();
    cache_.clear();
    tree_.reset(0);
    forgetMeasurements();
    wrapWidth_ = 0;
}

void TextAreaRows::split(std::string_view text, const TextAreaMetrics* metrics) {
    clear();
    text_ = text;
    findLineStarts<false>(text.data(), nullptr, text.size());
    finishSplit(metrics);
}

void TextAreaRows::copyAndSplit(std::string_view source, char* target, const TextAreaMetrics* metrics) {
    clear();
    text_ = std::string_view(target, source.size());
    findLineStarts<true>(source.data(), target, source.size());
    finishSplit(metrics);
}

void TextAreaRows::finishSplit(const TextAreaMetrics* metrics) {
    if (metrics && metrics->params) ensureMeasured(*metrics);
    // The lines were made one row each and clear() emptied the cache: only the tree is left to count them.
    tree_.reset(lineCount());
}

template <bool kCopy>
void TextAreaRows::findLineStarts(const char* data, char* target, size_t n) {
    lines_.push_back({});
    // Opens the line after the break at `at` (CR LF taken as one); answers where that line starts.
    auto lineAfterBreak = [&](size_t at) {
        if (data[at] == '\r' && at + 1 < n && data[at + 1] == '\n') ++at;
        if (at + 1 < n) lines_.push_back({int32_t(at + 1), 0.0f, 1, 0});
        return at + 1;
    };
    size_t resume = 0; // breaks before this were taken (the LF of a CR LF)
    size_t i = 0;
#if defined(__SSE2__)
    // Breaks are found 64 bytes at a time: a byte loop over a long log was most of a jump into it. A copy
    // stores each block as it is searched, so a long text is read once instead of once to copy and once
    // to split; a text larger than a core's caches is stored past them, as only its visible lines are
    // read again soon.
    const bool stream = kCopy && n >= kTextAreaStreamBytes && (reinterpret_cast<uintptr_t>(target) & 15) == 0;
    for (; i + kTextAreaSplitStep <= n; i += kTextAreaSplitStep) {
        const SplitBlock block(data + i);
        if constexpr (kCopy) block.store(target + i, stream);
        const uint64_t lfs = block.bytesEqual('\n');
        if (!block.any('\r') && resume <= i) {
            // LFs alone, none the second byte of a CR LF: each opens the next line.
            for (uint64_t breaks = lfs; breaks != 0; breaks &= breaks - 1) {
                const size_t next = i + size_t(std::countr_zero(breaks)) + 1;
                if (next < n) lines_.push_back({int32_t(next), 0.0f, 1, 0});
            }
            continue;
        }
        for (uint64_t breaks = lfs | block.bytesEqual('\r'); breaks != 0; breaks &= breaks - 1) {
            const size_t at = i + size_t(std::countr_zero(breaks));
            if (at >= resume) resume = lineAfterBreak(at);
        }
    }
    if (stream) _mm_sfence();
#endif
    if constexpr (kCopy) std::memcpy(target + i, data + i, n - i);
    for (i = std::max(i, resume); i < n; ++i)
        if (data[i] == '\n' || data[i] == '\r') i = lineAfterBreak(i) - 1;
}

std::string_view TextAreaRows::span(int32_t i) const {
    const size_t start = size_t(lines_[size_t(i)].start);
    size_t end = size_t(i) + 1 < lines_.size() ? size_t(lines_[size_t(i) + 1].start) : text_.size();
    if (end > start && text_[end - 1] == '\n') --end;
    if (end > start && text_[end - 1] == '\r') --end;
    return text_.substr(start, end - start);
}

void TextAreaRows::forgetMeasurements() {
    for (TextAreaLine& l : lines_)
        l.width = 0.0f;
    measured_ = 0;
    widest_ = 0.0f;
    widestWeight_ = -1.0f;
    widestGlyphs_ = 0;
}

void TextAreaRows::noteMeasured(int32_t i, float width, int32_t glyphs) {
    lines_[size_t(i)].width = width;
    ++measured_;
    widest_ = std::max(widest_, width);
    const float weight = 0.25f * float(glyphs) + 12.0f * width;
    if (weight > widestWeight_) {
        widestWeight_ = weight;
        widestGlyphs_ = glyphs;
    }
}

bool TextAreaRows::measureLine(const TextAreaMetrics& m, int32_t i) {
    if (lines_[size_t(i)].width != 0.0f || !m.params) return false;
    int32_t glyphs = 0;
    const float width = measureTextDesignUnits(*m.params, span(i), &glyphs);
    noteMeasured(i, std::max(width, kTextAreaLeastMeasuredWidth), glyphs);
    return true;
}

void TextAreaRows::ensureMeasured(const TextAreaMetrics& m) {
    if (measured_ > 0) return;
    const int32_t last = std::min(lineCount(), kTextAreaMeasuredAtOnce);
    for (int32_t i = 0; i < last; ++i)
        measureLine(m, i);
}

bool TextAreaRows::measureRange(const TextAreaMetrics& m, int32_t first, int32_t last) {
    const float widest = widest_;
    const int32_t glyphs = widestGlyphs_;
    first = std::max(first, 0);
    last = std::min(last, lineCount() - 1);
    for (int32_t i = first; i <= last; ++i)
        measureLine(m, i);
    return widest != widest_ || glyphs != widestGlyphs_;
}

int32_t TextAreaRows::textWidth(float scale) const {
    return int32_t(std::ceil(scale * widest_ + 0.25f * float(widestGlyphs_)));
}

void TextAreaRows::resetRows() {
    tree_.reset(lineCount());
    for (TextAreaLine& l : lines_)
        l.rows = 1, l.wrapKey = 0;
    cache_.clear();
    wrapWidth_ = 0;
}

int32_t TextAreaRows::cacheFirstRow() const {
    return cache_.empty() ? -1 : tree_.rowsBefore(cache_.front().line);
}

const TextAreaRow* TextAreaRows::cachedRow(int32_t row) const {
    const int32_t first = cacheFirstRow();
    if (first < 0 || row < first || row - first >= int32_t(cache_.size())) return nullptr;
    return &cache_[size_t(row - first)];
}

int32_t TextAreaRows::wrapLine(const TextAreaMetrics& m, int32_t i, int32_t wrapWidth, uint32_t key,
                               std::vector<TextAreaRow>& out) {
    measureLine(m, i);
    TextAreaLine& line = lines_[size_t(i)];
    const std::string_view text = span(i);
    const float len = float(text.size());
    const float w = line.width;
    const size_t first = out.size();
    if (std::ceil(0.5f * len + m.scale * w) + 2.0f < float(wrapWidth)) {
        out.push_back({line.start, int32_t(text.size()), i, int32_t(std::ceil(0.25f * len + m.scale * w))});
    } else {
        // Rows of the old cache at this key, found by line (the cache is in line order).
        auto it = std::lower_bound(cache_.begin(), cache_.end(), i,
                                   [](const TextAreaRow& r, int32_t l) { return r.line < l; });
        if (line.wrapKey == key && it != cache_.end() && it->line == i) {
            for (; it != cache_.end() && it->line == i; ++it)
                out.push_back(*it);
        } else {
            TextRow found[kTextAreaRowsPerBreakCall];
            std::string_view rest = text;
            const char* end = text.data() + text.size();
            while (!rest.empty()) {
                const int32_t n =
                    breakTextLines(*m.params, rest, float(wrapWidth), found, kTextAreaRowsPerBreakCall);
                if (n <= 0) break;
                for (int32_t k = 0; k < n; ++k) {
                    const char* next =
                        found[k].next && found[k].next > found[k].start ? std::min(found[k].next, end) : end;
                    out.push_back({int32_t(found[k].start - text_.data()), int32_t(next - found[k].start), i,
                                   int32_t(std::lround(found[k].width))});
                }
                const char* next = found[n - 1].next;
                if (!next || next <= rest.data() || next >= end) break;
                rest = std::string_view(next, size_t(end - next));
            }
            if (out.size() == first) out.push_back({line.start, int32_t(text.size()), i, 0});
            // The last row reaches the span's end so that every offset of the line lies in a row.
            TextAreaRow& last = out.back();
            last.length = int32_t(end - (text_.data() + last.start));
        }
    }
    const int32_t count = int32_t(out.size() - first);
    line.wrapKey = key;
    line.rows = count;
    tree_.setCount(i, count);
    return count;
}

void TextAreaRows::layoutRowWindow(const TextAreaMetrics& m, int32_t wrapWidth, int32_t top, int32_t bottom) {
    if (lines_.empty() || !m.params) return;
    wrapWidth = std::max(1, wrapWidth);
    if (wrapWidth == wrapWidth_ && !cache_.empty()) {
        const int32_t first = cacheFirstRow();
        const int32_t lo = std::max(top, 0), hi = std::min(bottom, tree_.total() - 1);
        if (lo >= first && hi < first + int32_t(cache_.size())) return;
    }
    const uint32_t key = textAreaWrapKey(wrapWidth, m.fontPx);
    const int32_t count = lineCount();
    const int32_t firstLine = tree_.lineOfRow(top - 2);
    const int32_t need = bottom + 2 - tree_.rowsBefore(firstLine);
    forward_.clear();
    backward_.clear();
    int32_t produced = 0;
    for (int32_t i = firstLine; i < count && produced < need; ++i)
        produced += wrapLine(m, i, wrapWidth, key, forward_);
    int32_t missing = need - produced;
    for (int32_t i = std::min(firstLine, count) - 1; i >= 0 && missing > 0; --i)
        missing -= wrapLine(m, i, wrapWidth, key, backward_);
    // Backward rows were appended line by line from the bottom up: put the lines back in order.
    next_.clear();
    size_t end = backward_.size();
    while (end > 0) {
        size_t begin = end - 1;
        while (begin > 0 && backward_[begin - 1].line == backward_[end - 1].line)
            --begin;
        next_.insert(next_.end(), backward_.begin() + std::ptrdiff_t(begin),
                     backward_.begin() + std::ptrdiff_t(end));
        end = begin;
    }
    next_.insert(next_.end(), forward_.begin(), forward_.end());
    cache_.swap(next_);
    wrapWidth_ = wrapWidth;
}

int32_t TextAreaRows::rowOfOffset(const TextAreaMetrics* m, int32_t wrapWidth, int32_t offset) {
    if (lines_.empty()) return -1;
    offset = std::clamp(offset, 0, int32_t(text_.size()));
    auto it = std::upper_bound(lines_.begin(), lines_.end(), offset,
                               [](int32_t o, const TextAreaLine& l) { return o < l.start; });
    const int32_t line = int32_t(it - lines_.begin()) - 1;
    if (wrapWidth <= 0) return line;
    if (!m || !m->params) return -1;
    spot_.clear();
    wrapLine(*m, line, std::max(1, wrapWidth), textAreaWrapKey(std::max(1, wrapWidth), m->fontPx), spot_);
    int32_t index = 0;
    for (size_t k = 1; k < spot_.size(); ++k)
        if (spot_[k].start <= offset) index = int32_t(k);
    return tree_.rowsBefore(line) + index;
}

} // namespace qz
