#pragma once
// The WebView2 runtime as the program reaches it: WebView2Loader.dll loaded at run time from the
// executable's folder (never linked, so a missing DLL is a message, not a failed process start),
// the installed runtime's version, and the environment options object.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/webview2/webview2.h"

namespace tovika::shell::webview2 {

// What is missing when the webview cannot start.
enum class Missing { Loader, Runtime };

class Runtime {
 public:
  // Loads WebView2Loader.dll from `folder`. Nothing when the DLL is not there or lacks the
  // entry points.
  static std::optional<Runtime> load(const std::filesystem::path& folder);

  // The installed runtime's version ("120.0.2210.91"); nothing when none is installed.
  std::optional<std::wstring> browser_version() const;
  HRESULT create_environment(const std::wstring& user_data_folder, ICoreWebView2EnvironmentOptions* options,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  using CreateFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                            ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  using VersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR, LPWSTR*);
  HMODULE module_ = nullptr;  // kept loaded for the life of the process
  CreateFn create_ = nullptr;
  VersionFn version_ = nullptr;
};

// The folder of the running executable.
std::filesystem::path executable_folder();

// How long the environment may take to answer before the runtime counts as broken: a browser
// process that starts takes a few seconds, also at sign-in with a cold disk; a runtime broken by
// an update can leave the request without any answer at all.
inline constexpr std::chrono::milliseconds kEnvironmentLimit{60000};

// The engine's command-line switches for every window's browser process.
inline constexpr wchar_t kBrowserArguments[] = L"--autoplay-policy=no-user-gesture-required";

// The message shown when the webview cannot start, in `language` (a catalogue tag).
std::wstring missing_message(Missing what, std::string_view language);
// The message shown when the webview fails at `step` with `hr` ("0x80004005"), in `language`.
std::wstring failed_message(const std::string& step, const std::string& hr, std::string_view language);

// ICoreWebView2EnvironmentOptions as a plain COM object of the program's own (the SDK's helper
// class needs WRL, which mingw-w64 does not have). Reference count starts at 1.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
 public:
  EnvironmentOptions(std::wstring language, std::wstring target_version);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

 private:
  ~EnvironmentOptions() = default;
  LONG refs_ = 1;
  std::wstring arguments_;
  std::wstring language_;
  std::wstring target_version_;
  BOOL single_sign_on_ = FALSE;
};

// A copy of `s` in CoTaskMemAlloc'd memory, as COM out-parameters hand strings over.
HRESULT co_string(const std::wstring& s, LPWSTR* out);

}  // namespace tovika::shell::webview2
