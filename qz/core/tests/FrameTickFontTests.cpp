// The frame tick collects fonts nobody used for 240 toolkit frames, and their faces with them.
#include "ToolkitFixture.h"
#include "qz/text/testing/BlankFontRenderer.h"

namespace qz::testing {
namespace {

// A renderer whose faces come from nowhere and whose fonts count how many of them are alive.
class CountingRenderer final : public BlankFontRenderer {
public:
    struct CountedFont : Font {
        CountedFont(Face* face, float px, int* live) : Font(face, px), live(live) { ++*live; }
        ~CountedFont() override { --*live; }
        int* live;
    };
    int liveFonts = 0;

    Font* createFont(Face* face, float px) override {
        Font* font = new CountedFont(face, px, &liveFonts);
        face->addFont(font);
        return font;
    }
};

class FrameTickFonts : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        auto owned = std::make_unique<CountingRenderer>();
        counting = owned.get();
        // Ahead of the portable renderer, which would look for the file.
        toolkit->fonts.shutdown();
        toolkit->fonts.addRenderer(std::move(owned));
        toolkit->fonts.registerFontFile("Counted", "/fonts/counted.ttf", 0);
    }
    Font* font(float px) {
        FontDescription d;
        d.family = toolkit->fonts.findFamily("Counted");
        d.setSizePx(px);
        return toolkit->fonts.getFont(d, FontRegistry::kCreate);
    }
    void tick(int n) {
        for (int i = 0; i < n; ++i)
            toolkit->frameTick();
    }

    CountingRenderer* counting = nullptr;
};

TEST_F(FrameTickFonts, UnusedFontsGoAfter240FramesAndTheirFaceWithThem) {
    Font* small = font(12.0f);
    Font* large = font(24.0f);
    ASSERT_TRUE(small && large);
    ASSERT_EQ(counting->liveFonts, 2);
    const size_t faces = toolkit->fonts.faceCount();
    tick(500); // fonts in use are never collected
    EXPECT_EQ(counting->liveFonts, 2);

    Font::release(small);
    tick(240); // the first tick stamps it: 239 frames unused
    EXPECT_EQ(counting->liveFonts, 2);
    tick(1);
    EXPECT_EQ(counting->liveFonts, 1);
    EXPECT_EQ(toolkit->fonts.faceCount(), faces); // the other size still holds the face

    // A font used again before its time starts counting anew.
    Font::release(large);
    tick(200);
    large->addRef();
    tick(100);
    Font::release(large);
    tick(240);
    EXPECT_EQ(counting->liveFonts, 1);
    tick(1);
    EXPECT_EQ(counting->liveFonts, 0);
    EXPECT_EQ(toolkit->fonts.faceCount(), faces - 1);
}

} // namespace
} // namespace qz::testing
