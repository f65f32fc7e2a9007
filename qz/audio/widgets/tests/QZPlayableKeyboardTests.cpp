// The playable keyboard: the key under every pixel against the layout transcribed in Python, scripted mouse
// and touch input on the headless backend with the notes the owner hears, and the painted keys.
#include "qz/audio/widgets/QZPlayableKeyboard.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/widgets/tests/ControlsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// ---- The key under a point.

class KeyboardKeys : public PaintedTreeFixture {};

// The case file is read line by line. A "keyboard" line builds a new widget from a padding rect, a
// white key count and a lowest note, and the "row" lines after it are checked against that widget.
// A row holds y, the first x, and then one expected note per pixel going right.
TEST_F(KeyboardKeys, KeyNoteAtMatchesTheTranscribedLayoutOnEveryPixel) {
    std::ifstream in(QZ_KEYBOARD_CASES);
    ASSERT_TRUE(in) << "the Python cases are missing";
    QZPlayableKeyboard* kb = nullptr;
    int keyboards = 0, mismatches = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "keyboard") {
            jx::RectT<int32_t> p;
            int32_t count = 0, lowest = 0;
            words >> p.x >> p.y >> p.w >> p.h >> count >> lowest;
            // A padding of p.y above and below and p.x left and right gives the padding rect p.
            replaceSheets(".kb{padding:" + std::to_string(p.y) + "px " + std::to_string(p.x) + "px}");
            makeRoot({0, 0, 500, 200});
            kb = new QZPlayableKeyboard;
            kb->addCssClass(jx::hashId("kb"));
            root->insertChildRelative(kb, ChildRelation::Before, nullptr, 0);
            // The padding is added on both sides so that the padding rect comes out as p. With p =
            // {3, 4, 100, 50} the widget is 106 × 58.
            kb->setRect({0, 0, p.w + 2 * p.x, p.h + 2 * p.y});
            restyle();
            // Stops the test if the style did not produce the wanted padding; otherwise each row
            // would be compared at shifted pixels and the mismatches would say nothing about the
            // key layout.
            ASSERT_EQ(kb->getPaddingRect(), p);
            kb->whiteKeyCount = count;
            kb->lowestNote = lowest;
            ++keyboards;
            continue;
        }
        ASSERT_EQ(kind, "row");
        // A row uses the keyboard made by an earlier line, so a file that starts with a row has to
        // fail here before the pointer is used.
        ASSERT_NE(kb, nullptr);
        int32_t y = 0, x = 0;
        words >> y >> x;
        // The column advances in the loop header, so the continue on a match still moves to the
        // next pixel.
        for (int32_t note; words >> note; ++x) {
            if (kb->keyNoteAt(x, y) == note) continue;
            // Wrong pixels are reported up to the tenth, which keeps a shifted layout from
            // flooding the log. The count goes on and is checked after the loop.
            if (++mismatches <= 10)
                ADD_FAILURE() << "at " << x << ", " << y << ": " << kb->keyNoteAt(x, y) << " for " << note;
        }
    }
    // Guards against a cut or empty case file, which would otherwise pass with zero mismatches
    // because nothing was compared.
    EXPECT_EQ(keyboards, 6);
    EXPECT_EQ(mismatches, 0);
}

// ---- Pointers and notes.

class KeyboardInput : public ControlsFixture {
public:
    // A keyboard of 14 white keys, 20 pixels each, from C3 (48) at 10, 10, 280 × 100; black keys are 62
    // pixels deep and start 14.4 pixels into their white key.
    QZPlayableKeyboard* placeKeyboard(int32_t lowest = 48) {
        panel->recorded.clear(); // the toolkit's own Clicks are not the keyboard's; only its notes are heard
        auto* kb = place(new QZPlayableKeyboard, "kb", {10, 10, 280, 100});
        kb->whiteKeyCount = 14;
        kb->lowestNote = lowest;
        // Writes a note on as "+48" and a note off as "-48" into the fixture's log. Destroying a
        // keyboard that still holds notes calls this as well, so the fixture it captures has to
        // outlive the widget.
        kb->onNote = [this](int32_t note, bool on) { log((on ? "+" : "-") + std::to_string(note)); };
        return kb;
    }
    // x of the middle of white key w (lower half) and of the black key after white key j (upper part), in
    // root coordinates.
    static int32_t whiteX(int32_t w) { return 10 + 20 * w + 10; }
    // The x is the border between white keys j and j + 1, which the black key straddles. For j = 0
    // it is 30, while the black key begins at 10 + 14.4 = 24.4.
    static int32_t blackX(int32_t j) { return 10 + 20 * j + 20; }
    // The keyboard's top is at y 10, so 100 is 90 pixels down, below the black keys' 62, and 30 is
    // 20 pixels down, where black keys are hit before white ones.
    static constexpr int32_t kLowY = 100, kHighY = 30;

    // The touch steps send nothing when they are built; they return a closure that the script runs
    // later. Coordinates and id are captured by value, since the arguments are gone by then. The
    // id tells simultaneous touches apart.
    Step touchDown(int32_t x, int32_t y, uint64_t id) {
        return [=, this] { root->invokeTouchDown({x, y}, id, 0); };
    }
    Step touchMove(int32_t x, int32_t y, uint64_t id) {
        return [=, this] { root->invokeTouchMove({x, y}, id, 0); };
    }
    Step touchUp(int32_t x, int32_t y, uint64_t id) {
        return [=, this] { root->invokeTouchUp({x, y}, id, 0); };
    }
};

// Each case gets its own keyboard, runs its steps through the root widget, and compares the logged
// notes as one string. A missing, doubled or misordered note therefore fails the case.
TEST_F(KeyboardInput, ScriptedPointersSendTheirNotes) {
    struct Case {
        const char* what;
        int32_t lowest;
        // A plain function pointer, so the lambdas in the table cannot capture. They receive the
        // fixture as t and build their steps through it.
        std::vector<ControlsFixture::Step> (*steps)(KeyboardInput&);
        const char* notes;
    };
    const Case cases[] = {
        {"mouse press and release", 48,
         [](KeyboardInput& t) {
             return std::vector<Step>{t.down(whiteX(0), kLowY), t.up(whiteX(0), kLowY)};
         },
         "+48 -48"},
        {"glide C to C#: off, then on", 48,
         [](KeyboardInput& t) {
             // The move goes from x 20 to x 30 in the upper part, from white key C to the black
             // key over its right border. The old note has to end before the new one starts.
             return std::vector<Step>{t.down(whiteX(0), kHighY), t.move(blackX(0), kHighY),
                                      t.up(blackX(0), kHighY)};
         },
         "+48 -48 +49 -49"},
        {"glide within one key sends nothing", 48,
         [](KeyboardInput& t) {
             // White key 2 covers x 50 to 69, so moving from 60 to 64 stays on E, note 52, and
             // must not strike it again.
             return std::vector<Step>{t.down(whiteX(2), kLowY), t.move(whiteX(2) + 4, kLowY + 5),
                                      t.up(whiteX(2), kLowY)};
         },
         "+52 -52"},
        {"glide off the keys releases without a new note", 48,
         [](KeyboardInput& t) {
             // The keys end at x 290, so x 300 is off them and releases 71. Coming back over white
             // key 12 with the button still down does not play its 69: once the mouse has left the
             // keys, a new press is needed.
             return std::vector<Step>{t.down(whiteX(13), kLowY), t.move(300, kLowY),
                                      t.move(whiteX(12), kLowY), t.up(whiteX(12), kLowY)};
         },
         "+71 -71"},
        {"between C# and D# in the upper part: D", 48,
         [](KeyboardInput& t) {
             // x 40 is the middle of the D key, right of C# and left of D#, which begins at 30 +
             // 14.4 = 44.4. The gap between two black keys belongs to the white key even in the
             // upper part.
             return std::vector<Step>{t.down(10 + 20 + 10, kHighY), t.up(10 + 20 + 10, kHighY)};
         },
         "+50 -50"},
        {"two touches on one key: one on, the last release sends off", 48,
         [](KeyboardInput& t) {
             // The bars written between the steps show when a note was sent, not just that it was.
             // Nothing stands between them, so releasing touch 7 is silent while touch 8 still
             // holds the key.
             return std::vector<Step>{t.touchDown(whiteX(1), kLowY, 7),
                                      t.touchDown(whiteX(1) + 3, kLowY, 8),
                                      t.note("|"),
                                      t.touchUp(whiteX(1), kLowY, 7),
                                      t.note("|"),
                                      t.touchUp(whiteX(1) + 3, kLowY, 8)};
         },
         "+50 | | -50"},
        {"a touch glides and is played once, not again as the mouse", 48,
         [](KeyboardInput& t) {
             // The primary touch also arrives as mouse events. If the keyboard played those too,
             // the log would show extra notes beside the four expected ones.
             return std::vector<Step>{t.touchDown(whiteX(0), kLowY, 3), t.touchMove(whiteX(1), kLowY, 3),
                                      t.touchUp(whiteX(1), kLowY, 3)};
         },
         "+48 -48 +50 -50"},
        {"lowest note 120: notes above 127 stay silent", 120,
         [](KeyboardInput& t) {
             // From 120 the white keys 4, 5 and 12 are notes 127, 129 and 141, and the black key
             // after white key 4 is 128. Just the first press is in range; gliding on to 129 ends
             // 127 and starts nothing.
             return std::vector<Step>{t.down(whiteX(4), kLowY),  t.move(whiteX(5), kLowY),
                                      t.move(blackX(4), kHighY), t.up(blackX(4), kHighY),
                                      t.down(whiteX(12), kLowY), t.up(whiteX(12), kLowY)};
         },
         "+127 -127"},
        {"lowest note -12: notes below 0 stay silent", -12,
         [](KeyboardInput& t) {
             // From -12, white key 7 is -12 + 12 = 0, the lowest playable note, and white key 6 is
             // -1. The glide ends note 0 and the final release has nothing left to send.
             return std::vector<Step>{t.down(whiteX(7), kLowY), t.move(whiteX(6), kLowY),
                                      t.up(whiteX(6), kLowY)};
         },
         "+0 -0"},
        {"release outside the keyboard still releases", 48,
         [](KeyboardInput& t) {
             // The point lies beyond the keyboard's right and bottom edges. The release still
             // reaches it because a mouse press takes the capture.
             return std::vector<Step>{t.down(whiteX(3), kLowY), t.up(350, 250)};
         },
         "+53 -53"},
        {"ten touches sound, the eleventh is silent", 48,
         [](KeyboardInput& t) {
             std::vector<Step> steps;
             // Touches 20 to 30 go down on eleven neighbouring white keys. The last one, on note
             // 65, finds no free slot.
             for (int32_t i = 0; i < 11; ++i)
                 steps.push_back(t.touchDown(whiteX(i), kLowY, uint64_t(20 + i)));
             steps.push_back(t.note("|"));
             // The silent touch is lifted first. Its release must send no -65 and must not disturb
             // the ten held notes, which then end in the order they were pressed.
             steps.push_back(t.touchUp(whiteX(10), kLowY, 30));
             for (int32_t i = 0; i < 10; ++i)
                 steps.push_back(t.touchUp(whiteX(i), kLowY, uint64_t(20 + i)));
             return steps;
         },
         "+48 +50 +52 +53 +55 +57 +59 +60 +62 +64 | -48 -50 -52 -53 -55 -57 -59 -60 -62 -64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The keyboard is placed before the steps run because they go through the root and have to
        // find it there. Placing also clears the log of the previous case.
        placeKeyboard(c.lowest);
        EXPECT_EQ(runScript(c.steps(*this)), c.notes);
        // Removes the keyboard so that the next case does not meet an old one at the same place.
        resetPanel();
    }
}

// The mouse and the touches hold notes in separate slots. Losing the capture ends the mouse's note
// and leaves the touch's note sounding until its own release or the widget's destruction.
TEST_F(KeyboardInput, CaptureLossReleasesTheMouseOnly) {
    QZPlayableKeyboard* kb = placeKeyboard();
    settle();
    run({down(whiteX(0), kLowY)});
    // Pressed directly on the widget under pointer id 4, so no touch events take part and the
    // capture stays with the mouse.
    kb->pressPointer(4, 57); // a touch held meanwhile
    EXPECT_EQ(take(), "+48 +57");
    EXPECT_TRUE(kb->isNoteHeld(48));
    QZWidget::releaseCapture(kb);
    EXPECT_EQ(take(), "-48");
    EXPECT_FALSE(kb->isNoteHeld(48));
    EXPECT_TRUE(kb->isNoteHeld(57)) << "touches keep their notes";
    // keyNoteAt answers -1 when there is no key, so asking whether -1 is held must give false.
    EXPECT_FALSE(kb->isNoteHeld(-1));
    run({move(whiteX(2), kLowY), up(whiteX(2), kLowY)});
    EXPECT_EQ(take(), "") << "moves without the capture play nothing";
    // Destroys the keyboard, so kb must not be used after this. The remaining touch note is sent
    // on the way out, so a sound source is not left with a hanging note.
    resetPanel();
    EXPECT_EQ(take(), "-57") << "destruction releases what is held";
}

// Events go straight to onEvent, past the root's routing, so that the consumed result can be
// checked along with the notes. Source 1 marks the mouse events that accompany a touch: they are
// consumed but play nothing.
TEST_F(KeyboardInput, EventsCarryingTheHeldPointerFlagAreIgnored) {
    QZPlayableKeyboard* kb = placeKeyboard();
    settle();
    struct Case {
        uint32_t type;
        uint8_t source;
        int32_t button;
        bool consumed;
        const char* notes;
    };
    // The rows share one keyboard and their order matters. The lone release of button 1 has to
    // come before the press, because the same event after the press is consumed and sends -48.
    const Case cases[] = {
        {EventType::MouseDown, 1, 1, true, ""}, // the primary touch's mouse twin
        {EventType::MouseMove, 1, 1, true, ""},    {EventType::MouseUp, 1, 1, true, ""},
        {EventType::MouseDown, 0, 2, false, ""}, // other buttons are not played
        {EventType::MouseUp, 0, 1, false, ""},   // a release without a held note is not consumed
        {EventType::MouseDown, 0, 1, true, "+48"}, {EventType::MouseUp, 0, 1, true, "-48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " source " << int(c.source) << " button " << c.button);
        WidgetEvent e(c.type);
        // These are widget coordinates: 10, 90 is the lower half of white key 0, note 48.
        e.x = 10;
        e.y = 90;
        e.source = c.source;
        e.button = c.button;
        EXPECT_EQ(kb->onEvent(e), c.consumed);
        EXPECT_EQ(take(), c.notes);
    }
    // The hit test uses widget coordinates too. x 5 is inside the 280 pixels of width and x 500 is
    // past them.
    EXPECT_EQ(kb->hitTest({5, 5}, false), HitCode::WidgetOnly);
    EXPECT_EQ(kb->hitTest({500, 5}, false), HitCode::Miss);
    EXPECT_FALSE(kb->getFlags() & WidgetFlags::Focusable);
}

// Drives the slots directly on a keyboard outside any widget tree. Notes are held with or without
// a callback, so a callback set later hears just what changes from then on.
TEST_F(KeyboardInput, SlotsWithoutACallbackAndReleaseAll) {
    QZPlayableKeyboard kb;
    kb.pressPointer(3, 60); // no callback: nothing is called, the note is still held
    EXPECT_TRUE(kb.isNoteHeld(60));
    std::vector<std::string> heard;
    kb.onNote = [&heard](int32_t note, bool on) { heard.push_back((on ? "+" : "-") + std::to_string(note)); };
    // Pointer 3 already holds 60, so this second holder takes a slot without sending a note on.
    kb.pressPointer(4, 60);
    kb.pressPointer(5, 200);
    kb.pressPointer(6, -1);
    // A pointer id of -1 is an ordinary id here and plays its note; the two presses before it fail
    // because of their notes, 200 and -1.
    kb.pressPointer(-1, 61);
    EXPECT_EQ(::testing::PrintToString(heard), "{ \"+61\" }")
        << "a held note and unplayable notes send nothing";
    heard.clear();
    // Unlike single releases, which wait for the last holder, releaseAll sends one off per
    // occupied slot: pointers 3 and 4 give -60 twice and pointer -1 gives -61.
    kb.releaseAll(false);
    EXPECT_EQ(::testing::PrintToString(heard), "{ \"-60\", \"-60\", \"-61\" }") << "once per slot";
    heard.clear();
    // All slots are empty now, so both calls must stay silent. They also have to be empty by the
    // end of the test: heard is declared after kb and is destroyed first, and a keyboard that
    // still held notes would call onNote into it.
    kb.releaseAll(true);
    kb.releasePointer(4);
    EXPECT_TRUE(heard.empty());
}

// ---- Painting.

class KeyboardPaint : public PaintedTreeFixture {};

// Paints the keyboard, then records the expected fills by hand in the same list and compares the
// printed commands. The order counts: white keys, separators, then black keys on top.
TEST_F(KeyboardPaint, KeysSeparatorsAndColours) {
    struct Case {
        const char* what;
        int32_t lowest;
        std::vector<int32_t> lit;
        std::vector<int32_t> held;
    };
    // In the second case 62 is both lit and held and must show the pressed colour, while 72 and 73
    // test the second octave. From -12, notes 0 and 1 are white key 7 and the black key after it;
    // the keys below them keep their normal colour.
    const Case cases[] = {
        {"plain", 60, {}, {}},
        {"held over lit", 60, {60, 61, 62, 72}, {62, 73}},
        {"below note 0 nothing reads a mark", -12, {0, 1}, {}},
        {"above 127", 120, {127}, {127}},
    };
    // 10 white keys over 100 × 50: key width 10, white keys 11 wide, black keys 5 × 31 at 7 into their white
    // key.
    constexpr int32_t kWhite[7] = {0, 2, 4, 5, 7, 9, 11};
    // The white keys that a black key follows. 2 and 6 are missing because E and B have none, and
    // white key 9 is an E again. The tables assume that the lowest note is a C, as -12, 60 and 120
    // are.
    constexpr int32_t kBlackAfter[7] = {0, 1, 3, 4, 5, 7, 8};
    constexpr int32_t kBlackNote[7] = {1, 3, 6, 8, 10, 13, 15};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        replaceSheets("");
        makeRoot();
        auto* kb = new QZPlayableKeyboard;
        root->insertChildRelative(kb, ChildRelation::Before, nullptr, 0);
        kb->setRect({0, 0, 100, 50});
        restyle();
        kb->whiteKeyCount = 10;
        kb->lowestNote = c.lowest;
        for (int32_t n : c.lit)
            kb->litNotes[n] = 1;
        // The slots are filled directly with a pointer id and a note, so no events or callbacks
        // are needed to show pressed keys.
        for (size_t i = 0; i < c.held.size(); ++i)
            kb->pointerNotes[i] = {int32_t(i), c.held[i]};
        auto has = [](const std::vector<int32_t>& v, int32_t n) {
            return std::find(v.begin(), v.end(), n) != v.end();
        };
        // A held note wins over a lit one, and a lit one over the normal colour.
        auto color = [&](int32_t note, uint32_t normal, uint32_t pressed, uint32_t lit) {
            return has(c.held, note) ? pressed : has(c.lit, note) ? lit : normal;
        };
        const std::string got = painted(kb);
        // White keys are one pixel wider than their 10 pixel step, and the separators then cover
        // the overlaps. Key 8 with the lowest note 60 is 60 + 12 + 2 = 74.
        for (int32_t w = 0; w < 10; ++w)
            list.fillRectI({10 * w, 0, 11, 50}, color(c.lowest + 12 * (w / 7) + kWhite[w % 7], kb->whiteColor,
                                                      kb->whitePressedColor, kb->whiteLitColor));
        // Starts at 1, because separators stand between keys and the left edge has none.
        for (int32_t j = 1; j < 10; ++j)
            list.fillRectI({10 * j, 0, 1, 50}, kb->separatorColor);
        for (int32_t k = 0; k < 7; ++k)
            list.fillRectI(
                {10 * kBlackAfter[k] + 7, 0, 5, 31},
                color(c.lowest + kBlackNote[k], kb->blackColor, kb->blackPressedColor, kb->blackLitColor));
        EXPECT_EQ(got, printed());
    }
}

// Painting and hit testing have different limits. A keyboard 3 pixels wide or high paints nothing,
// yet the point 1, 1 still finds a key on it; the empty rect gives neither.
TEST_F(KeyboardPaint, TooSmallOrWithoutKeysPaintsNothing) {
    const jx::RectT<int32_t> rects[] = {{0, 0, 3, 50}, {0, 0, 100, 3}, {0, 0, 0, 0}};
    for (const jx::RectT<int32_t>& r : rects) {
        replaceSheets("");
        makeRoot();
        auto* kb = new QZPlayableKeyboard;
        root->insertChildRelative(kb, ChildRelation::Before, nullptr, 0);
        kb->setRect(r);
        restyle();
        EXPECT_EQ(painted(kb), "");
        EXPECT_EQ(kb->keyNoteAt(1, 1) >= 0, r.w > 1 && r.h > 1) << "keys are hit from 2 × 2 on";
    }
    auto* none = new QZPlayableKeyboard;
    root->insertChildRelative(none, ChildRelation::Before, nullptr, 0);
    none->setRect({0, 0, 100, 50});
    // A key count of zero or less paints nothing, and with the negative count a point inside the
    // rect finds no key.
    none->whiteKeyCount = 0;
    EXPECT_EQ(painted(none), "");
    none->whiteKeyCount = -3;
    EXPECT_EQ(painted(none), "");
    EXPECT_EQ(none->keyNoteAt(10, 10), -1);
}

} // namespace
} // namespace qz::testing
