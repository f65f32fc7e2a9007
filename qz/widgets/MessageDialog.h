// qz::MessageDialog, the request a caller fills to ask the user a question, and qz::QZMessageDialog, the
// window that asks it: a title, a message, an optional icon and one-line text input, and a row of
// buttons whose identifier reaches the request's callback. A request may ask for the platform's own
// message box instead.
#pragma once

#include "jx/Function.h"
#include "jx/Hash.h"
#include "jx/ImmutableString.h"
#include "jx/Signal.h"
#include "qz/base/QZID.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/platform/NativeDialogs.h"
#include "qz/widgets/QZWindow.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

class QZEditField;
class QZMessageDialog;
struct MessageBoxRequest;

// The answer of a platform message box.
enum class MessageBoxButton : int32_t {
    None = platform::MessageBoxResult::None,
    Ok = platform::MessageBoxResult::Ok,
    Cancel = platform::MessageBoxResult::Cancel,
    Yes = platform::MessageBoxResult::Yes,
    No = platform::MessageBoxResult::No,
    Save = platform::MessageBoxResult::Save,
    NoSave = platform::MessageBoxResult::DontSave,
};

// One button of the custom set.
struct MessageDialogButton {
    QZID id = 0;
    jx::ImmutableString text;
};

// The caller owns the request and may destroy it as soon as show returns: the dialog keeps copies.
// Application thread only.
class MessageDialog {
public:
    enum ButtonSet : int32_t { Ok = 0, OkCancel = 1, YesNo = 2, SaveDontSaveCancel = 3, Custom = 4 };

    // Receives the pressed button's identifier and the dialog (null for the platform box), or 0 when the
    // dialog went away without a button.
    using Callback = jx::Function<void(QZID, QZMessageDialog*)>;
    using NativeCallback = jx::Function<void(MessageBoxButton)>;

    // The standard buttons' identifiers.
    static constexpr QZID kOk = jx::hashId("MessageDialog.ok");
    static constexpr QZID kCancel = jx::hashId("MessageDialog.cancel");
    static constexpr QZID kYes = jx::hashId("MessageDialog.yes");
    static constexpr QZID kNo = jx::hashId("MessageDialog.no");
    static constexpr QZID kSave = jx::hashId("MessageDialog.save");
    static constexpr QZID kNoSave = jx::hashId("MessageDialog.nosave");

    MessageDialog(ButtonSet buttons, QZID icon) : buttons(buttons), icon(icon) {}

    // Shows the dialog for `owner` (nothing without one); `id` becomes the dialog window's widget id.
    void show(QZWidget* owner, QZID id = 0) const;
    // Hands the platform request to the UI context, which calls `callback` once with the answer
    // (MessageBoxButton::None when the box could not be shown).
    static void showNative(const MessageBoxRequest& request, QZWidget* owner, const NativeCallback& callback);

    // A standard button's platform answer, and back; None and 0 for anything else.
    static MessageBoxButton nativeButtonOf(QZID id);
    static QZID buttonIdOf(MessageBoxButton button);
    // The platform's button set for ours (Save, Don't Save and Cancel is the platform's set 4); -1 for
    // the custom set, which the platform cannot show.
    static int32_t nativeButtonSetOf(ButtonSet set);

    ButtonSet buttons;
    std::vector<MessageDialogButton> customButtons;
    QZID defaultButton = 0;      // 0: the first button
    jx::ImmutableString title;   // hidden when empty
    jx::ImmutableString message; // hidden when empty
    QZID icon;                   // CSS class of the icon widget; 0: no icon
    Callback callback;
    jx::ImmutableString inputText;
    jx::ImmutableString inputPlaceholder;
    uint8_t modal = 0;          // a backdrop behind the dialog
    uint8_t messageStyling = 0; // inline markup in the message
    uint8_t textInput = 0;
    uint8_t keyboardNavigation = 1; // unhandled keys move the focus between the dialog's controls
    uint8_t native = 0;             // the platform's message box when the request allows it
    int32_t nativeKind = 0;         // the platform box's icon kind

private:
    void showPlatformBox(QZWidget* owner) const;
};

// Application thread only. Lives from MessageDialog::show until a button, the "close" shortcut, the
// window's close button or its owner's death closes it; the callback runs exactly once while it lives.
class QZMessageDialog : public QZWindow {
    QZOBJECT(QZMessageDialog, QZWindow)

public:
    // The layout description inflated into every dialog.
    static std::string_view contentText();

    QZMessageDialog(QZWidget* owner, QZID id);
    ~QZMessageDialog() override;

    // Builds the content for the request; false (nothing built) when the owner is already gone.
    bool setup(const jx::ImmutableString& title, const jx::ImmutableString& message,
               const MessageDialog& request);
    // Appends a button with the language table's text for `id`, else `defaultText`.
    void addButton(QZID id, const jx::ImmutableString& defaultText);
    // False for 0 or when no button has the id.
    bool setDefaultButton(QZID id);
    // Takes the pending callback out and calls it once with (id, this).
    void invokeCallback(QZID id);

    QZID getDefaultButton() const noexcept { return defaultButton; }
    QZWidget* getOwner() const noexcept { return owner.get(); }
    QZWidget* getBackdrop() const noexcept { return backdrop.get(); }
    QZEditField* getTextInput() const noexcept { return textInputField; }
    bool hasPendingCallback() const noexcept { return static_cast<bool>(callback); }

    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onDie() override;
    // Events bubble from the dialog to the widget it belongs to.
    QZWidget* getLogicalParent() const override { return owner.get(); }
    bool animateShow() override;
    bool animateHide() override;
    // The text input's text; empty without one.
    jx::ImmutableString getText() const override;

    virtual void onWidgetDying(QZWidget* widget, bool& takeOver);
    virtual void onWidgetDestroyed(QZWidget* widget);

private:
    void place(QZWidget* root);
    void copyTexts();
    // Pointer events go to the parent while the dialog has a native window of its own (window setting
    // 0x800) and the widget holding the capture lies inside it.
    bool forwardsPointerToParent(uint32_t type) const;
    bool clickButton(QZWidget* button);

    jx::Slot<QZWidget*, bool&> dyingConnection;
    jx::Slot<QZWidget*> destroyedConnection;
    uint8_t layoutPasses = 2; // layout passes that may still grow the dialog to fit
    WidgetSafePtrT<QZWidget> backdrop;
    WidgetSafePtrT<QZWidget> owner;
    MessageDialog::Callback callback;
    QZEditField* textInputField = nullptr;
    QZID defaultButton = 0;
    uint8_t keyboardNavigation = 1;
};

} // namespace qz
