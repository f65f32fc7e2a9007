// The message dialog: the request's two paths (the toolkit's dialog and the platform's box), the dialog's
// content, buttons, keys and clipboard copy, its placement and growth, and the one callback call that
// ends it.
#include "qz/widgets/MessageDialog.h"

#include "qz/base/Language.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/BackendI.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZBackdrop.h"
#include "qz/widgets/QZBoxLayout.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"

#include <algorithm>
#include <memory>

namespace qz {

namespace {

// Tabs indent; the message's "\n" is the node format's line break inside a quoted value.
constexpr char kMessageDialogContent[] = "\n"
                                         "QZBoxLayout\n"
                                         "\tid main_layout\n"
                                         "\tcss-class: \"padding large\"\n"
                                         "\taxis y\n"
                                         "\tdistribution available\n"
                                         "\tspacing 20\n"
                                         "\toverflow clip\n"
                                         "\tQZBoxLayout\n"
                                         "\t\tid content_layout\n"
                                         "\t\tcss-class: \"content-layout\"\n"
                                         "\t\tdistribution gravity\n"
                                         "\t\tcross-axis-size available\n"
                                         "\t\tspacing 40\n"
                                         "\t\tQZIcon\n"
                                         "\t\t\tid: \"icon\"\n"
                                         "\t\t\tgravity left top bottom\n"
                                         "\t\t\tvisibility gone\n"
                                         "\t\tQZBoxLayout\n"
                                         "\t\t\taxis y\n"
                                         "\t\t\tspacing 10\n"
                                         "\t\t\tQZBoxLayout\n"
                                         "\t\t\t\tid text_layout\n"
                                         "\t\t\t\taxis y\n"
                                         "\t\t\t\tvisibility visible\n"
                                         "\t\t\t\tspacing 5\n"
                                         "\t\t\t\tcross-axis-size gravity\n"
                                         "\t\t\t\tpadding 0 10 0 10\n"
                                         "\t\t\t\tQZEditField\n"
                                         "\t\t\t\t\tid editfield_title_text\n"
                                         "\t\t\t\t\tcss-class: \"title-text\"\n"
                                         "\t\t\t\t\tgravity left right top\n"
                                         "\t\t\t\t\tmultiline true\n"
                                         "\t\t\t\t\treadonly 1\n"
                                         "\t\t\t\t\tignore-input 1\n"
                                         "\t\t\t\t\tadapt-to-content 1\n"
                                         "\t\t\t\t\twrap 1\n"
                                         "\t\t\t\t\ttext Title text\n"
                                         "\t\t\t\t\tvisibility visible\n"
                                         "\t\t\t\t\tfocusable 0\n"
                                         "\t\t\t\t\thide-scrollbar false\n"
                                         "\t\t\t\tQZEditField\n"
                                         "\t\t\t\t\tid editfield_message_text\n"
                                         "\t\t\t\t\tcss-class: \"message-text\"\n"
                                         "\t\t\t\t\tgravity all\n"
                                         "\t\t\t\t\tmultiline 1\n"
                                         "\t\t\t\t\treadonly 1\n"
                                         "\t\t\t\t\tignore-input 1\n"
                                         "\t\t\t\t\tadapt-to-content 1\n"
                                         "\t\t\t\t\twrap 1\n"
                                         "\t\t\t\t\ttext: \"Do you wan to\\nSave?\"\n"
                                         "\t\t\t\t\tvisibility visible\n"
                                         "\t\t\t\t\tfocusable 0\n"
                                         "\t\t\tQZEditField\n"
                                         "\t\t\t\tid editfield_text_input\n"
                                         "\t\t\t\tgravity left right\n"
                                         "\t\t\t\tvisibility visible\n"
                                         "\t\t\t\tlp: pref-width: 300\n"
                                         "\tQZBoxLayout\n"
                                         "\t\tid button_layout\n"
                                         "\t\tcss-class: \"button-layout\"\n"
                                         "\t\tdistribution preferred\n"
                                         "\t\tmain-axis-align end\n"
                                         "\t\tQZButton\n"
                                         "\t\t\ttext Ok\n"
                                         "\t\t\tlp\n"
                                         "\t\t\t\tpref-width 97\n"
                                         "\n"
                                         "\n";
constexpr uint32_t kDialogWindowSettings = 0x557;
// A native window without decoration, modal to its parent.
constexpr uint32_t kDialogViewportFlags = ViewportFlags::NoDecoration | ViewportFlags::Modal;
constexpr uint32_t kActivateOnShow = 4;
// The number of fitting layouts in a row after which onLayout() stops growing the dialog. Each
// growth starts the count again.
constexpr uint8_t kLayoutPasses = 2;
constexpr double kAnimationSeconds = 0.2;
// Vertical offsets: the dialog arrives from 50 units above its place and leaves towards 40 units
// below it.
constexpr int32_t kShowSlide = -50;
constexpr int32_t kHideSlide = 40;

// The ids down to kButtonLayoutId hash the id strings of the content text. An id renamed there but
// not here is no longer found, and setup() then skips the step that needs it.
constexpr QZID kTitleFieldId = jx::hashId("editfield_title_text");
constexpr QZID kMessageFieldId = jx::hashId("editfield_message_text");
constexpr QZID kIconId = jx::hashId("icon");
constexpr QZID kInputFieldId = jx::hashId("editfield_text_input");
constexpr QZID kButtonLayoutId = jx::hashId("button_layout");
constexpr QZID kCloseShortcut = jx::hashId("close");
constexpr QZID kCopyShortcut = jx::hashId("copy");
constexpr QZID kButtonClass = jx::hashId("dialog-btn");
constexpr QZID kDefaultButtonClass = jx::hashId("dialog-btn-default");

constexpr uint32_t kVisible = 0;
constexpr uint32_t kGone = 2;

struct StandardButton {
    QZID id;
    const char* text;
};

// The order in each set is the order in which setup() adds the buttons, and the first one becomes
// the default when the request names no usable default.
constexpr StandardButton kOkButtons[] = {{MessageDialog::kOk, "OK"}};
constexpr StandardButton kOkCancelButtons[] = {{MessageDialog::kOk, "OK"},
                                               {MessageDialog::kCancel, "Cancel"}};
constexpr StandardButton kYesNoButtons[] = {{MessageDialog::kYes, "Yes"}, {MessageDialog::kNo, "No"}};
constexpr StandardButton kSaveButtons[] = {{MessageDialog::kSave, "Save"},
                                           {MessageDialog::kNoSave, "Don't Save"},
                                           {MessageDialog::kCancel, "Cancel"}};

// The standard buttons with their platform answers, in answer order 1 to 6.
constexpr QZID kNativeAnswerIds[] = {MessageDialog::kOk, MessageDialog::kCancel, MessageDialog::kYes,
                                     MessageDialog::kNo, MessageDialog::kSave,   MessageDialog::kNoSave};

// Owns the wrapped callback until the UI context hands it the platform's answer.
class NativeCompletion final : public MessageBoxCompletion {
public:
    explicit NativeCompletion(const MessageDialog::NativeCallback& callback) : callback(callback) {}
    // The platform's result is cast as it comes, so it has to use the numbering of
    // MessageBoxButton. The other two values are ignored.
    void invoke(int32_t result, int32_t, int32_t) override {
        if (callback) callback(static_cast<MessageBoxButton>(result));
    }

private:
    MessageDialog::NativeCallback callback;
};

bool isKeyEvent(uint32_t type) {
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::KeyPressed ||
           type == EventType::KeyChar;
}

} // namespace

// --- The request.

MessageBoxButton MessageDialog::nativeButtonOf(QZID id) {
    // The answer is the table position plus one: kYes at index 2 gives 3. Id 0 and ids outside the
    // table, such as those of custom buttons, give None.
    for (size_t i = 0; i < std::size(kNativeAnswerIds); ++i)
        if (id != 0 && kNativeAnswerIds[i] == id) return static_cast<MessageBoxButton>(i + 1);
    return MessageBoxButton::None;
}

// The reverse of nativeButtonOf(): answer 3 reads entry 2, kYes. A value outside 1 to 6 gives id 0
// instead of an index outside the table.
QZID MessageDialog::buttonIdOf(MessageBoxButton button) {
    const auto answer = static_cast<int32_t>(button);
    if (answer < 1 || answer > int32_t(std::size(kNativeAnswerIds))) return 0;
    return kNativeAnswerIds[answer - 1];
}

// The results are not consecutive, 3 is left out. Custom ends in the default case with -1; show()
// keeps custom sets away from the platform box for that reason.
int32_t MessageDialog::nativeButtonSetOf(ButtonSet set) {
    switch (set) {
    case Ok:
        return 0;
    case OkCancel:
        return 1;
    case YesNo:
        return 2;
    case SaveDontSaveCancel:
        return 4;
    default:
        return -1;
    }
}

// Chooses between the two paths. The platform box serves a native request with a standard button
// set and no text input, because showPlatformBox() passes on neither custom buttons nor an input
// field. All else gets the toolkit's dialog. Without an owner nothing is shown and the callback is
// not called.
void MessageDialog::show(QZWidget* owner, QZID id) const {
    if (!owner) return;
    if (native && buttons != Custom && !textInput) {
        showPlatformBox(owner);
        return;
    }
    if (QZWidget* root = owner->getRoot()) root->syncThreadFontAndScale();
    auto* dialog = new QZMessageDialog(owner, id);
    // setup() refuses when the owner is dying, before it has inserted the dialog anywhere or taken
    // the callback. The dialog is therefore still owned here, and deleting it calls nobody.
    if (!dialog->setup(title, message, *this)) delete dialog;
}

void MessageDialog::showPlatformBox(QZWidget* owner) const {
    MessageBoxRequest request;
    request.buttons = nativeButtonSetOf(buttons);
    request.icon = nativeKind;
    request.title = title;
    request.mainText = message;
    request.defaultResult = static_cast<int32_t>(nativeButtonOf(defaultButton));
    // The lambda keeps its own copy of the callback, so the answer does not depend on this request
    // object still existing.
    Callback answer = callback;
    showNative(request, owner, [answer](MessageBoxButton button) {
        // An answer of None is not reported at all, unlike the toolkit's dialog, which reports id
        // 0 when it dies without a button press.
        if (button == MessageBoxButton::None || !answer) return;
        // There is no dialog object on this path, so the callback gets null and has to check it
        // before asking for the input text.
        answer(buttonIdOf(button), nullptr);
    });
}

void MessageDialog::showNative(const MessageBoxRequest& request, QZWidget* owner,
                               const NativeCallback& callback) {
    UIContext* context = currentUIContext();
    // Without a UI context on this thread the request is dropped and the callback is not called.
    if (!context) return;
    context->showMessageBox(request, owner, std::make_unique<NativeCompletion>(callback));
}

// --- The dialog.

std::string_view QZMessageDialog::contentText() {
    // One less than sizeof, which also counts the terminating null character.
    return {kMessageDialogContent, sizeof kMessageDialogContent - 1};
}

QZMessageDialog::QZMessageDialog(QZWidget* ownerWidget, QZID dialogId) {
    // The flag word starts clear, so this changes nothing today; it keeps the dialog's own box background
    // painted should a base ever set no-background.
    changeFlags(0, WidgetFlags::NoBackground);
    setWindowSettings(kDialogWindowSettings);
    setId(dialogId);
    // The owner can die while the dialog is open, so each later use reads the pointer again and
    // checks it for null.
    owner.set(ownerWidget);
    dyingConnection.setCallback(this, &QZMessageDialog::onWidgetDying);
    destroyedConnection.setCallback(this, &QZMessageDialog::onWidgetDestroyed);
    // Both signals belong to the whole context, so the two handlers hear of other widgets as well
    // and have to pick out the owner themselves.
    if (UIContext* context = currentUIContext()) {
        dyingConnection.connect(&context->signals.widgetDying);
        destroyedConnection.connect(&context->signals.widgetDestroyed);
    }
}

QZMessageDialog::~QZMessageDialog() {
    // place() inserts the backdrop into the root beside the dialog, not under it, so it does not
    // go away with the dialog's children and has to be ended here.
    if (QZWidget* cover = backdrop.get()) QZWidget::die(cover);
    // A dialog destroyed without dying drops its callback uncalled.
    callback.reset();
    dyingConnection.disconnect();
    destroyedConnection.disconnect();
}

// Builds the dialog in a fixed order: load the content, fill in texts, icon and input field,
// replace the buttons, choose the default, create the backdrop, then place, activate and focus. It
// returns false only when the owner is gone or dying, and then nothing has been loaded or
// inserted.
bool QZMessageDialog::setup(const jx::ImmutableString& titleText, const jx::ImmutableString& messageText,
                            const MessageDialog& request) {
    BuildScope build;
    QZWidget* ownerWidget = owner.get();
    if (!ownerWidget || ownerWidget->isDyingInTree()) return false;
    loadFromText(contentText());
    // Taken over only after the owner check, so a refused setup leaves no callback behind to be
    // called.
    callback = request.callback;
    keyboardNavigation = request.keyboardNavigation;

    if (auto* field = typedCast<QZEditField>(findByID(kTitleFieldId, QZEditField::staticTypeID()))) {
        field->setText(titleText);
        // Hiding the empty field does more than save space: copyTexts() takes visible fields only,
        // so an empty title adds no blank first line to the copy.
        field->setVisibility(titleText.empty() ? kGone : kVisible);
    }
    if (auto* field = typedCast<QZEditField>(findByID(kMessageFieldId, QZEditField::staticTypeID()))) {
        field->setStyling(request.messageStyling != 0);
        field->setText(messageText);
        field->setVisibility(messageText.empty() ? kGone : kVisible);
    }
    if (QZWidget* icon = findByID(kIconId, nullptr)) {
        // The icon is chosen by CSS class alone. With no class given the widget is hidden, as an
        // icon without one would only take up room.
        if (request.icon != 0) icon->addCssClass(request.icon);
        icon->setVisibility(request.icon != 0 ? kVisible : kGone);
    }
    // After this block the pointer is set only if the request asked for input. getText() and the
    // focus step at the end treat null as a dialog without input.
    textInputField = typedCast<QZEditField>(findByID(kInputFieldId, QZEditField::staticTypeID()));
    if (textInputField) {
        if (request.textInput) {
            textInputField->setPlaceholder(request.inputPlaceholder);
            textInputField->setText(request.inputText);
            textInputField->setFocusSelectAll(true);
        } else {
            textInputField->setVisibility(kGone);
            textInputField = nullptr;
        }
    }

    QZWidget* buttonLayout = findByID(kButtonLayoutId, nullptr);
    // The content text carries a sample button. Left in place, it would stand before the request's
    // buttons and be picked as the fallback default.
    if (buttonLayout) buttonLayout->deleteAllChildren();
    auto addStandard = [this](const auto& set) {
        for (const StandardButton& b : set)
            addButton(b.id, jx::ImmutableString::fromLiteral(b.text));
    };
    switch (request.buttons) {
    case MessageDialog::Ok:
        addStandard(kOkButtons);
        break;
    case MessageDialog::OkCancel:
        addStandard(kOkCancelButtons);
        break;
    case MessageDialog::YesNo:
        addStandard(kYesNoButtons);
        break;
    case MessageDialog::SaveDontSaveCancel:
        addStandard(kSaveButtons);
        break;
    case MessageDialog::Custom:
        for (const MessageDialogButton& b : request.customButtons)
            addButton(b.id, b.text);
        break;
    }
    // Falls back to the first button when the requested id is 0 or belongs to no button. If that
    // first button has id 0 itself, the dialog has no default and Enter is not handled as a
    // default press.
    if (!setDefaultButton(request.defaultButton) && buttonLayout && buttonLayout->firstChild())
        setDefaultButton(buttonLayout->firstChild()->id);

    // Has to exist before place(), which inserts it into the root along with the dialog.
    if (request.modal) backdrop.set(new QZBackdrop);
    if (QZWidget* root = ownerWidget->getRoot()) place(root);

    activate(this, kActivateOnShow, FocusReason::None);
    // Comes last because setDefaultButton() has already focused a button. In a dialog with input
    // the field should end up with the focus, so that typing goes there.
    if (textInputField) QZWidget::setFocus(textInputField, FocusReason::Pointer, false);
    return true;
}

// Sizes and centres the dialog in one of two ways. Where platform windows are supported it gets a
// window viewport of its own and may reach beyond the root. Otherwise it stays inside the root and
// is clipped to it.
void QZMessageDialog::place(QZWidget* root) {
    UIContext* context = currentUIContext();
    const jx::RectT<int32_t> area = root->getRect();
    if (context && context->viewports.supportsPlatformWindows()) {
        AnimationSuspendScope still(&context->animations);
        root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
        const jx::RectT<int32_t> sized = getSizedRect(0);
        // Not limited to the root, as the dialog gets its own window: 600 wide over a root 400
        // wide, it starts at x -100 and sticks out equally on both sides.
        setRect({(area.w - sized.w) / 2, (area.h - sized.h) / 2, sized.w, sized.h});
        Viewport* parent = context->viewports.findViewportOfWidget(owner.get());
        // An owner without a viewport of its own falls back to the current one, so that the new
        // window still has a parent to be modal to.
        if (!parent) parent = currentViewport();
        if (Viewport* own = context->viewports.createWindowViewport(this, kDialogViewportFlags, parent)) {
            WindowSettingsRecord record;
            record.parent = parent;
            context->viewports.updatePlatformWindow(own, record);
        }
        if (QZWidget* cover = backdrop.get())
            root->insertChildRelative(cover, ChildRelation::Before, nullptr, 0);
        return;
    }
    // Here both share the root, so the backdrop goes in first and the dialog follows it as the
    // later sibling. In the branch above the order does not matter in this way, since the dialog
    // has its own window.
    if (QZWidget* cover = backdrop.get()) root->insertChildRelative(cover, ChildRelation::Before, nullptr, 0);
    root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
    const jx::RectT<int32_t> sized = getSizedRect(0);
    // The lower bound of 0 keeps the top left corner in view when the dialog is larger than the
    // root. At 600 wide in a root of 400, x is 0 instead of -100, and the intersection then cuts
    // the width to 400.
    const jx::RectT<int32_t> centred{std::max(0, (area.w - sized.w) / 2), std::max(0, (area.h - sized.h) / 2),
                                     sized.w, sized.h};
    jx::RectT<int32_t> clipped = jx::RectT<int32_t>::intersect(centred, {0, 0, area.w, area.h});
    // With nothing left after clipping, as in a root of zero size, the dialog keeps its centred
    // position and gets an empty size.
    if (clipped.w <= 0 || clipped.h <= 0) clipped = {centred.x, centred.y, 0, 0};
    setOuterRect(clipped);
}

void QZMessageDialog::addButton(QZID buttonId, const jx::ImmutableString& defaultText) {
    QZWidget* buttonLayout = findByID(kButtonLayoutId, QZBoxLayout::staticTypeID());
    if (!buttonLayout) return;
    auto* button = new QZButton;
    button->setId(buttonId);
    // The translation is looked up by the button's id and the given text is the fallback. A custom
    // button that reuses a standard id therefore shows that id's translation if there is one.
    button->setText(translations().getStringOr(buttonId, defaultText));
    button->addCssClass(kButtonClass);
    buttonLayout->insertChildRelative(button, ChildRelation::Before, nullptr, 0);
}

// Makes the button the one Enter presses, marks it with the default class and focuses it. For id 0
// or an id without a button it returns false and leaves the earlier default as it was, which
// setup() uses to try its fallback.
bool QZMessageDialog::setDefaultButton(QZID buttonId) {
    if (buttonId == 0) return false;
    QZWidget* button = findByID(buttonId, QZButton::staticTypeID());
    if (!button) return false;
    // Only one button may carry the default class, so it is taken from the previous one first.
    // Choosing the same button again skips this.
    if (defaultButton != buttonId) {
        if (QZWidget* previous = findByID(defaultButton, QZButton::staticTypeID()))
            previous->removeClass(kDefaultButtonClass);
    }
    defaultButton = buttonId;
    button->addCssClass(kDefaultButtonClass);
    QZWidget::setFocus(button, FocusReason::None, false);
    return true;
}

// Calls the callback at most once in the dialog's life. It is emptied before the call, so when the
// callback closes the dialog, or onDie() runs after a button press, the second call finds nothing.
// The local copy also keeps the function alive if it deletes the dialog while running, and no
// member is touched afterwards.
void QZMessageDialog::invokeCallback(QZID buttonId) {
    MessageDialog::Callback pending = std::move(callback);
    callback.reset();
    if (pending) pending(buttonId, this);
}

jx::ImmutableString QZMessageDialog::getText() const {
    // An empty result can mean either a dialog without input or a field left empty.
    return textInputField ? textInputField->getText() : jx::ImmutableString();
}

// Ends the dialog for a pressed button: first the callback, then a Click from the dialog itself
// carrying the button's id, then the close. Either of the first two steps may run code that
// deletes the dialog, so it is checked after each.
bool QZMessageDialog::clickButton(QZWidget* button) {
    // Read before the callback, which may delete the dialog and the button with it.
    const QZID buttonId = button->id;
    WidgetSafePtrT<QZWidget> alive(this);
    invokeCallback(buttonId);
    if (!alive) return true;
    // The callback may have ended the owner. The Click is then left out, but the dialog still has
    // to close.
    if (!owner.get()) {
        close(this);
        return true;
    }
    WidgetEvent click(EventType::Click);
    click.id = buttonId;
    // The event is aimed at the dialog and not at the button, so the first test in onEvent() does
    // not take it for another press.
    dispatchEvent(this, click);
    if (alive) close(this);
    return true;
}

void QZMessageDialog::copyTexts() {
    // Two entries are enough, since the loop below visits two fields and adds at most one text for
    // each.
    jx::ImmutableString texts[2];
    int32_t count = 0;
    for (const QZID fieldId : {kTitleFieldId, kMessageFieldId}) {
        QZWidget* field = findByID(fieldId, QZEditField::staticTypeID());
        if (field && field->getVisibility() == kVisible) texts[count++] = field->getText();
    }
    // Title and message are joined by a line break: "Save" and "Sure?" become two lines. A single
    // visible text is copied alone, and with neither visible the clipboard is set to an empty
    // text.
    if (count == 2) {
        std::string joined(texts[0].view());
        joined += '\n';
        joined += texts[1].view();
        setClipboardText(jx::ImmutableString(joined.data(), joined.size()));
        return;
    }
    setClipboardText(count == 1 ? texts[0] : jx::ImmutableString());
}

// The order of the tests matters. Button clicks, the two shortcuts, Enter and forwarded pointer
// events are taken before the window's own handling, and keyboard navigation gets only what the
// window left over.
bool QZMessageDialog::onEvent(const WidgetEvent& event) {
    QZWidget* target = event.target;
    // Accepts buttons at any depth inside the dialog. Clicks aimed at the dialog itself are
    // excluded, because clickButton() sends one of those.
    if (event.type == EventType::Click && target && target != this && typedCast<QZButton>(target) &&
        isSelfOrAncestor(this, target))
        return clickButton(target);
    if (event.type == EventType::Shortcut && event.id == kCloseShortcut) {
        WidgetEvent click(EventType::Click);
        // Runs as a click on the close button, so the shortcut and the button share one way of
        // closing.
        dispatchEvent(&getCloseButton(), click);
        return true;
    }
    if (event.type == EventType::Shortcut && event.id == kCopyShortcut) {
        copyTexts();
        return true;
    }
    // Plain Enter presses the default button, unless the event's target has the KeyClick flag.
    // Such a target, for example another button holding the focus, is left to deal with the key
    // itself.
    if (event.type == EventType::KeyDown && event.specialKey == KeyCode::Enter && event.modifiers == 0 &&
        defaultButton != 0 && !(target && (target->getFlags() & WidgetFlags::KeyClick))) {
        if (QZWidget* button = findByID(defaultButton, QZButton::staticTypeID())) {
            WidgetEvent click(EventType::Click);
            // Sent to the button rather than handled here, so it arrives as a normal button click
            // and reaches clickButton() by the same way as a pointer press.
            dispatchEvent(button, click);
        }
        return true;
    }
    if (forwardsPointerToParent(event.type)) {
        // A dialog moved with a native window of its own sees the pointer in that window's coordinates
        // while the capture lies inside it; the parent, which places the window, gets the events.
        WidgetEvent copy = event;
        dispatchEvent(getParent(), copy);
        return true;
    }
    if (QZWindow::onEvent(event)) return true;
    // With keyboard navigation on, the key events the window left are all consumed here, so they
    // do not travel on past the dialog. Only KeyDown moves the focus; the other kinds are
    // swallowed.
    if (!keyboardNavigation || !isKeyEvent(event.type)) return false;
    if (event.type == EventType::KeyDown) {
        QZWidget* focused = getFocusedWidget();
        // With nothing focused the move starts from the dialog itself.
        moveFocusByKey(focused ? focused : this, int32_t(event.specialKey), event.modifiers);
    }
    return true;
}

// All the conditions have to hold together: a mouse or touch press, release or move, the
// NoAnimation window setting, a parent to receive the event, the PressChain flag and a widget
// holding the capture.
bool QZMessageDialog::forwardsPointerToParent(uint32_t type) const {
    const bool pointer = type == EventType::MouseDown || type == EventType::MouseUp ||
                         type == EventType::MouseMove || type == EventType::TouchDown ||
                         type == EventType::TouchUp || type == EventType::TouchMove;
    return pointer && (getWindowSettings() & WindowSettings::NoAnimation) && getParent() &&
           (getFlags2() & WidgetFlags2::PressChain) && getCapturedWidget();
}

// Grows the dialog until its content fits, then stops interfering. Growth causes further layouts,
// and wrapped text may ask for a new height at the new width, so the dialog has to fit in several
// layouts in a row before the check ends.
void QZMessageDialog::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWindow::onLayout(area, force, transformed);
    // Once the count has run out the size is left alone, so a dialog made smaller later is not
    // pushed back to its preferred size.
    if (layoutPasses == 0) return;
    const jx::RectT<int32_t> preferred = getSizedRect(0);
    if (rect.w >= preferred.w && rect.h >= preferred.h) {
        --layoutPasses;
        return;
    }
    layoutPasses = kLayoutPasses;
    // Each side only ever grows: a dialog already wider than preferred keeps its width while its
    // height is raised.
    const int32_t w = std::max(rect.w, preferred.w), h = std::max(rect.h, preferred.h);
    // Half the growth goes to each side, which keeps the centre in place: from 300 by 100 to 340
    // by 160 the corner moves 20 left and 30 up.
    const int32_t dx = (w - rect.w) / 2, dy = (h - rect.h) / 2;
    UIContext* context = currentUIContext();
    // With a window of its own the dialog is moved and resized through that window, and its rect
    // is not set here.
    if (Viewport* own = getViewport(); own && context) {
        context->viewports.setPlatformPosition(own, {own->x - dx, own->y - dy});
        context->viewports.setPlatformSize(own, {w, h});
        return;
    }
    // The rect itself grows: growing the outer rect would shrink it by the skin margins again and never fit.
    setRect({rect.x - dx, rect.y - dy, w, h});
}

void QZMessageDialog::onDie() {
    // Id 0 reports an end without a button press. After a press the callback has already been used
    // up and this does nothing. It runs before the base class so that the callback still finds the
    // dialog's content.
    invokeCallback(0);
    if (QZWidget* cover = backdrop.get()) QZWidget::die(cover);
    QZWindow::onDie();
}

// Fades in and slides down at the same time, both over 0.2 seconds: a dialog placed at y 200
// starts at 150. Returns false, with nothing started, when animation is not allowed.
bool QZMessageDialog::animateShow() {
    if (!mayAnimate()) return false;
    AnimationManager& animations = currentAnimationManager();
    animations.startAnimation(new WidgetAnimationOpacity(this, kHiddenOpacity, 1.0f, false),
                              jx::Easing::SmoothStep, kAnimationSeconds, AnimationTiming::AtFirstUpdate);
    animations.startAnimation(
        new WidgetAnimationRect(this, {0, kShowSlide, 0, 0}, RectAnimationMode::FromDelta),
        jx::Easing::EaseOutCubic, kAnimationSeconds, AnimationTiming::AtFirstUpdate);
    return true;
}

// The counterpart of animateShow(): the dialog fades out while it slides on downwards, from y 200
// towards 240.
bool QZMessageDialog::animateHide() {
    if (!mayAnimate()) return false;
    AnimationManager& animations = currentAnimationManager();
    animations.startAnimation(new WidgetAnimationOpacity(this, 1.0f, kHiddenOpacity, true),
                              jx::Easing::SmoothStep, kAnimationSeconds, AnimationTiming::AtFirstUpdate);
    animations.startAnimation(
        new WidgetAnimationRect(this, {0, kHideSlide, 0, 0}, RectAnimationMode::ToDelta),
        jx::Easing::SmoothStep, kAnimationSeconds, AnimationTiming::AtFirstUpdate);
    return true;
}

// Closes the dialog when its owner dies, or any ancestor of the owner, since the owner goes down
// with it. The dialog's own death is skipped, and so is everything once it is dying, so that
// close() is not started again from within itself.
void QZMessageDialog::onWidgetDying(QZWidget* widget, bool&) {
    QZWidget* ownerWidget = owner.get();
    if (widget == this || isDying()) return;
    if (!ownerWidget || isSelfOrAncestor(widget, ownerWidget)) close(this);
}

// Covers an owner that was destroyed without its dying being noticed. The widget is not compared
// with the owner; what counts is that the owner pointer now reads null.
void QZMessageDialog::onWidgetDestroyed(QZWidget* widget) {
    if (widget == this || isDying()) return;
    if (!owner.get()) close(this);
}

} // namespace qz
