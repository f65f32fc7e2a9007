// OLE drag and drop on the window thread: the drop target every input window registers, which turns the
// system's drag notifications into drop callbacks, and the drag source that carries a file list out of
// the toolkit. The three COM classes count their live instances (tests check that none leaks).
#pragma once

#include "jx/ImmutableString.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace qz::platform {

// The drop callbacks, installed once by the window thread's backend: `owner` is the registration's owner.
struct DropTargetCallbacks {
    void (*enter)(void* owner, HWND window, const std::vector<std::string>& paths, POINT point) = nullptr;
    void (*over)(void* owner, HWND window, POINT point) = nullptr;
    void (*leave)(void* owner, HWND window) = nullptr;
    void (*drop)(void* owner, HWND window, const std::vector<std::string>& paths, POINT point) = nullptr;
};
void setDropTargetCallbacks(const DropTargetCallbacks& callbacks);

class CDropTarget;

// The drop target of one native window.
struct DropTargetRegistration {
    DropTargetRegistration() = default;
    ~DropTargetRegistration() { revoke(); }
    DropTargetRegistration(const DropTargetRegistration&) = delete;
    DropTargetRegistration& operator=(const DropTargetRegistration&) = delete;

    // Registers a new target for the window (OLE must be initialised on this thread).
    void registerFor(HWND window);
    void revoke();
    // Revokes this registration and takes over the other's fields, clearing them there.
    void moveFrom(DropTargetRegistration& other);

    IUnknown* target = nullptr;
    void* owner = nullptr;
    HWND window = nullptr;
    int32_t allowedEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
};

// Runs OLE's modal drag of the files from the registration's window; returns when the drag has ended.
// Nothing happens for an empty list.
void startFileDrag(DropTargetRegistration& registration, const std::vector<jx::ImmutableString>& paths);

// The paths of a CF_HDROP block, each name read at its own length.
std::vector<std::string> readDroppedFiles(HDROP drop);

// A DROPFILES block in moveable global memory (null for an empty list or when memory fails).
HGLOBAL buildDropFilesMemory(const std::vector<jx::ImmutableString>& paths);

// Live instances of the three COM classes together.
int32_t liveDragDropObjects();

class CDropTarget final : public IDropTarget {
public:
    CDropTarget(HWND window, DropTargetRegistration* registration);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point,
                                        DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

    // Reports the data's files (entering or dropping); nothing when it has none.
    void extractFiles(IDataObject* data, POINT clientPoint, bool entering);

private:
    ~CDropTarget();
    POINT toClient(POINTL point) const;
    void chooseEffect(DWORD keyState, DWORD* effect) const;

    std::atomic<LONG> references_{1};
    HWND window_;
    uint8_t accepted_ = 0;
    IDropTargetHelper* dragImage_ = nullptr;
    DropTargetRegistration* registration_;
};

class CDropSource final : public IDropSource {
public:
    CDropSource();
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override;

private:
    ~CDropSource();
    std::atomic<LONG> references_{1};
};

// A data object holding HGLOBAL media; it owns their memory.
class CDataObject final : public IDataObject {
public:
    // Takes over the media's memory.
    CDataObject(const FORMATETC* formats, const STGMEDIUM* media, int32_t count);
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** enumerator) override;

private:
    ~CDataObject();
    int32_t find(const FORMATETC* format) const;

    std::atomic<LONG> references_{1};
    std::vector<FORMATETC> formats_;
    std::vector<STGMEDIUM> media_;
    int32_t count_ = 0;
};

// Balances a successful CoInitializeEx when it goes out of scope.
class ComGuard {
public:
    explicit ComGuard(HRESULT result) : result_(result) {}
    ~ComGuard() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComGuard(const ComGuard&) = delete;
    ComGuard& operator=(const ComGuard&) = delete;
    bool succeeded() const { return SUCCEEDED(result_); }

private:
    HRESULT result_;
};

} // namespace qz::platform
