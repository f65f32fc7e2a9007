// qz::QZSVGWidget: shows an SVG document as vector graphics. The document's shapes and its text (as glyph
// outlines of the toolkit's fonts) are recorded once into a retained draw list that every paint replays at
// the widget's scale; optionally that list is rendered into an offscreen texture, which is drawn instead.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"
#include "qz/graphics/image/SvgImage.h"
#include "qz/graphics/image/SvgScan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

class DrawList;

class QZSVGWidget : public QZWidget {
    QZOBJECT(QZSVGWidget, QZWidget)

public:
    static constexpr uint16_t kNone = 0xFFFF;
    // Neither side of the offscreen texture exceeds this.
    static constexpr int32_t kMaxTargetSize = 8192;

    // How fills and strokes are drawn.
    struct Params {
        bool replaceFillWithStroke = false;
        bool noFill = false;
        bool noFillAntialias = false;
        bool noStroke = false;
        bool noStrokeAntialias = false;
        bool overrideStrokeJoin = false;
        int32_t strokeJoin = 0; // 0 miter, 1 round, 2 bevel
        float widthMultiply = 1.0f;
        // Shapes and text whose class list holds this word are skipped; the widget keeps its own copy.
        const char* hiddenClass = nullptr;
        uint8_t useOffscreen = 0;
    };

    QZSVGWidget();
    ~QZSVGWidget() override;

    // Loads and parses a document through the file system. A path that cannot be read leaves a widget
    // without a document as it was.
    void setFilePath(std::string_view path);
    const jx::ImmutableString& getFilePath() const noexcept { return filePath; }
    void clearDocument();
    void setParams(const Params& value);
    const Params& getParams() const noexcept { return params; }
    void setScale(double value);
    double getScale() const noexcept { return scale; }
    bool hasDocument() const noexcept { return document != nullptr; }

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    // The eight rendering switches are keys of the widget's own node, not of a "params" child.
    void onInflate(InflateContext& context) override;

    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;

    // Records the document's visible shapes in document units.
    void recordShapes(DrawList& list) const;
    // Records the text runs as filled glyph outlines.
    void textRunsToDrawList(DrawList& list);

    // How many times any SVG widget recorded its document (the work a replay saves).
    static uint64_t recordCount();

    // Fields, in order.
    uint8_t contentDirty = 0;
    uint8_t offscreenFailed = 0;
    uint16_t vectorList = kNone;
    uint16_t offscreenList = kNone;
    uint16_t target = kNone;
    uint16_t targetWidth = 0;
    uint16_t targetHeight = 0;
    SvgImage* document = nullptr; // owned
    double scale = 1.0;
    Params params;
    jx::ImmutableString filePath;
    std::vector<SvgTextRun> textRuns;
    SvgStringPool stringPool;
    std::vector<SvgGradientInfo> gradients;

private:
    // Draws the document through the offscreen texture; false when the vector path must draw it.
    bool paintOffscreen(DrawList* list, const PaintProps& props, bool recorded);
    void releaseTarget();
    std::string_view poolText(int32_t offset, int32_t length) const;

    std::string hiddenClass_;
};

} // namespace qz
