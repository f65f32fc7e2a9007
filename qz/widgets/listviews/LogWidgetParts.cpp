// The memory log sink's item source.
#include "qz/widgets/listviews/LogWidgetParts.h"

#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZTextArea.h"

#include <string>

namespace qz {

namespace {

constexpr uint32_t kLogRowGravityAll =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
constexpr uint32_t kLogColumnFlag = 1;

// The escape that colours a level's rows; null for the plain ones.
const char* logLevelEscape(int32_t level) {
    switch (level) {
    case LogLevel::Trace:
        return "\x1b[90m";
    case LogLevel::Debug:
        return "\x1b[37m";
    case LogLevel::Warning:
        return "\x1b[33m";
    case LogLevel::Error:
        return "\x1b[31;1m";
    default:
        return nullptr;
    }
}

} // namespace

// The slot is bound to its handler once. setMemorySink() only connects and disconnects it, so a
// change of sink needs no new binding.
ItemSourceMemLogSink::ItemSourceMemLogSink() {
    updates.setCallback(this, &ItemSourceMemLogSink::onSinkUpdate);
}

// The window is emptied between beginReset() and endReset(), so a listener that asks for rows once
// the reset ends finds none.
ItemSourceMemLogSink::~ItemSourceMemLogSink() {
    if (!sink) return;
    beginReset();
    updates.disconnect();
    sink = nullptr;
    first = end = 0;
    endReset();
}

// Setting the sink already shown returns early and announces nothing. Otherwise the old sink is
// disconnected before the pointer changes, so its updates are not measured against the new sink's
// records, and the window [first, end) is refilled inside the reset pair.
void ItemSourceMemLogSink::setMemorySink(LogSinkMemory* next) {
    if (next == sink) return;
    beginReset();
    updates.disconnect();
    sink = next;
    first = 0;
    end = sink ? int32_t(sink->count()) : 0;
    if (sink) updates.connect(&sink->updateSignal);
    endReset();
}

// Keeps the window [first, end) in step with the sink and passes each change on in row numbers,
// which are record numbers less `first`.
void ItemSourceMemLogSink::onSinkUpdate(LogSinkMemory::Update kind, int index) {
    switch (kind) {
    case LogSinkMemory::Added: {
        // The new rows come from the difference in counts, not from `index`, so several records
        // can be announced at once: with first 0 and end 10, a count of 13 announces 3 rows at row
        // 10. A later update that finds the count equal to `end` has nothing left to announce.
        const int32_t count = sink ? int32_t(sink->count()) : end;
        if (count == end) return;
        IndexRangeSet ranges;
        ranges.addInsertion(end - first, count - end);
        beginInsertItems(rootIndex(), ranges);
        // `end` moves between the two calls, so rowCount() still gives the old figure during
        // beginInsertItems() and the new one by endInsertItems().
        end = count;
        endInsertItems();
        return;
    }
    case LogSinkMemory::Changed:
        if (index >= first && index < end) notifyItemChanged({nullptr, this, index - first, 0});
        return;
    case LogSinkMemory::Clearing:
        // This reset stays open until Cleared closes it, so the two updates have to come as a pair
        // and in this order. In between the source has no rows.
        beginReset();
        first = end = 0;
        return;
    case LogSinkMemory::Cleared:
        if (sink) end = int32_t(sink->count());
        endReset();
        return;
    }
}

jx::ImmutableString ItemSourceMemLogSink::colorizedText(const LogRecord& record) {
    const char* escape = logLevelEscape(record.level);
    // Without an escape the reset is left out too. An Error record "disk full" becomes
    // "\x1b[31;1mdisk full\x1b[0m".
    if (!escape) return record.message;
    std::string text = escape;
    text += record.message.view();
    text += "\x1b[0m";
    return jx::ImmutableString::fromView(text);
}

bool ItemSourceMemLogSink::isRoot(const ItemIndex& index) const {
    // An invalid index counts as the root, which lets the sibling methods pass {} as the parent to
    // child().
    return !index.isValid() || (index.source == this && isRootIndex(index));
}

bool ItemSourceMemLogSink::isRow(const ItemIndex& index) const {
    // False without a sink, so code that has passed this test can call recordAt() without a null
    // check of its own.
    return sink && index.source == this && index.item == nullptr && index.row >= 0 && index.row < end - first;
}

std::string_view ItemSourceMemLogSink::recordText(int32_t row) const {
    if (!sink || row < 0 || row >= end - first) return {};
    return sink->recordAt(uint64_t(first + row)).message.view();
}

Value ItemSourceMemLogSink::value(const ItemIndex& index, int32_t column) const {
    if (column != 0 || !isRow(index)) return Value();
    return Value(jx::ImmutableString(sink->recordAt(uint64_t(first + index.row)).message));
}

bool ItemSourceMemLogSink::columnInfo(int32_t column, ColumnInfo& out) const {
    // The base's return value is dropped: the answer is true for whatever column is asked about.
    ItemSource::columnInfo(column, out);
    out.flags |= kLogColumnFlag;
    return true;
}

QZWidget* ItemSourceMemLogSink::createItemWidget(const ItemIndex& index, int32_t, QZWidget* existing,
                                                 ItemSourceViewer*, int32_t*) {
    if (!isRow(index)) return nullptr;
    // A text area from an earlier row keeps its set-up and only gets a new format and text below.
    // An existing widget of another type is left untouched, and the caller receives a new area
    // instead.
    auto* area = typedCast<QZTextArea>(existing);
    if (!area) {
        area = new QZTextArea;
        area->setMultiline(true);
        area->setWrap(true);
        area->setSqueezable(true);
        area->setGravity(kLogRowGravityAll);
        area->setUseSelectArea(true);
        area->changeFlags(0, WidgetFlags::Focusable);
    }
    const LogRecord& record = sink->recordAt(uint64_t(first + index.row));
    // Format and text are both set each time, because a recycled area may date from before a
    // setColorize() call, which only stores the flag.
    area->setTextFormat(colorize ? TextFormatType::Ansi : TextFormatType::None);
    area->setText(colorize ? colorizedText(record) : record.message);
    return area;
}

ItemIndex ItemSourceMemLogSink::child(int32_t row, const ItemIndex& parentIndex) const {
    if (!sink || !isRoot(parentIndex) || row < 0 || row >= end - first) return {};
    // The index holds a non-const source pointer, while the navigation methods are const, hence
    // the cast.
    return {nullptr, const_cast<ItemSourceMemLogSink*>(this), row, 0};
}

ItemIndex ItemSourceMemLogSink::nextSibling(const ItemIndex& index) const {
    // Past the last row, child() rejects the number and returns an invalid index, which ends a
    // walk over the siblings.
    return isRow(index) ? child(index.row + 1, {}) : ItemIndex{};
}

ItemIndex ItemSourceMemLogSink::previousSibling(const ItemIndex& index) const {
    return isRow(index) ? child(index.row - 1, {}) : ItemIndex{};
}

ItemIndex ItemSourceMemLogSink::parent(const ItemIndex&) const {
    // The source is flat, so a row's parent is the invalid index, which isRoot() accepts as the
    // root.
    return {};
}

ItemIndex ItemSourceMemLogSink::firstChild(const ItemIndex& parentIndex) const {
    return child(0, parentIndex);
}

ItemIndex ItemSourceMemLogSink::lastChild(const ItemIndex& parentIndex) const {
    // With no records this asks for row -1, which child() turns into an invalid index.
    return child(end - first - 1, parentIndex);
}

int32_t ItemSourceMemLogSink::childCount(const ItemIndex& parentIndex) const {
    return sink && isRoot(parentIndex) ? end - first : 0;
}

bool ItemSourceMemLogSink::hasChildren(const ItemIndex& parentIndex) const {
    return childCount(parentIndex) > 0;
}

} // namespace qz
