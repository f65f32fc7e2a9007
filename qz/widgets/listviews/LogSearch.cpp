// The log search: a budgeted scan that appends matches in record order (so the list stays sorted), binary
// searches for every position query, and the owner told where to scroll and when to repaint.
#include "qz/widgets/listviews/LogSearch.h"

#include "qz/widgets/listviews/LogWidgetParts.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qz {

namespace {

// ASCII letters only: bytes above 127 compare exactly whatever the locale.
constexpr std::array<uint8_t, 256> makeLowerTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return table;
}
constexpr std::array<uint8_t, 256> kLower = makeLowerTable();

// The first place at or after `from` where `lowered` (already lower case) occurs in `text` with its
// ASCII letters folded; npos when none.
size_t findFolded(std::string_view text, std::string_view lowered, size_t from) {
    const size_t n = lowered.size();
    if (n == 0 || text.size() < n) return std::string_view::npos;
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    const auto* q = reinterpret_cast<const uint8_t*>(lowered.data());
    const uint8_t head = q[0];
    const size_t last = text.size() - n;
    for (size_t at = from; at <= last; ++at) {
        if (kLower[t[at]] != head) continue;
        size_t k = 1;
        while (k < n && kLower[t[at + k]] == q[k]) ++k;
        if (k == n) return at;
    }
    return std::string_view::npos;
}

} // namespace

void LogSearch::scanRecord(int32_t record, std::string_view text) {
    const std::string_view q = caseSensitive ? query.view() : std::string_view(lowered);
    size_t at = 0;
    while (true) {
        at = caseSensitive ? text.find(q, at) : findFolded(text, q, at);
        if (at == std::string_view::npos) return;
        matches.push_back({record, int32_t(at)});
        at += q.size(); // occurrences never overlap
    }
}

int32_t LogSearch::scanRecords(int32_t first, int32_t end) {
    if (query.empty()) return std::max(first, end); // nothing can match; never walk an empty needle
    if (!caseSensitive) {
        lowered.assign(query.view());
        for (char& c : lowered) c = char(kLower[uint8_t(c)]);
    }
    int64_t budget = kScanBudget;
    while (first < end) {
        const std::string_view text = owner->getRecordText(first);
        scanRecord(first, text);
        budget -= int64_t(text.size());
        ++first;
        if (budget <= 0) break;
    }
    return first;
}

int32_t LogSearch::lowerBound(LogMatch at, bool wrap) const {
    if (matches.empty()) return -1;
    const auto i = int32_t(std::lower_bound(matches.begin(), matches.end(), at) - matches.begin());
    return wrap && i == int32_t(matches.size()) ? 0 : i;
}

void LogSearch::dropMatches() {
    matches.clear(); // the storage stays for the next query
    current = -1;
    nextRecord = 0;
}

void LogSearch::setQuery(std::string_view text, bool cs) {
    if (text == query.view() && cs == caseSensitive) {
        if (!navigated) {
            navigated = true;
            ++generation;
        }
        return;
    }
    if (text.empty()) {
        caseSensitive = cs;
        if (!query.empty()) {
            ++generation;
            owner->invalidatePaint();
            dropMatches();
            jumpPending = false;
            query = jx::ImmutableString();
        }
        owner->scrollToMatch(current >= 0 ? matches[size_t(current)] : position);
        return;
    }
    ++generation;
    owner->invalidatePaint();
    query = jx::ImmutableString::fromView(text);
    caseSensitive = cs;
    dropMatches();
    navigated = true;
    jumpPending = true;
    if (!owner->getItemSource().getMemorySink()) return;
    const int32_t n = owner->getRecordCount();
    if (n == 0) return;
    nextRecord = scanRecords(0, n);
    if (nextRecord < n) owner->invalidatePaint(); // the scan goes on in the next layout passes
    if (jumpPending) {
        const int32_t i = lowerBound(position, false);
        if (i >= 0 && i < int32_t(matches.size())) {
            current = i;
            jumpPending = false;
            owner->scrollToMatch(matches[size_t(i)]);
        } else if (nextRecord == n) {
            jumpPending = false;
            current = matches.empty() ? -1 : 0;
            owner->scrollToMatch(matches.empty() ? position : matches[0]);
        } else if (matches.empty()) {
            return;
        }
    } else {
        if (matches.empty()) return;
        current = lowerBound(position, true);
    }
    ++generation;
}

void LogSearch::clear() {
    if (query.empty()) return;
    ++generation;
    owner->invalidatePaint();
    dropMatches();
    jumpPending = false;
    query = jx::ImmutableString();
}

bool LogSearch::continueScan() {
    if (query.empty()) return false;
    const int32_t n = owner->getRecordCount();
    if (n < nextRecord) {
        // Records were dropped under the scan: start again from the first.
        matches.clear();
        ++generation;
        nextRecord = 0;
        current = -1;
        if (n == 0) return true;
    }
    if (nextRecord == n) return false;
    const size_t before = matches.size();
    nextRecord = scanRecords(nextRecord, n);
    const bool finished = nextRecord == n;
    if (!finished) owner->invalidatePaint();
    const bool fresh = matches.size() > before;
    if (!jumpPending) {
        if (!fresh) return false;
        const int32_t i = lowerBound(position, true);
        if (i != current) {
            current = i;
            ++generation;
        } else if (before == 0 || matches[before - 1].record < owner->getLastRowOnScreen()) {
            ++generation; // the new matches may be on screen
        }
        return true;
    }
    LogMatch target = position;
    const int32_t i = lowerBound(position, false);
    if (i >= 0 && i < int32_t(matches.size())) {
        current = i;
        jumpPending = false;
        target = matches[size_t(i)];
    } else if (!finished) {
        if (!fresh) return false;
        ++generation;
        return true;
    } else {
        jumpPending = false;
        current = matches.empty() ? -1 : 0;
        if (!matches.empty()) target = matches[0];
    }
    owner->scrollToMatch(target);
    ++generation;
    return fresh || finished;
}

void LogSearch::next(bool wrap) {
    if (matches.empty()) {
        current = -1;
        return;
    }
    navigated = true;
    const int32_t last = int32_t(matches.size()) - 1;
    if (current >= 0) {
        int32_t i = current + 1;
        if (i > last) i = wrap ? 0 : last;
        position = matches[size_t(i)];
        if (i == current) return;
        current = i;
    } else {
        current = lowerBound(position, true);
        position = matches[size_t(current)];
    }
    owner->scrollToMatch(matches[size_t(current)]);
    ++generation;
}

void LogSearch::previous(bool wrap) {
    if (matches.empty()) {
        current = -1;
        return;
    }
    navigated = true;
    const int32_t last = int32_t(matches.size()) - 1;
    if (current >= 0) {
        int32_t i = current - 1;
        if (i < 0) i = wrap ? last : 0;
        position = matches[size_t(i)];
        if (i == current) return;
        current = i;
    } else {
        int32_t i = std::min(lowerBound(position, false), last);
        if (position < matches[size_t(i)]) i = i == 0 ? last : i - 1;
        current = i;
        position = matches[size_t(i)];
    }
    owner->scrollToMatch(matches[size_t(current)]);
    ++generation;
}

void LogSearch::followSelection(LogMatch at) {
    position = at;
    if (matches.empty()) return;
    const int32_t i = std::min(lowerBound(at, false), int32_t(matches.size()) - 1);
    if (i == current && !navigated) return;
    ++generation;
    current = i;
    navigated = false;
    owner->repaintActiveSearchBar();
}

} // namespace qz
