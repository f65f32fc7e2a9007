// The fixture widget classes the inflation tests and the widgets fuzzer register beside the built-in
// ones: value widgets of every value kind, a host with an inner content root, a container that records
// what inflation tells it, a class with a named child widget, and a class whose constructor throws. Free
// of the test framework, so the fuzzer inflates with the same classes.
#pragma once

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetClassRegistry.h"
#include "qz/core/WidgetEvent.h"
#include "qz/reflection/WidgetClasses.h"
#include "qz/reflection/WidgetsReader.h"

#include <stdexcept>
#include <vector>

namespace qz::testing {

// Keeps what the common keys hand to the virtual setters.
template <uint32_t Kind>
class ValueProbe : public QZWidget {
public:
    void setValue(int64_t v) override { value = v; }
    int64_t getValue() const override { return value; }
    void setValueDouble(double v) override { valueDouble = v; }
    double getValueDouble() const override { return valueDouble; }
    void setText(const jx::ImmutableString& t) override { text = t; }
    jx::ImmutableString getText() const override { return text; }
    int32_t getValueKind() const override { return static_cast<int32_t>(Kind); }
    void setTextAlign(int32_t a) override { align = a; }
    int32_t getTextAlign() const override { return align; }
    void setAxis(int32_t a) override { axis = a; }
    int32_t getAxis() const override { return axis; }

    int64_t value = 0;
    double valueDouble = 0.0;
    jx::ImmutableString text;
    int32_t align = 0;
    int32_t axis = 0;
};

// Children go into an inner widget, as in a scroll container.
class ContentHost : public QZWidget {
public:
    ContentHost() : content(new QZWidget) { insertChildRelative(content, 0, nullptr, 0); }
    QZWidget* getContentRoot(QZWidget* child) override { return child == content ? this : content; }
    QZWidget* content;
};

// Records what inflation tells a container: the "weight" key its children carry (read when each child
// reports), whether its inflating flag was set then and after, and the Changed events that reach it.
class RecordingContainer : public QZWidget {
public:
    void onChildInflated(QZWidget* child, InflateContext& context) override {
        weights.push_back(context.node->getValueInt("weight", -1));
        flagWhileChildren = (flags & WidgetFlags::EventsSuspended) != 0;
        QZWidget::onChildInflated(child, context);
    }
    void onInflateFinished(InflateContext&) override {
        finishedWithChildren = getChildCount();
        flagWhenFinished = (flags & WidgetFlags::EventsSuspended) != 0;
    }
    bool onEvent(const WidgetEvent& event) override {
        if (event.type == EventType::Changed) ++changedEvents;
        return false;
    }
    std::vector<int32_t> weights;
    bool flagWhileChildren = false;
    bool flagWhenFinished = true;
    int32_t finishedWithChildren = -1;
    int32_t changedEvents = 0;
};

// A class with a child widget of its own: its "header" node is inflated into that widget.
class HeaderHost : public QZWidget {
public:
    HeaderHost() : header(new QZWidget) { insertChildRelative(header, 0, nullptr, 0); }
    void onInflate(InflateContext& context) override {
        QZWidget::onInflate(context);
        if (QZNode* node = context.node->getNode("header"))
            context.reader->inflateChildren(header, node, context.listener);
    }
    QZWidget* header;
};

class ThrowingWidget : public QZWidget {
public:
    ThrowingWidget() { throw std::runtime_error("no widget today"); }
};

inline void registerFixtureClasses() {
    WidgetClassRegistry* registry = widgetClassRegistry();
    if (registry->find("TestIntWidget")) return;
    registry->add("TestIntWidget", &createWidgetOf<ValueProbe<WidgetValueKind::Integer>>,
                  QZWidget::staticTypeID(), WidgetValueKind::Integer, nullptr, 0);
    registry->add("TestDoubleWidget", &createWidgetOf<ValueProbe<WidgetValueKind::Continuous>>,
                  QZWidget::staticTypeID(), WidgetValueKind::Continuous, nullptr, 0);
    registry->add("TestTextWidget", &createWidgetOf<ValueProbe<WidgetValueKind::Text>>,
                  QZWidget::staticTypeID(), WidgetValueKind::Text, nullptr, 0);
    registry->add("TestContentHost", &createWidgetOf<ContentHost>, QZWidget::staticTypeID(), 0, nullptr, 0);
    registry->add("TestRecorder", &createWidgetOf<RecordingContainer>, QZWidget::staticTypeID(), 0, nullptr,
                  0);
    registry->add("TestHeaderHost", &createWidgetOf<HeaderHost>, QZWidget::staticTypeID(), 0, nullptr, 0);
    registry->add("TestThrowing", &createWidgetOf<ThrowingWidget>, QZWidget::staticTypeID(), 0, nullptr, 0);
}

} // namespace qz::testing
