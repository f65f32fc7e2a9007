// Seeded editing scripts of 10 000 steps replayed on the engine and compared, after every step, with an
// independent transcription of the text model, the horizontal keys, Enter, Tab, Backspace, Delete,
// Ctrl+D, the clipboard and the undo stacks (make_style_edit_oracle.py, standard-library Python).
#include "StyleEditFixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qz::testing {
namespace {

// The script fields are read with >>, which cannot yield an empty token, so "-" stands for the
// empty string. Every other field is taken two digits at a time: "0d0a" becomes CR LF. An odd last
// digit is left out, and a pair that does not start like a number makes std::stoi throw.
std::string styleEditOracleUnhex(const std::string& hex) {
    std::string out;
    if (hex == "-") return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The script alternates commands and expected results: run() applies a step line to the engine,
// and state() prints the engine in the format of the state line that is compared with it.
class StyleEditOracle : public StyleEditFixture {
protected:
    // The result has to equal the script's state line character for character. The text goes in as
    // a 64-bit FNV-1a hash, which keeps the line short however long the text grows.
    std::string state() const {
        uint64_t h = 0xcbf29ce484222325ull;
        auto mix = [&h](uint8_t c) { h = (h ^ c) * 0x100000001b3ull; };
        for (StyleEdit::Block* b = edit->firstBlock(); b; b = b->nextInList()) {
            for (char c : b->view())
                mix(uint8_t(c));
            // A byte that valid UTF-8 does not contain closes each block, so the lines "ab", "c"
            // and "a", "bc" hash differently although their characters are the same.
            mix(0xff);
        }
        std::string sel = "-";
        if (edit->hasSelection()) {
            const StyleEdit::Position s = edit->getSelectionStart(), e = edit->getSelectionStop();
            sel = std::to_string(s.block->index) + ":" + std::to_string(s.offset) + "-" +
                  std::to_string(e.block->index) + ":" + std::to_string(e.offset);
        }
        // Sixteen hex digits and the terminating NUL. The zero padding matters, since a hash with
        // leading zeros is compared as text.
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
        // The order is hash, block count, caret line, caret offset in its line, selection, undo
        // depth, redo depth. A change here needs the same change in the script generator.
        return "state " + std::string(hash) + " " + std::to_string(edit->getBlockCount()) + " " +
               std::to_string(caretIndex()) + " " + std::to_string(edit->getCaret().offset) + " " + sel +
               " " + std::to_string(edit->getUndoStack().size()) + " " +
               std::to_string(edit->getRedoStack().size());
    }

    // Runs one step line of the script.
    void run(std::istringstream& step) {
        // The caller has already taken the word "step" off the stream, so the next word is the
        // operation and its operands follow.
        std::string op;
        step >> op;
        if (op == "type") {
            int32_t cp = 0;
            step >> cp;
            edit->insertChar(cp, 0);
        } else if (op == "key") {
            int32_t key = 0;
            uint32_t mods = 0;
            step >> key >> mods;
            edit->handleKey(key, mods, 0);
        } else if (op == "dup") {
            edit->handleKey(68, StyleEdit::Modifiers::Ctrl, 'd');
        } else if (op == "select") {
            int32_t a = 0, b = 0;
            step >> a >> b;
            edit->selectRange(a, b);
        } else if (op == "paste") {
            std::string hex;
            step >> hex;
            // A paste step brings its own clipboard bytes, so its result does not depend on what
            // an earlier cut left there.
            clipboard = styleEditOracleUnhex(hex);
            edit->paste();
        } else if (op == "cut") {
            edit->cut();
        } else if (op == "undo" || op == "redo") {
            int n = 0;
            step >> n;
            // n may be larger than the stack, because undo and redo on an empty stack change
            // nothing.
            for (int i = 0; i < n; ++i)
                op == "undo" ? edit->undo() : edit->redo();
        } else if (op == "undoall") {
            while (!edit->getUndoStack().empty())
                edit->undo();
        } else if (op == "redoall") {
            while (!edit->getRedoStack().empty())
                edit->redo();
        } else {
            // FAIL returns from run() alone; the reading loop goes on with the next line.
            FAIL() << "unknown step " << op;
        }
    }
};

TEST_F(StyleEditOracle, SeededScriptsMatchTheTranscriptionAfterEveryStep) {
    std::ifstream in(QZ_STYLE_EDIT_ORACLE);
    ASSERT_TRUE(in) << "the oracle scripts were not generated";
    std::string line, lastStep;
    int scripts = 0, steps = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "script") {
            int seed = 0, multiline = 0, crlf = 0;
            std::string initial;
            f >> seed >> multiline >> crlf >> initial;
            // Each script gets a new engine, so no text, caret or history carries over from the
            // one before.
            edit = std::make_unique<StyleEdit>();
            edit->setListener(&recorder);
            edit->setFont(description);
            edit->setViewSize(300, 200);
            edit->setMultiline(multiline != 0);
            edit->setText(jx::ImmutableString::fromView(styleEditOracleUnhex(initial)));
            // A mismatch before the first step then names the seed instead of the last step of the
            // previous script.
            lastStep = "script " + std::to_string(seed);
            ++scripts;
        } else if (tag == "step") {
            lastStep = line;
            run(f);
            ++steps;
        } else if (tag == "state") {
            // The first difference ends the test, since every later state builds on this one.
            ASSERT_EQ(state(), line) << "after " << lastStep << " (step " << steps << ")\n" << text();
        } else if (tag == "end") {
            std::string first, last;
            f >> first >> last;
            // The last two steps undid everything and redid everything again.
            EXPECT_EQ(text(), styleEditOracleUnhex(last));
            // Going back to the script's first text checks that the history is complete, not just
            // that its last entries work.
            while (!edit->getUndoStack().empty())
                edit->undo();
            EXPECT_EQ(text(), styleEditOracleUnhex(first));
        }
    }
    // The counts catch a script file that was cut short, which would otherwise pass with fewer
    // comparisons.
    EXPECT_EQ(scripts, 5);
    EXPECT_GT(steps, 50000);
}

} // namespace
} // namespace qz::testing
