#pragma once
// The call signal on Windows, open for its tests.
#include <windows.h>

#include <string>

#include "platform/call_signal.h"

namespace tovika::platform::win32 {

// The current user's capability-access records, one folder per capability.
inline constexpr wchar_t kConsentStore[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore";

// Whether any program other than `own_exe` (a full path; empty: none excluded) uses the microphone
// or the webcam now, as the records under `root`\`store` say: an application's key (packaged apps
// directly under the capability, desktop programs under its NonPackaged key, named by their path
// with '#' for '\') with LastUsedTimeStart set and LastUsedTimeStop 0. False when `store` is not
// there; `readable` then false too.
bool capability_in_use(HKEY root, const std::wstring& store, const std::wstring& own_exe, bool& readable);

class Win32CallSignal final : public CallSignal {
 public:
  Win32CallSignal();
  bool in_call() override;

 private:
  std::wstring own_exe_;
  bool warned_ = false;
};

}  // namespace tovika::platform::win32
