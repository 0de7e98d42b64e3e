// Shortcuts on Windows: the shell's own link object (IShellLinkW), saved
// through its IPersistFile; the Desktop known folder of the user who runs
// the program.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/desktop_shortcut.h"
#include "platform/win32/wide_text.h"

namespace zorv {

namespace {

// COM on this thread for as long as it lives; a thread where it already
// runs (in another mode too) keeps it as it is.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT hr_;
};

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    T** out() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

std::string hresult_text(const char* step, HRESULT hr) {
    return std::string(step) + ": " + win32::error_text(static_cast<DWORD>(hr));
}

// Sets every part of the link; the first that fails is named.
HRESULT fill_link(IShellLinkW* link, const ShortcutFields& fields, const char*& step) {
    HRESULT hr = S_OK;
    auto set = [&](const char* name, HRESULT result) {
        if (SUCCEEDED(hr) && FAILED(result)) {
            hr = result;
            step = name;
        }
    };
    set("SetPath", link->SetPath(win32::to_utf16(fields.target).c_str()));
    set("SetArguments", link->SetArguments(win32::to_utf16(fields.arguments).c_str()));
    set("SetWorkingDirectory", link->SetWorkingDirectory(win32::to_utf16(fields.working_dir).c_str()));
    set("SetIconLocation", link->SetIconLocation(win32::to_utf16(fields.icon_path).c_str(), fields.icon_index));
    set("SetDescription", link->SetDescription(win32::to_utf16(fields.description).c_str()));
    set("SetShowCmd", link->SetShowCmd(SW_SHOWNORMAL));
    return hr;
}

}  // namespace

Result<std::string> desktop_folder() {
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_CREATE, nullptr, &path);
    if (FAILED(hr)) {
        if (path) CoTaskMemFree(path);
        return fail("Windows names no Desktop folder: " + win32::error_text(static_cast<DWORD>(hr)));
    }
    std::string folder = win32::to_utf8(path);
    CoTaskMemFree(path);
    return folder;
}

Status write_shortcut(const std::string& path, const ShortcutFields& fields) {
    ComScope com;
    if (!com.usable()) return fail("Could not write the shortcut: COM is not available on this thread");
    ComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.out()));
    if (FAILED(hr)) return fail("Could not write the shortcut: " + hresult_text("CoCreateInstance", hr));
    const char* step = "";
    hr = fill_link(link.get(), fields, step);
    if (FAILED(hr)) return fail("Could not write the shortcut: " + hresult_text(step, hr));
    // The program needs the administrator's rights: the shortcut asks for them.
    ComRef<IShellLinkDataList> data;
    DWORD flags = 0;
    if (FAILED(hr = link->QueryInterface(IID_IShellLinkDataList, reinterpret_cast<void**>(data.out()))) ||
        FAILED(hr = data->GetFlags(&flags)) || FAILED(hr = data->SetFlags(flags | SLDF_RUNAS_USER)))
        return fail("Could not write the shortcut: " + hresult_text("IShellLinkDataList", hr));
    ComRef<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
    if (FAILED(hr)) return fail("Could not write the shortcut: " + hresult_text("IPersistFile", hr));
    hr = file->Save(win32::to_utf16(path).c_str(), TRUE);
    if (FAILED(hr)) return fail("Could not write the shortcut: " + hresult_text("Save", hr));
    return {};
}

}  // namespace zorv
