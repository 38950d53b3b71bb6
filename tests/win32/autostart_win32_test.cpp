// Autostart in the current user's registry hive, for real: the Run value, Task Manager's
// StartupApproved value, and how is-enabled reads them.
#include <gtest/gtest.h>

#include <map>

#include "platform/process.h"
#include "platform/win32/autostart_win32.h"
#include "support/win32_support.h"

namespace tovika::platform::win32 {
namespace {

using Bytes = std::vector<BYTE>;

// The test's own value name, so that a run on a real machine leaves the program's entry alone.
const std::string kName = "Tovika-win32-test";
const std::wstring kWideName = L"Tovika-win32-test";

struct RegValue {
  DWORD type = 0;
  Bytes data;
  bool operator==(const RegValue&) const = default;
};

// Every value of a key of HKCU, by name; empty when the key does not exist.
std::map<std::wstring, RegValue> all_values(const wchar_t* key_path) {
  std::map<std::wstring, RegValue> out;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
  for (DWORD i = 0;; ++i) {
    wchar_t name[16384];
    DWORD name_len = 16384;
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValueW(key, i, name, &name_len, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    RegValue v{type, Bytes(size)};
    name_len = 16384;
    RegEnumValueW(key, i, name, &name_len, nullptr, &type, v.data.data(), &size);
    v.data.resize(size);
    out[std::wstring(name, name_len)] = v;
  }
  RegCloseKey(key);
  return out;
}

std::optional<RegValue> value(const wchar_t* key_path) {
  auto values = all_values(key_path);
  auto it = values.find(kWideName);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

void set_value(const wchar_t* key_path, DWORD type, const Bytes& data) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(key, kWideName.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void delete_value(const wchar_t* key_path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key_path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueW(key, kWideName.c_str());
  RegCloseKey(key);
}

Bytes string_bytes(const std::wstring& s) {
  const auto* p = reinterpret_cast<const BYTE*>(s.c_str());
  return Bytes(p, p + (s.size() + 1) * sizeof(wchar_t));
}

const Bytes kApproved{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

class Win32Autostart : public ::testing::Test {
 protected:
  void SetUp() override { clean(); }
  void TearDown() override { clean(); }
  static void clean() {
    delete_value(kRunKey);
    delete_value(kStartupApprovedKey);
  }
  const std::filesystem::path exe_ = L"C:\\Program Files\\Tovika\\Tovika 摸鱼.exe";
  std::unique_ptr<Autostart> autostart_ = make_registry_autostart(kName, exe_);
};

TEST_F(Win32Autostart, EnableWritesThePathWithOneSpaceAndTheApprovedBytes) {
  ASSERT_TRUE(autostart_->enable().ok());
  const auto run = value(kRunKey);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(run->data, string_bytes(exe_.wstring() + L" "));
  const auto approved = value(kStartupApprovedKey);
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(approved->data, kApproved);
  auto enabled = autostart_->is_enabled();
  ASSERT_TRUE(enabled.ok()) << enabled.error();
  EXPECT_TRUE(enabled.value());
}

TEST_F(Win32Autostart, EnableTwiceLeavesOnePairOfValues) {
  const auto run_before = all_values(kRunKey);
  const auto approved_before = all_values(kStartupApprovedKey);
  ASSERT_TRUE(autostart_->enable().ok());
  ASSERT_TRUE(autostart_->enable().ok());
  const auto run_after = all_values(kRunKey);
  const auto approved_after = all_values(kStartupApprovedKey);
  EXPECT_EQ(run_after.size(), run_before.size() + 1);
  EXPECT_EQ(approved_after.size(), approved_before.size() + 1);
  EXPECT_EQ(run_after.at(kWideName).data, string_bytes(exe_.wstring() + L" "));
  EXPECT_EQ(approved_after.at(kWideName).data, kApproved);
}

TEST_F(Win32Autostart, DisableDeletesOnlyTheRunValue) {
  ASSERT_TRUE(autostart_->enable().ok());
  ASSERT_TRUE(autostart_->disable().ok());
  EXPECT_FALSE(value(kRunKey));
  const auto approved = value(kStartupApprovedKey);
  ASSERT_TRUE(approved);
  EXPECT_EQ(approved->data, kApproved);
  auto enabled = autostart_->is_enabled();
  ASSERT_TRUE(enabled.ok());
  EXPECT_FALSE(enabled.value());
}

TEST_F(Win32Autostart, DisableWhenMissingFailsWithTheSystemsTextAndChangesNothing) {
  set_value(kStartupApprovedKey, REG_BINARY, kApproved);
  const auto run_before = all_values(kRunKey);
  const auto approved_before = all_values(kStartupApprovedKey);
  auto result = autostart_->disable();
  ASSERT_FALSE(result.ok());
  // The system's text for a missing value (its wording varies between systems).
  EXPECT_EQ(result.error(), system_message(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(result.error().empty());
  EXPECT_EQ(all_values(kRunKey), run_before);
  EXPECT_EQ(all_values(kStartupApprovedKey), approved_before);
}

TEST_F(Win32Autostart, IsEnabledReadsTheRunValueAndTaskManagersSwitch) {
  struct Case {
    const char* what;
    std::optional<std::pair<DWORD, Bytes>> run;       // nothing: no Run value
    std::optional<std::pair<DWORD, Bytes>> approved;  // nothing: no StartupApproved value
    bool expected;
  };
  const Bytes path = string_bytes(L"C:\\Tovika\\Tovika.exe ");
  const Bytes switched_off{0x03, 0, 0, 0, 0x10, 0x2f, 0x5e, 0x3a, 0x71, 0x8d, 0xd9, 0x01};
  const std::vector<Case> cases = {
      {"run value, never switched", std::pair{REG_SZ, path}, std::nullopt, true},
      {"run value, approved as written", std::pair{REG_SZ, path}, std::pair{REG_BINARY, kApproved}, true},
      {"switched off by Task Manager", std::pair{REG_SZ, path}, std::pair{REG_BINARY, switched_off}, false},
      {"switched back on", std::pair{REG_SZ, path}, std::pair{REG_BINARY, Bytes{0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
       true},
      {"approved value shorter than 8 bytes", std::pair{REG_SZ, path}, std::pair{REG_BINARY, Bytes{0x03, 0, 0, 0}},
       true},
      {"exactly 8 zero bytes", std::pair{REG_SZ, path}, std::pair{REG_BINARY, Bytes(8, 0)}, true},
      {"8 bytes, last not zero", std::pair{REG_SZ, path}, std::pair{REG_BINARY, Bytes{0, 0, 0, 0, 0, 0, 0, 1}}, false},
      {"empty approved value", std::pair{REG_SZ, path}, std::pair{REG_BINARY, Bytes{}}, true},
      {"expandable string", std::pair{REG_EXPAND_SZ, path}, std::nullopt, true},
      {"run value not a string", std::pair{REG_DWORD, Bytes{1, 0, 0, 0}}, std::nullopt, false},
      {"no run value, approved", std::nullopt, std::pair{REG_BINARY, kApproved}, false},
      {"nothing at all", std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    clean();
    if (c.run) set_value(kRunKey, c.run->first, c.run->second);
    if (c.approved) set_value(kStartupApprovedKey, c.approved->first, c.approved->second);
    auto enabled = autostart_->is_enabled();
    ASSERT_TRUE(enabled.ok()) << c.what << ": " << enabled.error();
    EXPECT_EQ(enabled.value(), c.expected) << c.what;
  }
}

TEST_F(Win32Autostart, EnableAfterTaskManagerSwitchedItOffSwitchesItOnAgain) {
  set_value(kRunKey, REG_SZ, string_bytes(L"old"));
  set_value(kStartupApprovedKey, REG_BINARY, Bytes{0x03, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(autostart_->enable().ok());
  EXPECT_EQ(value(kStartupApprovedKey)->data, kApproved);
  EXPECT_TRUE(autostart_->is_enabled().value());
}

TEST(Win32AutostartOfThisProgram, RunValueNamesTheRunningExecutable) {
  auto autostart = make_autostart(kName);
  ASSERT_TRUE(autostart->enable().ok());
  const auto run = value(kRunKey);
  ASSERT_TRUE(autostart->disable().ok());
  delete_value(kStartupApprovedKey);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->data, string_bytes(win32_testing::own_path().wstring() + L" "));
}

}  // namespace
}  // namespace tovika::platform::win32
