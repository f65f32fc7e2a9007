// The note model against its Python transcription: random command scripts on random note lists with
// events, compared after every step, and the two randomisers bit for bit over many seeds.
#include "qz/audio/analysis/NoteGridModel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// strtod also accepts hexadecimal floating-point text, which extracting a double from a stream
// can't be relied on to do. The result stays double here; callers narrow it where the model takes
// a float.
double oracleNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}
// Reads decimal text into 64 bits. A word without digits yields 0, and a value out of range
// saturates instead of failing.
int64_t oracleTicks(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Parses one line of the table: a leading word, which is dropped, twelve integers and then a
// triple of offset, value and lane per event. The initial note list and the expected states both
// pass through here.
Note oracleNote(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    // The positions are the file format: the assignments below pick the fields by index, and the
    // last number is the event count. If the line is too short, the failed reads leave zeros, so
    // the missing fields become 0 and no events are read.
    long long v[12] = {};
    for (long long& x : v)
        in >> x;
    Note n;
    n.start = v[0];
    n.length = v[1];
    n.pitch = static_cast<int16_t>(v[2]);
    n.velocity = static_cast<uint8_t>(v[3]);
    n.percent = static_cast<uint8_t>(v[4]);
    n.spare1 = static_cast<uint8_t>(v[5]);
    n.flags = static_cast<uint8_t>(v[6]);
    n.spare2 = static_cast<uint8_t>(v[7]);
    n.group = static_cast<uint8_t>(v[8]);
    n.id = static_cast<int32_t>(v[9]);
    n.selected = static_cast<uint8_t>(v[10]);
    // Offset and value are taken as words first, so that strtoll and strtod do the conversion and
    // not the stream.
    for (long long i = 0; i < v[11]; ++i) {
        std::string offset, value;
        int lane = 0;
        in >> offset >> value >> lane;
        n.events.push_back(NoteEvent{oracleTicks(offset), static_cast<float>(oracleNumber(value)),
                                     static_cast<uint8_t>(lane)});
    }
    return n;
}

// Makes a note comparable and readable in a failure message, including the fields that the span
// checks of other tests skip. The int{} conversions matter because a stream prints a uint8_t as a
// character. Event values print with the stream's default six significant digits.
std::string noteText(const Note& n) {
    std::ostringstream out;
    out << n.start << ' ' << n.length << ' ' << n.pitch << ' ' << int{n.velocity} << ' ' << int{n.percent}
        << ' ' << int{n.spare1} << ' ' << int{n.flags} << ' ' << int{n.spare2} << ' ' << int{n.group} << ' '
        << n.id << ' ' << int{n.selected} << " [";
    for (const NoteEvent& e : n.events)
        out << ' ' << e.offset << ':' << e.value << ':' << int{e.lane};
    out << " ]";
    return out.str();
}

// Maps a script line, "op" plus command name and arguments, to the method of that name. A command
// added to the scripts needs a branch here; an unknown name records a failure without stopping,
// and the next state record then ends the test.
void runOracleOp(NoteGridModel& m, const std::string& line) {
    std::istringstream in(line);
    std::string word, name;
    in >> word >> name;
    // Arguments stay text until a branch picks them, because the same position can be ticks, a
    // flag or a fraction depending on the command.
    std::vector<std::string> a;
    for (std::string s; in >> s;)
        a.push_back(s);
    // There is no bounds check, so the script line must carry as many arguments as the chosen
    // branch reads.
    auto t = [&](size_t i) { return oracleTicks(a[i]); };
    auto b = [&](size_t i) { return t(i) != 0; };
    // Narrowing happens after the 64-bit parse. Seeds use t directly for the same reason:
    // 4294967295 fits there and then converts to uint32_t unchanged.
    auto i32 = [&](size_t i) { return static_cast<int>(t(i)); };
    if (name == "addNote")
        m.addNote(i32(0), t(1), t(2), static_cast<uint8_t>(t(3)), b(4));
    else if (name == "deleteNote")
        m.deleteNote(i32(0));
    else if (name == "deleteSelected")
        m.deleteSelected();
    else if (name == "clearSelection")
        m.clearSelection();
    else if (name == "selectAll")
        m.selectAll();
    else if (name == "invertSelection")
        m.invertSelection();
    else if (name == "selectNote")
        m.selectNote(i32(0), b(1));
    else if (name == "deselectNote")
        m.deselectNote(i32(0));
    else if (name == "selectRect")
        m.selectRect(i32(0), i32(1), t(2), t(3), b(4));
    else if (name == "selectMuted")
        m.selectMuted();
    else if (name == "selectSamePitch")
        m.selectSamePitch();
    else if (name == "copySelection")
        m.copySelection();
    else if (name == "cutSelection")
        m.cutSelection();
    else if (name == "paste")
        m.paste(t(0));
    else if (name == "undo")
        m.undo();
    else if (name == "redo")
        m.redo();
    else if (name == "beginGesture")
        m.beginGesture();
    else if (name == "endGesture")
        m.endGesture();
    else if (name == "nudgeSelected")
        m.nudgeSelected(t(0));
    else if (name == "resizeSelected")
        m.resizeSelected(t(0), b(1));
    else if (name == "transposeSelected")
        m.transposeSelected(i32(0));
    else if (name == "toggleMuteSelected")
        m.toggleMuteSelected();
    else if (name == "groupSelected")
        m.groupSelected();
    else if (name == "ungroupSelected")
        m.ungroupSelected();
    else if (name == "arpeggiate")
        m.arpeggiate(t(0), b(1));
    else if (name == "strum")
        m.strum(t(0), b(1));
    else if (name == "chop")
        m.chop(t(0));
    else if (name == "splitAt")
        m.splitAt(t(0));
    else if (name == "joinSelected")
        m.joinSelected();
    else if (name == "legato")
        m.legato(t(0));
    else if (name == "glide")
        m.glide(t(0));
    else if (name == "quantize")
        m.quantize(t(0), static_cast<float>(oracleNumber(a[1])));
    else if (name == "reverseSelected")
        m.reverseSelected();
    else if (name == "humanize")
        m.humanize(t(0), static_cast<uint32_t>(t(1)));
    else if (name == "randomizeVelocities")
        m.randomizeVelocities(i32(0), static_cast<uint32_t>(t(1)));
    else if (name == "insertTime")
        m.insertTime(t(0), t(1));
    else if (name == "deleteTime")
        m.deleteTime(t(0), t(1));
    else if (name == "duplicateTime")
        m.duplicateTime(t(0), t(1));
    else if (name == "dragMove")
        m.dragMove(i32(0), t(1));
    else if (name == "dragResize")
        m.dragResize(t(0), b(1));
    else if (name == "dragScale")
        m.dragScale(t(0), oracleNumber(a[1]));
    else if (name == "duplicateInGesture")
        m.duplicateInGesture();
    else
        ADD_FAILURE() << "unknown command " << name;
}

// Walks the table line by line. "case" sets up a model, "op" runs a command on it, "state"
// compares the result and "mix" checks the randomisers on a model of its own. Records must come in
// that order within a case, since the model carries over from line to line.
TEST(NoteGridModelOracle, CommandScriptsMatchTheTranscription) {
    std::ifstream file(QZ_NOTE_MODEL_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    NoteGridModel m;
    std::string op;
    int steps = 0, mixes = 0;
    for (std::string line; std::getline(file, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "case") {
            // A new model also drops the undo and redo stacks, the clipboard and an open gesture
            // left by the previous case.
            m = NoteGridModel{};
            long long count = 0;
            in >> m.nextId >> m.lengthTicks >> count;
            // The count is tested before getline so that no line beyond the notes is consumed; the
            // other way round, the record after the list would be lost. The notes are stored in
            // file order, without a sort.
            for (long long i = 0; i < count && std::getline(file, line); ++i)
                m.notes.push_back(oracleNote(line));
            // Keeps a state that directly follows the case from being traced to the previous
            // case's last command.
            op.clear();
        } else if (kind == "op") {
            // Needs its own copy, because reading the note lines of a state overwrites line before
            // the comparison reports.
            op = line;
            runOracleOp(m, op);
        } else if (kind == "state") {
            SCOPED_TRACE(op);
            long long v[8] = {};
            for (long long& x : v)
                in >> x;
            EXPECT_EQ(m.lengthTicks, v[0]);
            EXPECT_EQ(static_cast<long long>(m.undoStack.size()), v[1]);
            EXPECT_EQ(static_cast<long long>(m.redoStack.size()), v[2]);
            EXPECT_EQ(m.modified, v[3] != 0);
            EXPECT_EQ(m.gestureActive, v[4] != 0);
            EXPECT_EQ(m.nextId, v[5]);
            EXPECT_EQ(static_cast<long long>(m.clipboard.size()), v[6]);
            // Expected notes are parsed and printed by the same functions as the model's own, so
            // the texts can differ only through the notes, not through how the table formats a
            // number.
            std::vector<std::string> expected;
            for (long long i = 0; i < v[7] && std::getline(file, line); ++i)
                expected.push_back(noteText(oracleNote(line)));
            std::vector<std::string> actual;
            for (const Note& n : m.notes)
                actual.push_back(noteText(n));
            EXPECT_EQ(actual, expected);
            // The model carries its state forward, so one wrong note would make later states fail
            // as well. HasFailure also sees failures from earlier records, such as an unknown
            // command.
            if (HasFailure()) return; // the first divergence is the one worth reading
            ++steps;
        } else if (kind == "mix") {
            // In order: seed, pitch, start, velocity, humanize amount, velocity amount, then the
            // expected start and the expected velocity.
            long long v[8] = {};
            for (long long& x : v)
                in >> x;
            NoteGridModel one;
            Note n;
            n.pitch = static_cast<int16_t>(v[1]);
            n.start = v[2];
            n.velocity = static_cast<uint8_t>(v[3]);
            one.notes.push_back(n);
            // Velocity comes first, while the note still has the start from the table; humanize
            // then moves it. Both calls get the same seed, and the expected values are those after
            // both.
            one.randomizeVelocities(static_cast<int>(v[5]), static_cast<uint32_t>(v[0]));
            one.humanize(v[4], static_cast<uint32_t>(v[0]));
            EXPECT_EQ(one.notes[0].start, v[6]) << line;
            EXPECT_EQ(int{one.notes[0].velocity}, v[7]) << line;
            ++mixes;
        }
    }
    // An empty or truncated table would otherwise pass without having compared anything.
    EXPECT_GT(steps, 10000);
    EXPECT_EQ(mixes, 10000);
}

} // namespace
} // namespace qz::testing
