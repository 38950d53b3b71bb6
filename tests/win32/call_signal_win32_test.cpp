// The Windows call signal on real registry calls: capability-access records written by the test
// under a key of its own in the current user's hive (the real ConsentStore is left alone), read as
// the program reads the system's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/win32/call_signal_win32.h"

namespace tovika::platform::win32 {
namespace {

const std::wstring kStore = L"Software\\Tovika-win32-test\\ConsentStore";

class ConsentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kStore.c_str()); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tovika-win32-test"); }

  // One application's record: `sub` below the store, e.g. L"microphone\\NonPackaged\\C:#app.exe".
  static void record(const std::wstring& sub, std::uint64_t start, std::uint64_t stop) {
    HKEY key = nullptr;
    const std::wstring path = kStore + L"\\" + sub;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"LastUsedTimeStart", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
    RegSetValueExW(key, L"LastUsedTimeStop", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&stop), sizeof stop);
    RegCloseKey(key);
  }

  static bool in_use(const std::wstring& own_exe = L"C:\\Program Files\\Tovika\\Tovika.exe") {
    bool readable = false;
    const bool used = capability_in_use(HKEY_CURRENT_USER, kStore, own_exe, readable);
    EXPECT_TRUE(readable);
    return used;
  }
};

constexpr std::uint64_t kStart = 133500000000000000ull;  // a FILETIME in 2024
constexpr std::uint64_t kStop = kStart + 600000000ull;

TEST_F(ConsentStoreTest, WhatCountsAsInUseNow) {
  struct Case {
    const wchar_t* sub;
    std::uint64_t start;
    std::uint64_t stop;
    bool used;
  };
  const Case cases[] = {
      {L"microphone\\NonPackaged\\C:#Program Files#Meet#meet.exe", kStart, 0, true},
      {L"microphone\\NonPackaged\\C:#Program Files#Meet#meet.exe", kStart, kStop, false},
      {L"webcam\\NonPackaged\\C:#Apps#cam.exe", kStart, 0, true},
      {L"webcam\\Microsoft.WindowsCamera_8wekyb3d8bbwe", kStart, 0, true},
      {L"microphone\\Microsoft.SkypeApp_kzf8qxf38zg5c", kStart, kStop, false},
      // Never started: no use, whatever the stop says.
      {L"microphone\\NonPackaged\\C:#Apps#never.exe", 0, 0, false},
      // Another capability is no call.
      {L"location\\NonPackaged\\C:#Apps#maps.exe", kStart, 0, false},
      // The program's own record is left out (names compare without case).
      {L"microphone\\NonPackaged\\C:#program files#tovika#TOVIKA.EXE", kStart, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sub, c.sub + wcslen(c.sub)));
    RegDeleteTreeW(HKEY_CURRENT_USER, kStore.c_str());
    record(L"microphone\\NonPackaged\\C:#Apps#idle.exe", kStart, kStop);
    record(c.sub, c.start, c.stop);
    EXPECT_EQ(in_use(), c.used);
  }
}

TEST_F(ConsentStoreTest, ACallEndsWhenTheSystemWritesTheStop) {
  record(L"microphone\\NonPackaged\\C:#Apps#call.exe", kStart, 0);
  EXPECT_TRUE(in_use());
  record(L"microphone\\NonPackaged\\C:#Apps#call.exe", kStart, kStop);
  EXPECT_FALSE(in_use());
}

TEST_F(ConsentStoreTest, NoRecordsCannotTellAndIsNoCall) {
  bool readable = true;
  EXPECT_FALSE(capability_in_use(HKEY_CURRENT_USER, kStore, L"", readable));
  EXPECT_FALSE(readable);
  // A value of another type than a 64-bit number is not read as one.
  HKEY key = nullptr;
  const std::wstring path = kStore + L"\\microphone\\NonPackaged\\C:#Apps#odd.exe";
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD zero = 0;
  const std::uint64_t start = kStart;
  RegSetValueExW(key, L"LastUsedTimeStart", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&start), sizeof start);
  RegSetValueExW(key, L"LastUsedTimeStop", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zero), sizeof zero);
  RegCloseKey(key);
  EXPECT_FALSE(in_use());
}

}  // namespace
}  // namespace tovika::platform::win32
