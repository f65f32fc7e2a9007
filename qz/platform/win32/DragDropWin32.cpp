// The drop target, drag source and data object of OLE drag and drop, and the file-list reading and
// building they share.
#include "qz/platform/win32/DragDropWin32.h"

#include "qz/platform/DropFiles.h"

#include "jx/Utf16.h"

#include <cstring>

namespace qz::platform {

namespace drag_drop {

// Carries file drags in both directions over OLE. For incoming drags, a DropTargetRegistration
// ties a CDropTarget to a window; OLE calls the target, which reads the file list into UTF-8 paths
// and reports them with the registration's owner through gCallbacks, one set for the whole
// process. For outgoing drags, startFileDrag wraps a file list in a CDataObject, pairs it with a
// CDropSource and blocks in DoDragDrop until the drag ends. The COM objects count their references
// and delete themselves at zero.
DropTargetCallbacks gCallbacks;
// Raised in the constructors of the target, source and data object and lowered in their
// destructors, so a count that stays up means a reference is still held.
std::atomic<int32_t> gLiveObjects{0};

// Describes the whole content (index -1) in global memory, for any target device.
FORMATETC formatOf(CLIPFORMAT format) {
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// The shell's standard format enumerator, which shell32 exports by ordinal only on older systems.
using CreateStdEnumFmtEtc = HRESULT(WINAPI*)(UINT, const FORMATETC*, IEnumFORMATETC**);
CreateStdEnumFmtEtc standardEnumerator() {
    // Looked up on first use and then kept, a failure included. The library is not freed, so the
    // pointer stays valid.
    static const CreateStdEnumFmtEtc function = [] {
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        return shell ? reinterpret_cast<CreateStdEnumFmtEtc>(
                           reinterpret_cast<void (*)()>(GetProcAddress(shell, MAKEINTRESOURCEA(74))))
                     : nullptr;
    }();
    return function;
}

template <class Object, class Interface>
HRESULT answerInterface(Object* object, REFIID iid, const IID& own, void** out) {
    if (!out) return E_POINTER;
    // Answers only IUnknown and the object's one own interface. The cast selects the base the
    // caller expects, and the reference added here is the caller's to release.
    if (iid == IID_IUnknown || iid == own) {
        *out = static_cast<Interface*>(object);
        object->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

} // namespace drag_drop

void setDropTargetCallbacks(const DropTargetCallbacks& callbacks) {
    drag_drop::gCallbacks = callbacks;
}

int32_t liveDragDropObjects() {
    return drag_drop::gLiveObjects.load();
}

std::vector<std::string> readDroppedFiles(HDROP drop) {
    std::vector<std::string> paths;
    // This index asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::wstring name;
    for (UINT i = 0; i < count; ++i) {
        // Each name at its own length: long paths are not cut.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0) continue;
        name.assign(size_t(length) + 1, L'\0');
        // The length leaves out the terminator, but the buffer size must include it. "C:\a.txt"
        // has length 8, needs a buffer of 9 and is cut back to the 8 characters read.
        const UINT read = DragQueryFileW(drop, i, name.data(), length + 1);
        if (read == 0) continue;
        name.resize(read);
        paths.emplace_back(jx::utf16ToUtf8(name.c_str()).view());
    }
    return paths;
}

// The caller owns the returned memory. The result is null when there are no bytes to carry or when
// allocating or locking fails, and a failed lock frees the block first.
HGLOBAL buildDropFilesMemory(const std::vector<jx::ImmutableString>& paths) {
    POINT cursor{};
    GetCursorPos(&cursor);
    const std::vector<uint8_t> bytes = buildDropFiles(paths, cursor.x, cursor.y);
    if (bytes.empty()) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size());
    if (!memory) return nullptr;
    // Moveable memory has no fixed address, so it must be locked while the bytes are copied.
    void* target = GlobalLock(memory);
    if (!target) {
        GlobalFree(memory);
        return nullptr;
    }
    std::memcpy(target, bytes.data(), bytes.size());
    GlobalUnlock(memory);
    return memory;
}

// --- Registration.

void DropTargetRegistration::registerFor(HWND w) {
    window = w;
    auto* created = new CDropTarget(w, this);
    // The external lock keeps the target alive for as long as it is registered. revoke takes it
    // off again.
    CoLockObjectExternal(created, TRUE, FALSE);
    RegisterDragDrop(w, created);
    target = created;
}

void DropTargetRegistration::revoke() {
    if (window) {
        // OLE must let go of the window first, so that no further drag reaches the target. Then
        // the external lock goes, and last the registration's own reference. Cleared pointers make
        // a second call do nothing.
        RevokeDragDrop(window);
        window = nullptr;
    }
    if (target) {
        CoLockObjectExternal(target, FALSE, TRUE);
        target->Release();
        target = nullptr;
    }
}

void DropTargetRegistration::moveFrom(DropTargetRegistration& other) {
    revoke();
    target = other.target;
    owner = other.owner;
    window = other.window;
    allowedEffects = other.allowedEffects;
    other.target = nullptr;
    other.owner = nullptr;
    other.window = nullptr;
    other.allowedEffects = 0;
}

// --- Drop target.

CDropTarget::CDropTarget(HWND window, DropTargetRegistration* registration)
    : window_(window), registration_(registration) {
    ++drag_drop::gLiveObjects;
    // The shell's helper draws the drag image and is optional: where it can't be created, the
    // calls to it are skipped and the drag works without an image.
    void* helper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                   &helper)))
        dragImage_ = static_cast<IDropTargetHelper*>(helper);
}

CDropTarget::~CDropTarget() {
    if (dragImage_) dragImage_->Release();
    --drag_drop::gLiveObjects;
}

HRESULT CDropTarget::QueryInterface(REFIID iid, void** object) {
    return drag_drop::answerInterface<CDropTarget, IDropTarget>(this, iid, IID_IDropTarget, object);
}

ULONG CDropTarget::AddRef() {
    return ULONG(++references_);
}

ULONG CDropTarget::Release() {
    // The count is kept in a local because the object may be gone by the time it is returned.
    const LONG left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
}

// OLE reports points on the screen, while the callbacks get them relative to the window's client
// area.
POINT CDropTarget::toClient(POINTL point) const {
    POINT p{point.x, point.y};
    ScreenToClient(window_, &p);
    return p;
}

// On entry the effect holds what the source allows, and on return the single choice made from
// that, the registration's allowed effects and the keys held.
void CDropTarget::chooseEffect(DWORD keyState, DWORD* effect) const {
    *effect = chooseDropEffect(uint32_t(registration_->allowedEffects), *effect, keyState);
}

HRESULT CDropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    POINT screen{point.x, point.y};
    if (dragImage_) dragImage_->DragEnter(window_, data, &screen, *effect);
    FORMATETC text = drag_drop::formatOf(CF_TEXT);
    FORMATETC files = drag_drop::formatOf(CF_HDROP);
    const bool usable = data && (data->QueryGetData(&text) == S_OK || data->QueryGetData(&files) == S_OK);
    if (!usable) {
        // Refusing is not an error: the call succeeds with no effect. The verdict is stored
        // because DragOver is given no data object to ask again.
        accepted_ = 0;
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    accepted_ = 1;
    // The enter callback runs before the effect is chosen, so the allowed effects are read as they
    // stand after it.
    extractFiles(data, toClient(point), true);
    chooseEffect(keyState, effect);
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    POINT screen{point.x, point.y};
    if (dragImage_) dragImage_->DragOver(&screen, *effect);
    if (!accepted_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    if (drag_drop::gCallbacks.over)
        drag_drop::gCallbacks.over(registration_->owner, window_, toClient(point));
    chooseEffect(keyState, effect);
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    if (dragImage_) dragImage_->DragLeave();
    // Reported whether or not the drag was accepted, so a listener can get a leave without an
    // enter before it.
    if (drag_drop::gCallbacks.leave) drag_drop::gCallbacks.leave(registration_->owner, window_);
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) return E_INVALIDARG;
    POINT screen{point.x, point.y};
    if (dragImage_) dragImage_->Drop(data, &screen, *effect);
    if (!accepted_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    // Reads the files again from the data object given with the drop, this time for the drop
    // callback.
    extractFiles(data, toClient(point), false);
    chooseEffect(keyState, effect);
    return S_OK;
}

void CDropTarget::extractFiles(IDataObject* data, POINT clientPoint, bool entering) {
    // Files win over text a source offers beside them; text alone is accepted but not delivered.
    FORMATETC files = drag_drop::formatOf(CF_HDROP);
    if (!data || data->QueryGetData(&files) != S_OK) return;
    STGMEDIUM medium{};
    if (data->GetData(&files, &medium) != S_OK) return;
    std::vector<std::string> paths;
    // The medium holds a memory handle, which has to be locked to be read as a file list.
    if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        paths = readDroppedFiles(drop);
        GlobalUnlock(medium.hGlobal);
    }
    // The paths are copies by now, so the source's memory is given back before the callback runs.
    // A list that yields no path is not reported.
    ReleaseStgMedium(&medium);
    if (paths.empty()) return;
    const DropTargetCallbacks& callbacks = drag_drop::gCallbacks;
    auto* report = entering ? callbacks.enter : callbacks.drop;
    if (report) report(registration_->owner, window_, paths, clientPoint);
}

// --- Drop source.

CDropSource::CDropSource() {
    ++drag_drop::gLiveObjects;
}
CDropSource::~CDropSource() {
    --drag_drop::gLiveObjects;
}

HRESULT CDropSource::QueryInterface(REFIID iid, void** object) {
    return drag_drop::answerInterface<CDropSource, IDropSource>(this, iid, IID_IDropSource, object);
}

ULONG CDropSource::AddRef() {
    return ULONG(++references_);
}

ULONG CDropSource::Release() {
    const LONG left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
}

// Escape wins over the button. Otherwise the drag lasts while the left button is down, and letting
// it go is the drop.
HRESULT CDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    return (keyState & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
}

HRESULT CDropSource::GiveFeedback(DWORD) {
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

// --- Data object.

CDataObject::CDataObject(const FORMATETC* formats, const STGMEDIUM* media, int32_t count)
    : formats_(formats, formats + count), media_(media, media + count), count_(count) {
    ++drag_drop::gLiveObjects;
}

// The object owns the global memory it was constructed with, so whoever passes a medium in must
// not free it as well.
CDataObject::~CDataObject() {
    for (STGMEDIUM& medium : media_)
        if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) GlobalFree(medium.hGlobal);
    --drag_drop::gLiveObjects;
}

HRESULT CDataObject::QueryInterface(REFIID iid, void** object) {
    return drag_drop::answerInterface<CDataObject, IDataObject>(this, iid, IID_IDataObject, object);
}

ULONG CDataObject::AddRef() {
    return ULONG(++references_);
}

ULONG CDataObject::Release() {
    const LONG left = --references_;
    if (left == 0) delete this;
    return ULONG(left);
}

int32_t CDataObject::find(const FORMATETC* format) const {
    if (!format) return -1;
    for (int32_t i = 0; i < count_; ++i) {
        const FORMATETC& f = formats_[size_t(i)];
        // The storage types are bit masks, so one in common is enough: a request for global memory
        // or a stream (1 | 4) matches a stored 1. Format and aspect must be equal, and the first
        // match wins.
        if ((f.tymed & format->tymed) && f.cfFormat == format->cfFormat && f.dwAspect == format->dwAspect)
            return i;
    }
    return -1;
}

HRESULT CDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!medium) return E_INVALIDARG;
    const int32_t i = find(format);
    if (i < 0) return DV_E_FORMATETC;
    medium->tymed = formats_[size_t(i)].tymed;
    // With no release object set, the receiver frees the memory itself. That is why it gets a copy
    // and the stored block stays for further requests.
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = nullptr;
    if (formats_[size_t(i)].tymed != TYMED_HGLOBAL) return DV_E_FORMATETC;
    HGLOBAL stored = media_[size_t(i)].hGlobal;
    const SIZE_T size = GlobalSize(stored);
    const void* source = GlobalLock(stored);
    if (!source) return E_OUTOFMEMORY;
    HGLOBAL copy = GlobalAlloc(GMEM_FIXED, size);
    if (copy) std::memcpy(copy, source, size); // fixed memory: the handle is the address
    // Unlocked before the copy is checked, so a failed allocation doesn't leave the stored block
    // locked.
    GlobalUnlock(stored);
    if (!copy) return E_OUTOFMEMORY;
    medium->hGlobal = copy;
    return S_OK;
}

HRESULT CDataObject::GetDataHere(FORMATETC*, STGMEDIUM*) {
    return DV_E_FORMATETC;
}

HRESULT CDataObject::QueryGetData(FORMATETC* format) {
    return find(format) >= 0 ? S_OK : DV_E_FORMATETC;
}

HRESULT CDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    // OLE expects the target device to be cleared even when the call isn't implemented.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT CDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}

HRESULT CDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
    // Only formats that can be read are listed, as SetData takes none.
    if (direction != DATADIR_GET) return E_NOTIMPL;
    const auto create = drag_drop::standardEnumerator();
    if (!create) return E_NOTIMPL;
    return create(UINT(count_), formats_.data(), enumerator);
}

HRESULT CDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT CDataObject::DUnadvise(DWORD) {
    return OLE_E_ADVISENOTSUPPORTED;
}
HRESULT CDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return OLE_E_ADVISENOTSUPPORTED;
}

// --- Drag source.

void startFileDrag(DropTargetRegistration&, const std::vector<jx::ImmutableString>& paths) {
    HGLOBAL memory = buildDropFilesMemory(paths);
    // With nothing to carry, no drag starts and no object is made.
    if (!memory) return;
    FORMATETC format = drag_drop::formatOf(CF_HDROP);
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    auto* source = new CDropSource();
    // From here the data object owns the memory and frees it with its last reference.
    auto* data = new CDataObject(&format, &medium, 1);
    void* helper = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDragSourceHelper,
                                   &helper))) {
        auto* image = static_cast<IDragSourceHelper*>(helper);
        // Only the drag image depends on this, so a failure is ignored and the drag goes on.
        image->InitializeFromWindow(nullptr, nullptr, data);
        image->Release();
    }
    DWORD effect = DROPEFFECT_NONE;
    // Runs its own message loop and returns only after the drop or a cancel, asking the source's
    // QueryContinueDrag along the way.
    DoDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
    // Gives up this function's references only. Should the receiver still hold the data object, it
    // lives until that is released too.
    data->Release();
    source->Release();
    // The button's release is consumed inside the drag loop, so the capture is given up here
    // instead of waiting for a button-up message.
    ReleaseCapture();
}

} // namespace qz::platform
