// One text selection across several widgets. A TextSelectSource is a text widget's part that takes part;
// a TextSelectArea coordinates one selection among the sources inside its host widget (they join it during
// the layout pass through the UI context's stack of areas), orders them by document order, runs drags from
// one to the next and copies their selected texts joined with "\n". QZTextSelectArea is a plain container
// that hosts an area. Each source keeps and paints its own selection. Application thread only.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "jx/LinkList.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>
#include <vector>

namespace qz {

class TextSelectArea;

// The auto-scroll step of one axis for one frame: 0 inside [low, high], else growing with the square of
// the distance outside and scaled by the frame time, saturated at ±2^24 px.
int32_t autoScrollSpeed(int32_t coordinate, int32_t low, int32_t high, int32_t dpi);

class TextSelectSource : public jx::LinkOf<TextSelectSource> {
public:
    TextSelectSource() = default;
    TextSelectSource(const TextSelectSource&) = delete;
    TextSelectSource& operator=(const TextSelectSource&) = delete;
    virtual ~TextSelectSource();

    virtual QZWidget* getWidget() = 0;
    virtual void selectAll() = 0;
    virtual void selectNone() = 0;
    // The text offset under a point in the widget's coordinates.
    virtual int32_t hitTest(jx::Vec2T<int32_t> point) = 0;
    // Selects from the offset to the end of the text, caret at the end.
    virtual void selectFrom(int32_t offset) = 0;
    // Selects between two offsets, caret at the larger.
    virtual void selectRange(int32_t from, int32_t to) = 0;
    // False and -1, -1 without a selection.
    virtual bool getSelection(int32_t& from, int32_t& to) = 0;
    virtual void onSelectAreaReleased(TextSelectArea*) {}
    virtual void onSelectAreaAcquired(TextSelectArea*) {}

    void setSelectArea(TextSelectArea* next);
    bool joinInnermostArea();
    void detachFromArea() { setSelectArea(nullptr); }
    bool areaSelectAll();
    bool areaCopy();
    bool areaClear();
    bool beginAreaSelection(int32_t from, int32_t to, bool extend);
    bool beginAreaSelectionAt(int32_t offset, bool extend) {
        return beginAreaSelection(offset, offset, extend);
    }
    TextSelectArea* getSelectArea() const noexcept { return area; }

private:
    friend class TextSelectArea;
    TextSelectArea* area = nullptr;
};

class TextSelectArea : public WidgetListener {
    QZINTERFACE(TextSelectArea)

public:
    struct Entry {
        jx::RectT<int> rootRect;
        WidgetSafePtrT<QZWidget> widget;
        TextSelectSource* source = nullptr;
    };

    TextSelectArea() = default;
    ~TextSelectArea() override;

    // ---- WidgetListener: the root while a drag runs ----
    void onWidgetDelete(QZWidget* widget) override;
    bool onWidgetDying(QZWidget* widget) override;
    bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event) override;

    virtual jx::ImmutableString getSelectedText();
    virtual void selectAll();
    virtual void clearSelection();
    virtual bool copy();
    virtual QZWidget* getRootWidget() = 0;
    virtual void setAnchor(int32_t index, TextSelectSource* source, int32_t from, int32_t to);
    virtual void setSelectionFocus(int32_t index, TextSelectSource* source, int32_t offset);
    virtual void onSourceAdded(TextSelectSource*) {}
    virtual void onSourceRemoved(TextSelectSource*) {}
    virtual void onSelectionStarted(TextSelectSource*, int32_t, int32_t, bool) {}
    virtual void onDragEnded() {}
    virtual void rebuildSourceOrder();
    virtual int32_t autoScrollSpeed(int32_t coordinate, int32_t low, int32_t high, int32_t dpi) {
        return qz::autoScrollSpeed(coordinate, low, high, dpi);
    }

    void registerSource(TextSelectSource* source);
    void unregisterSource(TextSelectSource* source);
    void beginLayout(bool active);
    void endLayout();
    bool hasSelection() const;
    bool isPointInSource(TextSelectSource* source, jx::Vec2T<int32_t> rootPoint, QZWidget* root);
    int32_t findSourceIndexAt(jx::Vec2T<int32_t> rootPoint, int32_t hint);
    bool startFromSource(TextSelectSource* source, int32_t from, int32_t to, bool extend);
    bool beginSelection(TextSelectSource* source, int32_t from, int32_t to, bool extend);
    void updateDrag(jx::Vec2T<int32_t> rootPoint);
    void setFocusPoint(TextSelectSource* source, int32_t index, bool backwards, jx::Vec2T<int32_t> rootPoint);
    bool autoScroll(jx::Vec2T<int32_t> rootPoint);
    bool handleRootEvent(const WidgetEvent& event);
    // Runs the "selectall" and "copy" commands; false for any other id.
    bool runSelectionCommand(uint32_t id);

    void releaseAllSources();
    bool isDragging() const noexcept { return dragging; }
    const std::vector<Entry>& orderedSources() const noexcept { return ordered; }
    TextSelectSource* getAnchorSource() const noexcept { return anchorSource; }
    TextSelectSource* getFocusSource() const noexcept { return focusSource; }
    int32_t getFocusOffset() const noexcept { return focusOffset; }
    bool isBackwards() const noexcept { return backwards; }
    int32_t getAnchorIndex() const noexcept { return anchorIndex; }
    int32_t getFocusIndex() const noexcept { return focusIndex; }

    uint32_t clickMode = 2;

protected:
    // For areas whose ends may stand for sources that are not registered (rows scrolled away): they
    // place such ends in the order themselves after the base rebuild.
    std::vector<Entry>& orderedEntries() noexcept { return ordered; }
    void setEndIndices(int32_t anchor, int32_t focus) noexcept {
        anchorIndex = anchor;
        focusIndex = focus;
    }

    bool dying = false;

private:
    bool isUsable(const QZWidget* widget);
    bool isUsableEntry(int32_t index);
    void stopDrag();
    void listenToRoot(QZWidget* root);
    void takeCaptureFrom(QZWidget* root);
    static bool isBefore(QZWidget* widget, jx::Vec2T<int32_t> rootPoint);

    TextSelectSource* anchorSource = nullptr;
    TextSelectSource* focusSource = nullptr;
    int32_t anchorFrom = -1, anchorTo = -1;
    int32_t focusOffset = -1;
    int32_t anchorIndex = -1, focusIndex = -1;
    bool backwards = false;
    WidgetSafePtrT<QZWidget> scrollWidget;
    std::vector<Entry> ordered;
    jx::LinkListOf<TextSelectSource> registered;
    WidgetSafePtrT<QZWidget> pressedWidget;
    int32_t busyDepth = 0;
    bool dragging = false;
    bool orderRebuilt = false;
    bool orderDirty = false;
    bool layingOut = false;
};

// A container hosting a TextSelectArea over its subtree.
class QZTextSelectArea : public QZWidget, public TextSelectArea {
    QZOBJECT(QZTextSelectArea, QZWidget)
    QZOBJECT_INTERFACE(TextSelectArea)

public:
    QZTextSelectArea();
    ~QZTextSelectArea() override;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    QZWidget* getRootWidget() override { return this; }
    bool onEvent(const WidgetEvent& event) override { return handleRootEvent(event); }
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override { endLayout(); }
    MouseCursor getMouseCursor() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onInflate(InflateContext& context) override;

    void setAreaActive(bool on);
    bool isAreaActive() const noexcept { return areaActive; }

private:
    bool areaActive = true;
};

} // namespace qz
