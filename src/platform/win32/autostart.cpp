// Autostart on Windows: a REG_SZ under HKCU\...\Run and the REG_BINARY that Task Manager keeps
// under ...\Explorer\StartupApproved\Run to switch the entry on or off.
#include <windows.h>

#include <array>
#include <vector>

#include "platform/process.h"
#include "platform/win32/autostart_win32.h"
#include "platform/win32/text.h"

namespace tovika::platform {

namespace win32 {
namespace {

// Twelve bytes: the first says "enabled", the last eight would hold the time it was switched off.
constexpr std::array<BYTE, 12> kApproved{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

Error registry_error(LSTATUS rc) { return Error{error_text(static_cast<unsigned long>(rc))}; }

class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() {
    if (key_) RegCloseKey(key_);
  }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

class RegistryAutostart final : public Autostart {
 public:
  RegistryAutostart(std::wstring name, std::wstring run_data, std::string exe_error = {})
      : name_(std::move(name)), data_(std::move(run_data)), exe_error_(std::move(exe_error)) {}

  Status enable() override {
    if (!exe_error_.empty()) return Error{exe_error_};
    {
      RegistryKey run;
      if (LSTATUS rc =
              RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, run.out(), nullptr);
          rc != ERROR_SUCCESS)
        return registry_error(rc);
      const auto bytes = static_cast<DWORD>((data_.size() + 1) * sizeof(wchar_t));  // with the final NUL
      if (LSTATUS rc =
              RegSetValueExW(run.get(), name_.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data_.c_str()), bytes);
          rc != ERROR_SUCCESS)
        return registry_error(rc);
    }
    RegistryKey approved;
    if (LSTATUS rc = RegCreateKeyExW(HKEY_CURRENT_USER, kStartupApprovedKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                     approved.out(), nullptr);
        rc != ERROR_SUCCESS)
      return registry_error(rc);
    if (LSTATUS rc = RegSetValueExW(approved.get(), name_.c_str(), 0, REG_BINARY, kApproved.data(),
                                    static_cast<DWORD>(kApproved.size()));
        rc != ERROR_SUCCESS)
      return registry_error(rc);
    return ok_status();
  }

  Status disable() override {
    // Only the Run value goes; the StartupApproved value stays, as Task Manager leaves it.
    RegistryKey run;
    if (LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, run.out()); rc != ERROR_SUCCESS)
      return registry_error(rc);
    if (LSTATUS rc = RegDeleteValueW(run.get(), name_.c_str()); rc != ERROR_SUCCESS) return registry_error(rc);
    return ok_status();
  }

  Result<bool> is_enabled() override {
    {
      RegistryKey run;
      LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, run.out());
      if (rc == ERROR_FILE_NOT_FOUND) return false;
      if (rc != ERROR_SUCCESS) return registry_error(rc);
      DWORD type = 0;
      rc = RegQueryValueExW(run.get(), name_.c_str(), nullptr, &type, nullptr, nullptr);
      if (rc == ERROR_FILE_NOT_FOUND) return false;
      if (rc != ERROR_SUCCESS) return registry_error(rc);
      if (type != REG_SZ && type != REG_EXPAND_SZ) return false;  // not a string
    }
    RegistryKey approved;
    LSTATUS rc = RegOpenKeyExW(HKEY_CURRENT_USER, kStartupApprovedKey, 0, KEY_QUERY_VALUE, approved.out());
    if (rc == ERROR_FILE_NOT_FOUND) return true;  // never switched by Task Manager
    if (rc != ERROR_SUCCESS) return registry_error(rc);
    DWORD size = 0;
    rc = RegQueryValueExW(approved.get(), name_.c_str(), nullptr, nullptr, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return registry_error(rc);
    std::vector<BYTE> data(size);
    rc = RegQueryValueExW(approved.get(), name_.c_str(), nullptr, nullptr, data.data(), &size);
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return registry_error(rc);
    data.resize(size);
    if (data.size() < 8) return true;
    // Switched off, Task Manager writes the time of that in the last eight bytes.
    for (std::size_t i = data.size() - 8; i < data.size(); ++i)
      if (data[i] != 0) return false;
    return true;
  }

 private:
  std::wstring name_;
  std::wstring data_;
  std::string exe_error_;  // why the executable's path is unknown, when it is
};

}  // namespace

std::unique_ptr<Autostart> make_registry_autostart(const std::string& value_name, const std::filesystem::path& exe) {
  return std::make_unique<RegistryAutostart>(to_utf16(value_name), exe.wstring() + L" ");
}

}  // namespace win32

std::unique_ptr<Autostart> make_autostart(const std::string& product_name) {
  auto exe = system_process().current_exe();
  if (exe) return win32::make_registry_autostart(product_name, exe.value());
  // Without its own path the program cannot name itself in the Run value: enable answers why;
  // is-enabled and disable still work on the value by its name.
  return std::make_unique<win32::RegistryAutostart>(win32::to_utf16(product_name), std::wstring(), exe.error());
}

}  // namespace tovika::platform
