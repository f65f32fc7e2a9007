// A started toolkit whose only font family ("StyleEditMono") has fixed metrics: every character is
// 10 px wide, a line 20 px tall with its baseline at 16. An engine listens through a recorder that
// notes notifications as words and draws every primitive into a draw list, so paint tests compare
// command streams printed by the command-stream printer.
#pragma once

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/testing/BlankFontRenderer.h"
#include "qz/widgets/StyleEdit.h"

#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

// Advances of 500 units per 1000-unit em: 10 px at 20 px.
class StyleEditMonoRenderer final : public BlankFontRenderer {
public:
    Font* createFont(Face* face, float px) override {
        Font* font = new Font(face, px);
        // Scales font units to pixels: at 20 px the factor is 0.02, and 500 units become 10 px.
        font->scale = px / 1000.0f;
        // At 20 px the ascent is 16 and the descent -4, which together fill the line height of 20
        // exactly, with no gap between lines.
        font->ascent = px * 0.8f;
        font->descent = -px * 0.2f;
        font->lineHeight = px;
        face->addFont(font);
        return font;
    }
    // Every code point gets a glyph from 1 to 65000, never 0, and the result fits 16 bits. Code
    // points 65000 apart share a glyph, which does no harm as all advances are equal.
    FaceGlyph glyphIndex(Face*, uint32_t cp) override { return FaceGlyph{uint16_t(cp % 65000 + 1), 0}; }
    bool glyphMetrics(Face*, FaceGlyphRecord& record) override {
        // Only the advance is replaced. The whitespace bit shares the field and has to survive.
        record.advance = (record.advance & FaceGlyphRecord::kWhitespaceBit) | 500u;
        return true;
    }
};

// Colours the recorder draws with, so that command streams tell the primitives apart.
inline constexpr uint32_t kStyleEditCaretColor = 0xff0000ffu;
inline constexpr uint32_t kStyleEditCaretTextColor = 0xffffffffu;
// Stands in for a selection or highlight colour whose alpha is zero.
inline constexpr uint32_t kStyleEditSelectionColor = 0x80ff8000u;
inline constexpr uint32_t kStyleEditGutterColor = 0xffeeeeeeu;

// Keeps two separate records: notifications as words in the trace, and text draws with their
// position, font and colour in a list. Invalidations and layout changes are only counted, so they
// never show up in an expected trace.
class StyleEditRecorder : public StyleEditListener {
public:
    void onChanged() override { note("changed"); }
    bool onEnter() override {
        note("enter");
        // The test decides through enterHandled whether the engine is told that Enter was dealt
        // with.
        return enterHandled;
    }
    void invalidate(const jx::RectT<int>&) override { ++invalidations; }
    void drawText(DrawList* list, jx::Vec2T<float> p, Font* font, uint32_t color,
                  std::string_view text) override {
        // The text is copied, because the view need not outlive the call.
        drawn.push_back({std::string(text), color, font, p.x, p.y});
        // The qualification is needed: inside this class the plain name means the member function,
        // which hides the free one.
        qz::drawText(*list,
                     TextDrawParams(font, color, TextDrawParams::kAlignLeft | TextDrawParams::kAscentTop),
                     p.x, p.y, text);
    }
    void drawCaretText(DrawList* list, jx::Vec2T<float> p, Font* font, std::string_view text) override {
        // Going through drawText puts caret text into the drawn list as well, where its colour
        // tells it apart.
        drawText(list, p, font, kStyleEditCaretTextColor, text);
    }
    void strokeRect(DrawList* list, const jx::RectT<int>& r, uint32_t color, float width) override {
        list->strokeRectI(r, color, width);
    }
    void fillRect(DrawList* list, const jx::RectT<int>& r, uint32_t color) override {
        list->fillRectI(r, color);
    }
    void fillSelection(DrawList* list, const jx::RectT<int>& r, uint32_t color) override {
        // The top byte is the alpha. A colour such as 0x00ff0000 has none and is replaced by the
        // default, while 0x80ff0000 is used as it is.
        list->fillRectI(r, color >> 24 ? color : kStyleEditSelectionColor);
    }
    void fillHighlight(DrawList* list, const jx::RectT<int>& r, uint32_t color) override {
        fillSelection(list, r, color);
    }
    void paintGutterBackground(DrawList* list, const jx::RectT<int>& r) override {
        list->fillRectI(r, kStyleEditGutterColor);
    }
    void paintCaret(DrawList* list, const jx::RectT<int>& r) override {
        list->fillRectI(r, kStyleEditCaretColor);
    }
    void scrollBy(jx::Vec2T<int32_t> d, bool) override {
        note("scroll " + std::to_string(d.x) + "," + std::to_string(d.y));
        // The request is a movement of the content, so the scroll position changes the other way:
        // a request of 0,-20 raises scrollY by 20. SetUp leaves the pointer null, so unless a test
        // sets it, requests are noted but not carried out.
        if (edit) {
            edit->scrollX -= d.x;
            edit->scrollY -= d.y;
        }
    }
    void onLayoutChanged() override { ++layoutChanges; }
    void startCaretBlink() override { note("start"); }
    void stopCaretBlink() override { note("stop"); }
    void onMouseSelectionStart(bool extend) override { note(extend ? "select+" : "select"); }

    void note(std::string word) { trace.push_back(std::move(word)); }
    // Returns the words since the last call, joined by spaces, and empties the trace, so each
    // check sees only what its own step caused.
    std::string take() {
        std::string out;
        for (const std::string& w : trace)
            out += (out.empty() ? "" : " ") + w;
        trace.clear();
        return out;
    }

    StyleEdit* edit = nullptr; // follows scroll requests when set
    std::vector<std::string> trace;
    // Every drawText call, in order.
    struct Drawn {
        std::string text;
        uint32_t color;
        Font* font;
        float x, y;
    };
    std::vector<Drawn> drawn;
    int invalidations = 0;
    int layoutChanges = 0;
    bool enterHandled = false;
};

// Builds the engine on top of the toolkit fixture with fixed fonts, a clipboard held in a string
// and two draw lists: one for what the engine paints, one for what the test expects.
class StyleEditFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // Drops the fonts the base fixture set up, so that the fixed-width renderer is the only
        // one in use. The family has to be registered before it can be looked up below.
        toolkit->fonts.shutdown();
        toolkit->fonts.addRenderer(std::make_unique<StyleEditMonoRenderer>());
        toolkit->fonts.registerFontFile("StyleEditMono", "/fonts/style-edit-mono.ttf", 0);
        description.family = toolkit->fonts.findFamily("StyleEditMono");
        description.setSizePx(20.0f);
        // Both hooks capture this fixture, which is why TearDown removes them before the toolkit
        // goes on to shut down.
        toolkit->platform.getClipboardText = [this] { return jx::ImmutableString::fromView(clipboard); };
        toolkit->platform.setClipboardText = [this](const jx::ImmutableString& text) {
            clipboard = text.view();
        };
        graphics = ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        // Two lists in the same context let the painted and the hand-drawn commands be printed and
        // compared independently.
        handle = graphics->createList(0);
        expectedHandle = graphics->createList(0);
        list.listHandle = handle;
        expected.listHandle = expectedHandle;
        edit = std::make_unique<StyleEdit>();
        edit->setListener(&recorder);
        edit->setFont(description);
        // Room for 30 characters across and 10 lines down.
        edit->setViewSize(300, 200);
    }
    void TearDown() override {
        // The engine goes first, while its listener, the fonts and the toolkit still exist; the
        // lists are cleared while their context is still there.
        edit.reset();
        list.clear();
        expected.clear();
        toolkit->platform.getClipboardText = nullptr;
        toolkit->platform.setClipboardText = nullptr;
        ToolkitFixture::TearDown();
    }

    // The block texts joined with "|".
    std::string blocks() const {
        std::string out;
        for (StyleEdit::Block* b = edit->firstBlock(); b; b = b->nextInList())
            out += (b == edit->firstBlock() ? "" : "|") + std::string(b->view());
        return out;
    }
    std::string text() const { return std::string(edit->getText().view()); }
    // -1 stands for a caret that is in no block.
    int32_t caretIndex() const { return edit->getCaret().block ? edit->getCaret().block->index : -1; }
    // Selection as "start-stop" document offsets, "-" for none.
    std::string selection() const {
        if (!edit->hasSelection()) return "-";
        return std::to_string(edit->toOffset(edit->getSelectionStart())) + "-" +
               std::to_string(edit->toOffset(edit->getSelectionStop()));
    }
    // The fragment texts of a block joined with "|".
    std::string fragments(int32_t index) const {
        // The index has to name an existing block, since getBlock returns null past the last one
        // and the result is used directly.
        StyleEdit::Block* b = edit->getBlock(index);
        std::string out;
        for (const StyleEdit::Fragment& f : b->fragments)
            out += (out.empty() && &f == &b->fragments.front() ? "" : "|") +
                   std::string(b->view().substr(size_t(f.start), size_t(f.length)));
        return out;
    }
    Font* engineFont() const { return edit->getFont(); }

    std::string painted(jx::RectT<int> clip = {0, 0, 300, 200}, uint32_t color = 0xff000000u) {
        // Clearing first means that the returned commands come from this one paint.
        list.clear();
        edit->paint(&list, clip, description, color);
        return pmw::printCommands(*graphics, handle);
    }
    // Drawing by hand into the expected list, as the recorder would.
    void expectText(float x, float y, std::string_view t, uint32_t color = 0xff000000u,
                    Font* font = nullptr) {
        qz::drawText(expected,
                     TextDrawParams(font ? font : engineFont(), color,
                                    TextDrawParams::kAlignLeft | TextDrawParams::kAscentTop),
                     x, y, t);
    }
    void expectRect(jx::RectT<int> r, uint32_t color) { expected.fillRectI(r, color); }
    std::string drawnByHand() {
        std::string out = pmw::printCommands(*graphics, expectedHandle);
        // Clearing after printing lets the next expectation start from an empty list, so one test
        // can compare several paints in turn.
        expected.clear();
        return out;
    }

    FontDescription description;
    StyleEditRecorder recorder;
    // Declared after the recorder it reports to, so it is destroyed before it even when TearDown
    // has not run.
    std::unique_ptr<StyleEdit> edit;
    std::string clipboard;
    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF;
    uint16_t expectedHandle = 0xFFFF;
    DrawList list;
    DrawList expected;
};

} // namespace qz::testing
