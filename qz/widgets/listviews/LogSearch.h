// qz::LogSearch: the log view's incremental text search. Matches are found record by record, a budget of
// text per step, so typing into the find bar stays responsive over hundreds of thousands of records; the
// owner continues the scan on every layout pass. UI-context thread only.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class QZLogWidget;

// A place in the log: the record's number in the source's record window and a byte offset in its text.
struct LogMatch {
    int32_t record = 0;
    int32_t offset = 0;
    friend bool operator==(const LogMatch&, const LogMatch&) = default;
    friend auto operator<=>(const LogMatch&, const LogMatch&) = default;
};

class LogSearch {
public:
    // Text examined per scan step; a record is never split, so one longer record is still scanned whole.
    static constexpr int64_t kScanBudget = 0x200000;

    explicit LogSearch(QZLogWidget* owner) : owner(owner) {}

    // A new query or case mode: the scan restarts and, once a match at or after the remembered position
    // is found, the owner scrolls to it.
    void setQuery(std::string_view text, bool caseSensitive);
    // Drops the query and every match.
    void clear();
    // One scan step (each layout pass); true when the find bar should show new figures.
    bool continueScan();
    // Steps the current match; past either end it wraps with `wrap`, else it stays.
    void next(bool wrap);
    void previous(bool wrap);
    // The user's selection starts at `position`: the next match from there becomes current, shown
    // without the current-match highlight.
    void followSelection(LogMatch position);
    // The first match not before `position`; -1 without matches; with `wrap` the end becomes 0.
    int32_t lowerBound(LogMatch position, bool wrap) const;
    // Scans records from `first` below `end` until the budget is spent; the next record to scan.
    int32_t scanRecords(int32_t first, int32_t end);

    const jx::ImmutableString& getQuery() const { return query; }
    const std::vector<LogMatch>& getMatches() const { return matches; }
    int32_t getMatchCount() const { return int32_t(matches.size()); }
    int32_t getCurrent() const { return current; }
    int32_t getNextRecord() const { return nextRecord; }
    int32_t getGeneration() const { return generation; }
    LogMatch getPosition() const { return position; }
    bool isCaseSensitive() const { return caseSensitive; }
    // The current match came from the search (query, next, previous), so it is highlighted as current.
    bool isNavigated() const { return navigated; }
    bool isJumpPending() const { return jumpPending; }

private:
    void scanRecord(int32_t record, std::string_view text);
    void dropMatches();

    jx::ImmutableString query;
    QZLogWidget* owner;
    std::vector<LogMatch> matches;
    LogMatch position;
    int32_t current = -1;
    int32_t nextRecord = 0;
    int32_t generation = 0;
    bool caseSensitive = true;
    bool navigated = true;
    bool jumpPending = false;
    // The query in lower case for case-insensitive scans; its storage is kept between steps.
    std::string lowered;
};

} // namespace qz
