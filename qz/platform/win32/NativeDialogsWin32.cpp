// File dialogs through IFileOpenDialog / IFileSaveDialog, message boxes through TaskDialogIndirect with
// MessageBoxW as the fallback.
#include "qz/platform/win32/NativeDialogsWin32.h"

#include "qz/platform/NativeDialogs.h"
#include "qz/platform/win32/DragDropWin32.h"

#include "jx/Utf16.h"

#include <commctrl.h>

#include <memory>

namespace qz::platform {

namespace native_dialogs_win32 {

// Runs a modal file dialog or message box on the calling thread and turns the outcome into the
// request's status or result code. A file dialog goes through a fixed sequence: COM is
// initialised, the dialog object is created, set up and shown, and the chosen shell items are read
// back as UTF-8 paths. A message box goes to the task dialog when comctl32 offers one and to
// MessageBoxW otherwise, with one process-wide flag able to hide the first route. Wide strings are
// built just before the system call and must live until it returns, since the system structures
// hold bare pointers into them.
constexpr HRESULT kCancelled = HRESULT(0x800704C7); // HRESULT_FROM_WIN32(ERROR_CANCELLED)

template <class T>
struct ComRelease {
    void operator()(T* object) const {
        if (object) object->Release();
    }
};
// Owns the single reference that a creating or getting call hands out, so the early returns below
// release it too.
template <class T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

std::string toUtf8(const wchar_t* wide) {
    return std::string(jx::utf16ToUtf8(wide).view());
}

// An item's display name of the given form as UTF-8; false when it cannot be had.
bool itemName(IShellItem* item, SIGDN form, std::string& out) {
    // The shell allocates the name and the caller must free it. It is converted to a separate
    // string first, and on failure `out` keeps its old value.
    wchar_t* name = nullptr;
    if (FAILED(item->GetDisplayName(form, &name)) || !name) return false;
    out = toUtf8(name);
    CoTaskMemFree(name);
    return true;
}

// Reads the choice after Show has succeeded. The single-choice kinds write to paths[0], which
// exists because runFileDialog sized the list to one entry for them.
int32_t collectResult(IFileDialog* dialog, int32_t kind, std::vector<std::string>& paths) {
    if (kind == FileDialogKind::OpenFiles) {
        IShellItemArray* raw = nullptr;
        // The downcast holds because createDialog asks for IFileOpenDialog for this kind.
        if (FAILED(static_cast<IFileOpenDialog*>(dialog)->GetResults(&raw)) || !raw)
            return FileDialogStatus::Failed;
        ComPtr<IShellItemArray> items(raw);
        appendFileSystemPaths(items.get(), paths);
        // Accepted even when no selected item had a file-system path, so the list can be empty
        // here.
        return FileDialogStatus::Accepted;
    }
    IShellItem* raw = nullptr;
    const HRESULT got = dialog->GetResult(&raw);
    ComPtr<IShellItem> item(raw);
    if (kind == FileDialogKind::ChooseFolder) {
        // A folder without a parsing name still counts as chosen; its path stays empty.
        if (SUCCEEDED(got) && item) itemName(item.get(), SIGDN_DESKTOPABSOLUTEPARSING, paths[0]);
        return FileDialogStatus::Accepted;
    }
    // Unlike a folder, a file without a file-system path is a failure, as the caller would have
    // nothing to open or write.
    if (FAILED(got) || !item || !itemName(item.get(), SIGDN_FILESYSPATH, paths[0]))
        return FileDialogStatus::Failed;
    return FileDialogStatus::Accepted;
}

// A folder that parses but cannot be opened as a shell folder is ignored too: wine makes an item even of a
// malformed "::" name, and a dialog started in it has no current folder and refuses every typed name, so
// it could only be cancelled.
void setFolder(IFileDialog* dialog, const jx::ImmutableString& folder) {
    if (folder.empty()) return;
    const std::wstring wide = jx::utf8ToWide(folder.view());
    void* raw = nullptr;
    if (FAILED(SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_IShellItem, &raw)) || !raw) return;
    ComPtr<IShellItem> item(static_cast<IShellItem*>(raw));
    void* opened = nullptr;
    // The bind is a probe: the opened folder is not used, it just proves that the item can be
    // browsed.
    if (FAILED(item->BindToHandler(nullptr, BHID_SFObject, IID_IShellFolder, &opened)) || !opened) return;
    ComPtr<IShellFolder> browsable(static_cast<IShellFolder*>(opened));
    dialog->SetFolder(item.get());
}

void addOptions(IFileDialog* dialog, FILEOPENDIALOGOPTIONS options) {
    // The dialog starts with default options of its own. They are read first and kept, and if they
    // cannot be read nothing is set.
    FILEOPENDIALOGOPTIONS current = 0;
    if (SUCCEEDED(dialog->GetOptions(&current))) dialog->SetOptions(current | options);
}

// The dialog object of a kind, null when it cannot be made.
ComPtr<IFileDialog> createDialog(int32_t kind) {
    // CoCreateInstance stores a pointer of exactly the requested interface, so the void pointer
    // must be cast back to that type before it converts to IFileDialog.
    void* raw = nullptr;
    if (kind == FileDialogKind::SaveFile) {
        if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_ALL, IID_IFileSaveDialog, &raw)))
            return nullptr;
        return ComPtr<IFileDialog>(static_cast<IFileSaveDialog*>(raw));
    }
    // A folder picker is the open dialog asked for its base interface; FOS_PICKFOLDERS, added in
    // runFileDialog, makes it choose folders.
    const IID& iid = kind == FileDialogKind::ChooseFolder ? IID_IFileDialog : IID_IFileOpenDialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_ALL, iid, &raw))) return nullptr;
    if (kind == FileDialogKind::ChooseFolder) return ComPtr<IFileDialog>(static_cast<IFileDialog*>(raw));
    return ComPtr<IFileDialog>(static_cast<IFileOpenDialog*>(raw));
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

bool gUseTaskDialog = true;

TaskDialogIndirectFunction taskDialogIndirect() {
    // Looked up once per process; a failed lookup is remembered.
    static const TaskDialogIndirectFunction function = [] {
        // The library is not freed, which keeps the remembered function pointer valid.
        HMODULE comctl = LoadLibraryW(L"comctl32.dll");
        return comctl ? reinterpret_cast<TaskDialogIndirectFunction>(
                            reinterpret_cast<void (*)()>(GetProcAddress(comctl, "TaskDialogIndirect")))
                      : nullptr;
    }();
    // The flag is tested outside the remembered lookup, so switching it back on returns the same
    // pointer.
    return gUseTaskDialog ? function : nullptr;
}

PCWSTR mainIconOf(int32_t icon) {
    switch (icon) {
    case 1:
    case 4:
        return TD_INFORMATION_ICON;
    case 2:
        return TD_WARNING_ICON;
    case 3:
        return TD_ERROR_ICON;
    default:
        return nullptr;
    }
}

int32_t showTaskDialog(TaskDialogIndirectFunction show, HWND owner, const MessageBoxRequest& request) {
    const std::vector<MessageBoxButton> buttons = messageBoxButtons(request.buttons);
    std::vector<std::wstring> texts;
    // The entries keep c_str() pointers into these strings. Growing the vector would move the
    // strings and leave pointers to short ones dangling, so the full size is reserved first.
    texts.reserve(buttons.size());
    std::vector<TASKDIALOG_BUTTON> entries;
    for (const MessageBoxButton& button : buttons) {
        texts.push_back(jx::utf8ToWide(button.text));
        entries.push_back(TASKDIALOG_BUTTON{button.identifier, texts.back().c_str()});
    }
    const std::wstring title = jx::utf8ToWide(request.title.view());
    const std::wstring mainText = jx::utf8ToWide(request.mainText.view());
    const std::wstring detail = jx::utf8ToWide(request.detail.view());
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    // Cancellation lets Escape and the close box end the dialog even without a Cancel button, so
    // `pressed` can be IDCANCEL although no entry has that identifier.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.empty() ? nullptr : title.c_str();
    config.pszMainInstruction = mainText.empty() ? nullptr : mainText.c_str();
    config.pszContent = detail.empty() ? nullptr : detail.c_str();
    config.pszMainIcon = mainIconOf(request.icon);
    config.cButtons = UINT(entries.size());
    config.pButtons = entries.empty() ? nullptr : entries.data();
    // Without buttons there is no element to index; the default stays 0 and the task dialog
    // supplies its own OK button.
    if (!buttons.empty())
        config.nDefaultButton = buttons[defaultButtonIndex(buttons, request.defaultResult)].identifier;
    int pressed = 0;
    if (FAILED(show(&config, &pressed, nullptr, nullptr))) return MessageBoxResult::None;
    return taskDialogResult(buttons, pressed);
}

} // namespace native_dialogs_win32

void useTaskDialog(bool use) {
    native_dialogs_win32::gUseTaskDialog = use;
}

HRESULT setDialogFileTypes(IFileDialog* dialog, const std::vector<FileDialogFilter>& filters) {
    const std::vector<FileTypeSpec> specs = fileTypeSpecs(filters);
    std::vector<std::wstring> texts;
    // Two strings per type, so 3 types reserve 6. `name` is taken before the pattern is pushed,
    // and a reallocation in between could invalidate it.
    texts.reserve(specs.size() * 2);
    std::vector<COMDLG_FILTERSPEC> entries;
    for (const FileTypeSpec& spec : specs) {
        texts.push_back(jx::utf8ToWide(spec.name));
        const wchar_t* name = texts.back().c_str();
        texts.push_back(jx::utf8ToWide(spec.pattern));
        entries.push_back(COMDLG_FILTERSPEC{name, texts.back().c_str()});
    }
    return dialog->SetFileTypes(UINT(entries.size()), entries.data());
}

void appendFileSystemPaths(IShellItemArray* items, std::vector<std::string>& paths) {
    DWORD count = 0;
    if (FAILED(items->GetCount(&count))) return;
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* raw = nullptr;
        // Stopping here keeps the paths already appended.
        if (FAILED(items->GetItemAt(i, &raw)) || !raw) return;
        native_dialogs_win32::ComPtr<IShellItem> item(raw);
        SFGAOF attributes = 0;
        // GetAttributes answers S_FALSE when the item lacks the attribute. That is not a failure,
        // so the bit itself is tested next.
        if (FAILED(item->GetAttributes(SFGAO_FILESYSTEM, &attributes))) return;
        // Virtual items are skipped: a file, a virtual item and a file give two paths.
        if (!(attributes & SFGAO_FILESYSTEM)) continue;
        std::string path;
        if (native_dialogs_win32::itemName(item.get(), SIGDN_FILESYSPATH, path))
            paths.push_back(std::move(path));
    }
}

int32_t runFileDialog(HWND owner, const FileDialogRequest& request, std::vector<std::string>& paths) {
    using namespace native_dialogs_win32;
    const int32_t kind = request.kind;
    // Rejected before `paths` is touched. The test relies on the kinds being consecutive numbers
    // from OpenFile to ChooseFolder.
    if (kind < FileDialogKind::OpenFile || kind > FileDialogKind::ChooseFolder)
        return FileDialogStatus::Failed;
    paths.assign(kind == FileDialogKind::OpenFiles ? 0 : 1, std::string());
    // Declared before the dialog so that it is destroyed after it: interfaces must be released
    // before CoUninitialize. A thread already in a single-threaded apartment gets S_FALSE, which
    // counts as success and is balanced; one in a multithreaded apartment fails here.
    const ComGuard com(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    if (!com.succeeded()) return FileDialogStatus::Failed;
    ComPtr<IFileDialog> dialog = createDialog(kind);
    if (!dialog) return FileDialogStatus::Failed;
    if (kind != FileDialogKind::ChooseFolder) setDialogFileTypes(dialog.get(), request.filters);
    setFolder(dialog.get(), request.folder);
    if (!request.title.empty()) dialog->SetTitle(jx::utf8ToWide(request.title.view()).c_str());
    if (kind == FileDialogKind::OpenFiles) addOptions(dialog.get(), FOS_ALLOWMULTISELECT);
    if (kind == FileDialogKind::ChooseFolder) addOptions(dialog.get(), FOS_PICKFOLDERS);
    if (kind == FileDialogKind::SaveFile && !request.fileName.empty())
        dialog->SetFileName(jx::utf8ToWide(request.fileName.view()).c_str());
    const HRESULT shown = dialog->Show(owner);
    // Cancelling is itself a failure code, so it must be tested before FAILED.
    if (shown == kCancelled) return FileDialogStatus::Cancelled;
    if (FAILED(shown)) return FileDialogStatus::Failed;
    return collectResult(dialog.get(), kind, paths);
}

int32_t runMessageBox(HWND owner, const MessageBoxRequest& request) {
    using namespace native_dialogs_win32;
    // The fallback depends on the function being absent; a task dialog that fails to show gives
    // None and is not retried.
    if (const TaskDialogIndirectFunction show = taskDialogIndirect())
        return showTaskDialog(show, owner, request);
    const std::wstring title = jx::utf8ToWide(request.title.view());
    const std::wstring text = jx::utf8ToWide(request.mainText.view());
    const int answer =
        MessageBoxW(owner, text.c_str(), title.c_str(), messageBoxStyle(request.buttons, request.icon));
    return messageBoxAnswerResult(request.buttons, answer);
}

} // namespace qz::platform
