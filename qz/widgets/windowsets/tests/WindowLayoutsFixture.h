// A window manager with saved sets, the widget classes registered for inflation, and helpers that find
// and answer the message dialogs the "Window Layouts" window and the chooser open.
#pragma once

#include "qz/reflection/WidgetClasses.h"
#include "qz/widgets/MessageDialog.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/windowsets/tests/WindowManagerFixture.h"

#include <string>
#include <vector>

namespace qz::testing {

class WindowLayoutsFixture : public WindowManagerFixture {
protected:
    void SetUp() override {
        toolkitContext()->registerWidgetClasses = &registerBuiltinWidgetClasses;
        WindowManagerFixture::SetUp();
        registerExtendedWidgetClasses(); // the chooser
    }
    void TearDown() override {
        WindowManagerFixture::TearDown();
        toolkitContext()->registerWidgetClasses = nullptr;
    }

public:
    void saveSets(const std::vector<const char*>& names) {
        for (const char* name : names)
            manager->saveCurrentAs(name);
    }
    std::vector<std::string> setNames() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < manager->setCount(); ++i)
            out.emplace_back(manager->setAt(i)->name.view());
        return out;
    }
    // The open message dialogs of the root, oldest first.
    std::vector<QZMessageDialog*> dialogs() {
        std::vector<QZMessageDialog*> out;
        for (QZWidget* w = root->firstChild(); w; w = w->nextInList())
            if (auto* d = typedCast<QZMessageDialog>(w); d && !d->isDying()) out.push_back(d);
        return out;
    }
    QZMessageDialog* lastDialog() {
        const std::vector<QZMessageDialog*> all = dialogs();
        return all.empty() ? nullptr : all.back();
    }
    static std::string fieldText(QZMessageDialog* d, const char* id) {
        QZWidget* field = d->findByID(jx::hashId(id), nullptr);
        if (!field || field->isGone()) return "(gone)";
        return std::string(field->getText().view());
    }
    static std::string titleOf(QZMessageDialog* d) { return fieldText(d, "editfield_title_text"); }
    static std::string messageOf(QZMessageDialog* d) { return fieldText(d, "editfield_message_text"); }
    // The dialog's button ids joined as "ok,cancel".
    static std::string buttonsOf(QZMessageDialog* d) {
        std::string out;
        QZWidget* layout = d->findByID(jx::hashId("button_layout"), nullptr);
        for (QZWidget* b = layout ? layout->firstChild() : nullptr; b; b = b->nextInList()) {
            if (!out.empty()) out += ",";
            const char* names[] = {"ok", "cancel", "yes", "no"};
            const QZID ids[] = {MessageDialog::kOk, MessageDialog::kCancel, MessageDialog::kYes,
                                MessageDialog::kNo};
            for (int i = 0; i < 4; ++i)
                if (b->id == ids[i]) out += names[i];
        }
        return out;
    }
    // Types `text` into the dialog's input (when it has one) and clicks the button `id`.
    void answer(QZMessageDialog* d, QZID id, const char* text = nullptr) {
        if (text && d->getTextInput()) d->getTextInput()->setText(jx::ImmutableString(text));
        QZWidget* button = d->findByID(id, QZButton::staticTypeID());
        ASSERT_NE(button, nullptr);
        WidgetEvent click(EventType::Click);
        dispatchEvent(button, click);
        finishAnimations();
    }
};

} // namespace qz::testing
