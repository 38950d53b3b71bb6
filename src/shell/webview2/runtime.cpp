#include "shell/webview2/runtime.h"

#include <cstring>
#include <vector>

#include "core/catalogue.h"
#include "platform/win32/text.h"

namespace tovika::shell::webview2 {

std::filesystem::path executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<Runtime> Runtime::load(const std::filesystem::path& folder) {
  const std::filesystem::path dll = folder / L"WebView2Loader.dll";
  // Only this file: no search of the system folders or the PATH.
  HMODULE module = LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) return std::nullopt;
  Runtime r;
  r.module_ = module;
  r.create_ = reinterpret_cast<CreateFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateCoreWebView2EnvironmentWithOptions")));
  r.version_ = reinterpret_cast<VersionFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "GetAvailableCoreWebView2BrowserVersionString")));
  if (!r.create_ || !r.version_) {
    FreeLibrary(module);
    return std::nullopt;
  }
  return r;
}

std::optional<std::wstring> Runtime::browser_version() const {
  LPWSTR version = nullptr;
  const HRESULT hr = version_(nullptr, &version);
  if (FAILED(hr) || !version) {
    if (version) CoTaskMemFree(version);
    return std::nullopt;
  }
  std::wstring out(version);
  CoTaskMemFree(version);
  if (out.empty()) return std::nullopt;
  return out;
}

HRESULT Runtime::create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  return create_(nullptr, user_data_folder.c_str(), options, handler);
}

std::wstring missing_message(Missing what, std::string_view language) {
  switch (what) {
    case Missing::Loader:
      return platform::win32::to_utf16(text(language, "native.webview2.no_loader"));
    case Missing::Runtime:
      return platform::win32::to_utf16(text(language, "native.webview2.no_runtime"));
  }
  return {};
}

std::wstring failed_message(const std::string& step, const std::string& hr, std::string_view language) {
  return platform::win32::to_utf16(text(language, "native.webview2.failed", {{"step", step}, {"code", hr}}));
}

HRESULT co_string(const std::wstring& s, LPWSTR* out) {
  if (!out) return E_POINTER;
  const std::size_t bytes = (s.size() + 1) * sizeof(wchar_t);
  auto* p = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!p) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  std::memcpy(p, s.c_str(), bytes);
  *out = p;
  return S_OK;
}

EnvironmentOptions::EnvironmentOptions(std::wstring language, std::wstring target_version)
    : language_(std::move(language)), target_version_(std::move(target_version)) {}

HRESULT EnvironmentOptions::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
    *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG EnvironmentOptions::Release() {
  const LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) { return co_string(arguments_, value); }
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return co_string(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return co_string(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

}  // namespace tovika::shell::webview2
