// Edit-field tests with the widget classes registered, so that the find bar's resource tree inflates.
#pragma once

#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/tests/EditFieldFixture.h"

namespace qz::testing {

class TextEditorFixture : public EditFieldFixture {
public:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        EditFieldFixture::SetUp();
    }
};

} // namespace qz::testing
