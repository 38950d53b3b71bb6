#include "shell/webview2/save_dialog.h"

#include <shobjidl.h>

#include <vector>

#include "platform/win32/text.h"

namespace tovika::shell::webview2 {

namespace {

template <class T>
struct Released {
  T* p = nullptr;
  ~Released() {
    if (p) p->Release();
  }
};

std::string failed(const char* step, HRESULT hr) {
  return std::string("the save dialog failed (") + step +
         "): " + platform::win32::error_text(static_cast<unsigned long>(hr));
}

}  // namespace

Result<std::optional<std::string>> show_save_dialog(HWND owner, const SaveDialogRequest& request) {
  Released<IFileSaveDialog> dialog;
  HRESULT hr = CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog.p));
  if (FAILED(hr)) return Error{failed("create", hr)};
  DWORD options = 0;
  if (SUCCEEDED(dialog.p->GetOptions(&options)))
    dialog.p->SetOptions(options | FOS_OVERWRITEPROMPT | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST);
  dialog.p->SetTitle(platform::win32::to_utf16(request.title).c_str());
  dialog.p->SetFileName(platform::win32::to_utf16(request.file_name).c_str());

  // The dialog lists "name (*.a;*.b)" entries; the strings must live until Show returns.
  std::vector<std::wstring> names, patterns;
  for (const auto& f : request.filters) {
    std::string joined;
    for (const auto& p : f.patterns) joined += (joined.empty() ? "" : ";") + p;
    names.push_back(platform::win32::to_utf16(f.name));
    patterns.push_back(platform::win32::to_utf16(joined));
  }
  std::vector<COMDLG_FILTERSPEC> types;
  for (size_t i = 0; i < names.size(); ++i) types.push_back({names[i].c_str(), patterns[i].c_str()});
  if (!types.empty()) {
    dialog.p->SetFileTypes(static_cast<UINT>(types.size()), types.data());
    // The kind whose pattern matches the proposed name's extension is shown first, and its
    // extension is added to a name typed without one.
    const auto dot = request.file_name.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : "*" + request.file_name.substr(dot);
    const auto matches = [&](const FileFilter& f) {
      for (const auto& p : f.patterns)
        if (!ext.empty() && _stricmp(p.c_str(), ext.c_str()) == 0) return true;
      return false;
    };
    for (size_t i = 0; i < request.filters.size(); ++i)
      if (matches(request.filters[i])) {
        dialog.p->SetFileTypeIndex(static_cast<UINT>(i + 1));
        dialog.p->SetDefaultExtension(platform::win32::to_utf16(ext.substr(2)).c_str());
        break;
      }
  }

  hr = dialog.p->Show(owner);
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return Error{failed("show", hr)};
  Released<IShellItem> item;
  hr = dialog.p->GetResult(&item.p);
  if (FAILED(hr)) return Error{failed("result", hr)};
  PWSTR path = nullptr;
  hr = item.p->GetDisplayName(SIGDN_FILESYSPATH, &path);
  if (FAILED(hr) || !path) return Error{failed("path", hr)};
  std::string out = platform::win32::to_utf8(path);
  CoTaskMemFree(path);
  return std::optional<std::string>(std::move(out));
}

}  // namespace tovika::shell::webview2
