// The log search: a budgeted scan that appends matches in record order (so the list stays sorted), binary
// searches for every position query, and the owner told where to scroll and when to repaint.
#include "qz/widgets/listviews/LogSearch.h"

#include "qz/widgets/listviews/QZLogWidget.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz {

namespace {

// ASCII letters only: bytes above 127 compare exactly whatever the locale.
constexpr std::array<uint8_t, 256> makeLowerTable() {
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(i)] = uint8_t(i >= 'A' && i <= 'Z' ? i + 32 : i);
    return table;
}
constexpr std::array<uint8_t, 256> kLower = makeLowerTable();

bool isLowerLetter(uint8_t c) {
    return c >= 'a' && c <= 'z';
}

// Whether the query occurs at `t`: exactly, or with the text's ASCII letters folded (the query is then
// lower case already).
bool occursAt(const uint8_t* t, const uint8_t* q, size_t n, bool fold) {
    if (!fold) return std::memcmp(t, q, n) == 0;
    for (size_t k = 0; k < n; ++k)
        if (kLower[t[k]] != q[k]) return false;
    return true;
}

// The first place at or after `from` where the query occurs in `text`; npos when none. Candidates are
// found 16 at a time by the query's first and last bytes; folding, a lower-case letter h matches the
// bytes c with (c | 0x20) == h, which are exactly h and its upper case.
size_t findQuery(std::string_view text, std::string_view query, size_t from, bool fold) {
    const size_t n = query.size();
    // The length test also keeps last from wrapping below zero, as the sizes are unsigned.
    if (n == 0 || text.size() < n) return std::string_view::npos;
    const auto* t = reinterpret_cast<const uint8_t*>(text.data());
    const auto* q = reinterpret_cast<const uint8_t*>(query.data());
    const size_t last = text.size() - n;
    size_t at = from;
#if defined(__SSE2__)
    const uint8_t head = q[0], tail = q[n - 1];
    const __m128i headWant = _mm_set1_epi8(char(head)), tailWant = _mm_set1_epi8(char(tail));
    // Only letters get the mask: for a query starting with an opening bracket (0x5B), setting 0x20
    // in the text byte would make it 0x7B and lose the match.
    const __m128i headFold = _mm_set1_epi8(fold && isLowerLetter(head) ? 0x20 : 0);
    const __m128i tailFold = _mm_set1_epi8(fold && isLowerLetter(tail) ? 0x20 : 0);
    // All 16 starts must be valid, which also keeps the tail load inside the text: with 40 bytes
    // and n 5, last is 35, so at 16 loads tail bytes 20 to 35, and 32 is left to the loop below.
    for (; at + 15 <= last; at += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at));
        const __m128i end = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + n - 1));
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(first, headFold), headWant),
                                           _mm_cmpeq_epi8(_mm_or_si128(end, tailFold), tailWant));
        // The lowest set bit is the earliest candidate, so the first that occursAt confirms is the
        // first occurrence.
        for (auto bits = uint32_t(_mm_movemask_epi8(hits)); bits; bits &= bits - 1) {
            const size_t candidate = at + size_t(__builtin_ctz(bits));
            if (occursAt(t + candidate, q, n, fold)) return candidate;
        }
    }
#endif
    for (; at <= last; ++at)
        if ((fold ? kLower[t[at]] : t[at]) == q[0] && occursAt(t + at, q, n, fold)) return at;
    return std::string_view::npos;
}

} // namespace

void LogSearch::scanRecord(int32_t record, std::string_view text) {
    // scanRecords fills lowered before its loop, so this must not run without it when case is
    // ignored.
    const std::string_view q = caseSensitive ? query.view() : std::string_view(lowered);
    size_t at = 0;
    while (true) {
        at = findQuery(text, q, at, !caseSensitive);
        if (at == std::string_view::npos) return;
        matches.push_back({record, int32_t(at)});
        at += q.size(); // occurrences never overlap
    }
}

int32_t LogSearch::scanRecords(int32_t first, int32_t end) {
    if (query.empty()) return std::max(first, end); // nothing can match; never walk an empty needle
    if (!caseSensitive) {
        lowered.assign(query.view());
        for (char& c : lowered)
            c = char(kLower[uint8_t(c)]);
    }
    int64_t budget = kScanBudget;
    while (first < end) {
        const std::string_view text = owner->getRecordText(first);
        scanRecord(first, text);
        // Charged after the record is scanned, so even one longer than the budget is finished and
        // a call with records left moves on.
        budget -= int64_t(text.size());
        ++first;
        if (budget <= 0) break;
    }
    return first;
}

// Answers the index of the first match not before `at`, or -1 without matches; past the last match
// it is the size, or 0 with wrap. For matches in records 2, 5 and 9, record 6 gives 2, and record
// 10 gives 3 or 0.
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
        // The same query keeps its matches; only the flag that followSelection cleared comes back.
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
        // Clearing a query has reset current through dropMatches, so the view then goes to
        // position.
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
    // jumpPending stays set on these early returns, so a later continueScan can still make the
    // jump.
    if (!owner->getItemSource().getMemorySink()) return;
    const int32_t n = owner->getRecordCount();
    if (n == 0) return;
    nextRecord = scanRecords(0, n);
    if (nextRecord < n) owner->invalidatePaint(); // the scan goes on in the next layout passes
    if (jumpPending) {
        // The first match at or after position wins. Wrapping to match 0 has to wait for the whole
        // scan: with position in record 500 and only 300 records scanned, a match in record 40 is
        // not taken yet, as one after position may follow.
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

// Ends the search without scrolling, unlike setQuery with an empty text.
void LogSearch::clear() {
    if (query.empty()) return;
    ++generation;
    owner->invalidatePaint();
    dropMatches();
    jumpPending = false;
    query = jx::ImmutableString();
}

// Scans one more slice from nextRecord. Records appended after a finished scan are picked up too,
// as n is then above nextRecord.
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
        // A match found later can take over: with position in record 50 and current wrapped to a
        // match in record 10, a new one in record 70 becomes current.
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
        // At the end without wrap i stays at current, and then only position is updated: no scroll
        // and no new generation.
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
        // Picks the match at position or the nearest one before it: with matches in records 10, 20
        // and 30, record 25 gives 20, 35 gives 30, and 5 goes round to 30.
        int32_t i = std::min(lowerBound(position, false), last);
        if (position < matches[size_t(i)]) i = i == 0 ? last : i - 1;
        current = i;
        position = matches[size_t(i)];
    }
    owner->scrollToMatch(matches[size_t(current)]);
    ++generation;
}

void LogSearch::followSelection(LogMatch at) {
    // Stored even without matches, so that a later query starts from the selection.
    position = at;
    if (matches.empty()) return;
    // A selection after the last match keeps that match instead of wrapping. Once navigated is
    // cleared, further selections that lead to the same match cause no repaint.
    const int32_t i = std::min(lowerBound(at, false), int32_t(matches.size()) - 1);
    if (i == current && !navigated) return;
    ++generation;
    current = i;
    navigated = false;
    owner->repaintActiveSearchBar();
}

} // namespace qz
