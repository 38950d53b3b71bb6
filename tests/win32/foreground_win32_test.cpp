// The foreground-window query on Windows, for real: helper programs put their windows in front
// and the query has to name them.
#include <gtest/gtest.h>

#include <cwchar>

#include "platform/foreground.h"
#include "platform/win32/foreground_win32.h"
#include "platform/win32/text.h"
#include "support/win32_support.h"

namespace tovika::platform::win32 {
namespace {

using namespace std::chrono_literals;
using win32_testing::TempDir;

// The FileDescription of descapp.exe under its first translation (Chinese); the second
// translation says "Second Translation Tools".
constexpr char kDescription[] = "哔哩工具 Desc Tools";

DWORD foreground_pid() {
  DWORD pid = 0;
  if (HWND w = GetForegroundWindow()) GetWindowThreadProcessId(w, &pid);
  return pid;
}

class Win32Foreground : public ::testing::Test {
 protected:
  void SetUp() override { AllowSetForegroundWindow(ASFW_ANY); }

  // A copy of a helper program under the temporary folder, at `relative`.
  std::filesystem::path place(const wchar_t* helper, const std::filesystem::path& relative) {
    const auto target = dir_.path() / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(win32_testing::own_dir() / helper, target);
    return target;
  }

  // Starts the program and waits until one of its windows is the foreground window.
  win32_testing::Child bring_to_front(const std::filesystem::path& program,
                                      const std::vector<std::wstring>& args = {}) {
    std::string error;
    auto child = win32_testing::start(program, args, {}, &error);
    EXPECT_TRUE(child) << error;
    if (!child) return child;
    const DWORD pid = child.pid();
    EXPECT_TRUE(win32_testing::pump_until([&] { return foreground_pid() == pid; }, 15s))
        << "the helper's window never came to the front";
    return child;
  }

  static void expect_same_path(const std::string& reported, const std::filesystem::path& expected) {
    EXPECT_EQ(win32_testing::lower(to_utf16(reported)), win32_testing::lower(expected.wstring()));
  }

  TempDir dir_{L"front"};
  std::unique_ptr<ForegroundQuery> query_ = make_foreground_query();
};

TEST_F(Win32Foreground, ApplicationNameIsTheFirstTranslationsDescriptionElseTheStem) {
  struct Case {
    const wchar_t* helper;
    std::filesystem::path at;
    std::string name;
  };
  const std::vector<Case> cases = {
      {L"descapp.exe", L"bilibili-tools\\descapp.exe", kDescription},
      {L"descapp.exe", L"renamed.exe", kDescription},  // the resource, not the file name
      {L"plainapp.exe", L"plainapp.exe", "plainapp"},
      {L"plainapp.exe", L"my.tool.v2.exe", "my.tool.v2"},  // only the last extension goes
      {L"plainapp.exe", L"抖音助手.exe", "抖音助手"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_name_of(place(c.helper, c.at).wstring()), c.name) << c.at.string();
  EXPECT_EQ(app_name_of((dir_.path() / L"absent.exe").wstring()), "absent");
}

TEST_F(Win32Foreground, AProgramWithADescriptionInAKeywordFolderIsReportedWithPathAndDescription) {
  const auto exe = place(L"descapp.exe", L"bilibili-tools\\descapp.exe");
  auto child = bring_to_front(exe);
  ASSERT_TRUE(child);
  const auto app = query_->query();
  ASSERT_TRUE(app) << "nothing reported while a window is in front";
  EXPECT_EQ(app->name, kDescription);
  expect_same_path(app->path, exe);
  EXPECT_NE(app->path.find("bilibili-tools"), std::string::npos);
}

TEST_F(Win32Foreground, AProgramWithoutAVersionResourceIsReportedByItsFileStem) {
  const auto exe = place(L"plainapp.exe", L"游戏 folder\\plainapp.exe");
  auto child = bring_to_front(exe);
  ASSERT_TRUE(child);
  const auto app = query_->query();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->name, "plainapp");
  expect_same_path(app->path, exe);
}

TEST_F(Win32Foreground, NothingInFrontGivesNothing) {
  {
    auto child = bring_to_front(place(L"plainapp.exe", L"gone\\plainapp.exe"));
    ASSERT_TRUE(child);
  }  // ended: its window goes, and with it the foreground window
  if (!win32_testing::pump_until([] { return GetForegroundWindow() == nullptr; }, 5s))
    GTEST_SKIP() << "another window took the foreground";
  EXPECT_FALSE(query_->query());
}

// A store app's window sits inside a frame of ApplicationFrameHost.exe, another process: a helper
// named like the host puts a window in front, and a second helper places a focused child window
// in it.
class Win32StoreAppHost : public Win32Foreground {
 protected:
  // Answers the host and the app inside it, with the app's window holding the focus.
  std::pair<win32_testing::Child, win32_testing::Child> host_with_app(const std::filesystem::path& host_exe,
                                                                      const std::filesystem::path& app_exe) {
    auto host = bring_to_front(host_exe);
    HWND frame = GetForegroundWindow();
    wchar_t hex[32];
    std::swprintf(hex, 32, L"%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(frame)));
    std::string error;
    auto app = win32_testing::start(app_exe, {L"--child-of", hex}, {}, &error);
    EXPECT_TRUE(app) << error;
    const DWORD app_pid = app.pid();
    const bool focused = win32_testing::pump_until(
        [&] {
          GUITHREADINFO gui{};
          gui.cbSize = sizeof gui;
          if (!GetGUIThreadInfo(0, &gui) || !gui.hwndFocus) return false;
          DWORD pid = 0;
          GetWindowThreadProcessId(gui.hwndFocus, &pid);
          return pid == app_pid;
        },
        15s);
    EXPECT_TRUE(focused) << "the app's window inside the frame never got the focus";
    return {std::move(host), std::move(app)};
  }
};

TEST_F(Win32StoreAppHost, TheAppInsideTheFrameIsReportedInsteadOfTheHost) {
  const auto host_exe = place(L"plainapp.exe", L"system\\ApplicationFrameHost.exe");
  const auto app_exe = place(L"descapp.exe", L"bilibili-store\\descapp.exe");
  auto [host, app] = host_with_app(host_exe, app_exe);
  ASSERT_TRUE(host && app);
  const auto found = query_->query();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, kDescription);
  expect_same_path(found->path, app_exe);
}

TEST_F(Win32StoreAppHost, TheHostsNameIsMatchedWithItsLetterCase) {
  const auto host_exe = place(L"plainapp.exe", L"system\\applicationframehost.exe");
  const auto app_exe = place(L"descapp.exe", L"store\\descapp.exe");
  auto [host, app] = host_with_app(host_exe, app_exe);
  ASSERT_TRUE(host && app);
  const auto found = query_->query();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "applicationframehost");
  expect_same_path(found->path, host_exe);
}

TEST_F(Win32StoreAppHost, WithoutAnAppInsideTheHostReportsItself) {
  const auto host_exe = place(L"plainapp.exe", L"system\\ApplicationFrameHost.exe");
  auto host = bring_to_front(host_exe);
  ASSERT_TRUE(host);
  const auto found = query_->query();
  ASSERT_TRUE(found);
  // The focus window, if any, is the host's own: its path and name stay.
  EXPECT_EQ(found->name, "ApplicationFrameHost");
  expect_same_path(found->path, host_exe);
}

}  // namespace
}  // namespace tovika::platform::win32
