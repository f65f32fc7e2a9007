// Children with fixed size constraints for box layout tests, and a fixture that puts a box layout into a
// 2000 × 2000 parent of a started UI context.
#pragma once

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/QZBoxLayout.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qz::testing {

// The lines of a stream that start with one of the prefixes.
inline std::vector<std::string> linesStarting(const std::string& stream,
                                              std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < stream.size()) {
        size_t end = stream.find('\n', at);
        if (end == std::string::npos) end = stream.size();
        const std::string line = stream.substr(at, end - at);
        for (const char* p : prefixes) {
            if (line.rfind(p, 0) == 0) out.push_back(line);
        }
        at = end + 1;
    }
    return out;
}

// A child answering fixed constraints; with a dependency, its height is ceil(k / available width)
// (dependency 1) or its width ceil(k / available height) (dependency 2), the preferred size of the other
// side standing in for an unrestricted one.
class SizedChild : public QZWidget {
public:
    SizedChild(PreferredSize sizes, int32_t dependency = 0, int32_t k = 0, bool* deleted = nullptr)
        : sizes(sizes), dependency(dependency), k(k), deleted(deleted) {}
    ~SizedChild() override {
        if (deleted) *deleted = true;
    }
    PreferredSize getPreferredSize(uint32_t available) override {
        PreferredSize c = sizes;
        if (dependency == 1) {
            const int32_t w = availableWidth(available);
            const int32_t base = w < kUnrestrictedSize ? w : c.prefWidth;
            c.prefHeight = (k + std::max(base, 1) - 1) / std::max(base, 1);
            c.dependency = 2;
        } else if (dependency == 2) {
            const int32_t h = availableHeight(available);
            const int32_t base = h < kUnrestrictedSize ? h : c.prefHeight;
            c.prefWidth = (k + std::max(base, 1) - 1) / std::max(base, 1);
            c.dependency = 1;
        }
        return c;
    }
    PreferredSize sizes;
    int32_t dependency;
    int32_t k;
    bool* deleted;
};

class BoxLayoutFixture : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        parent = std::make_unique<QZWidget>();
        parent->rect = {0, 0, 2000, 2000};
    }
    void TearDown() override {
        parent.reset();
        ToolkitFixture::TearDown();
    }
    QZBoxLayout* makeBox(int32_t axis, jx::RectT<int32_t> r) {
        auto* box = new QZBoxLayout(axis);
        parent->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setRect(r);
        box->setSpacing(0);
        return box;
    }
    static SizedChild* add(QZBoxLayout* box, PreferredSize sizes, uint32_t gravity = 0) {
        auto* child = new SizedChild(sizes);
        child->setGravity(gravity);
        box->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        return child;
    }
    // Lays the box out now, whatever it thinks is due.
    static void relayout(QZBoxLayout* box) {
        box->invalidate(3, false);
        box->layoutNow();
    }
    static std::vector<int32_t> widths(QZBoxLayout* box) {
        std::vector<int32_t> out;
        for (QZWidget* c = box->firstChild(); c; c = c->nextInList())
            out.push_back(c->rect.w);
        return out;
    }
    static std::vector<jx::RectT<int32_t>> rects(QZBoxLayout* box) {
        std::vector<jx::RectT<int32_t>> out;
        for (QZWidget* c = box->firstChild(); c; c = c->nextInList())
            out.push_back(c->rect);
        return out;
    }

    std::unique_ptr<QZWidget> parent;
};

} // namespace qz::testing
