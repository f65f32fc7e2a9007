// A fixture with two draw lists: the one a widget paints into and one the test draws the expected
// primitives into by hand, both read back as command text.
#pragma once

#include "ControlsFixture.h"

#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"

#include <string>

namespace qz::testing {

template <class Base>
class HandPaintedFixture : public Base {
public:
    void SetUp() override {
        Base::SetUp();
        graphics = this->ui->retainedLists.context();
        ASSERT_NE(graphics, nullptr);
        handle = graphics->createList(0);
        expectedHandle = graphics->createList(0);
        list.listHandle = handle;
        expected.listHandle = expectedHandle;
    }
    void TearDown() override {
        list.clear();
        expected.clear();
        graphics->destroyList(handle);
        graphics->destroyList(expectedHandle);
        Base::TearDown();
    }
    // Paints the widget over its whole rect on a fresh list and answers the commands.
    std::string painted(QZWidget* w, const PaintProps& props = {}) {
        list.clear();
        w->onPaint(&list, props, {0, 0, w->getRect().w, w->getRect().h});
        return pmw::printCommands(*graphics, handle);
    }
    std::string drawnByHand() { return pmw::printCommands(*graphics, expectedHandle); }

    pmw::Context* graphics = nullptr;
    uint16_t handle = 0xFFFF;
    uint16_t expectedHandle = 0xFFFF;
    DrawList list;
    DrawList expected;
};

using PaintedControlsFixture = HandPaintedFixture<ControlsFixture>;

} // namespace qz::testing
