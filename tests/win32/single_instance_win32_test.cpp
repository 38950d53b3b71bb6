// One instance per user on Windows, for real: the named objects, and a later launch in a process of
// its own that finds the first, hands over its working directory and arguments and exits 0.
#include <gtest/gtest.h>

#include "platform/win32/single_instance_win32.h"
#include "platform/win32/text.h"
#include "support/win32_support.h"

namespace tovika::platform::win32 {
namespace {

using namespace std::chrono_literals;
using win32_testing::TempDir;

struct Launch {
  std::string cwd;
  std::vector<std::string> args;
  DWORD thread = 0;
};

TEST(Win32SingleInstance, FirstInstanceOwnsTheNamedMutexAndAMessageOnlyWindow) {
  const std::string id = "com.orvane.app";
  {
    auto instance = claim_single_instance_with(id, {"Tovika.exe"}, [](auto, auto, auto) {});
    ASSERT_TRUE(instance);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"com.orvane.app-sim");
    EXPECT_NE(mutex, nullptr);
    if (mutex) CloseHandle(mutex);
    // Message-only windows are found among the children of HWND_MESSAGE, as on Windows.
    HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"com.orvane.app-sic", L"com.orvane.app-siw");
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
  }
  // Gone with the instance: the next start is a first instance again.
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"com.orvane.app-sim");
  EXPECT_EQ(mutex, nullptr);
  if (mutex) CloseHandle(mutex);
  EXPECT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, L"com.orvane.app-sic", L"com.orvane.app-siw"), nullptr);
}

TEST(Win32SingleInstance, ALaterLaunchHandsOverItsDirectoryAndArgumentsAndExitsZero) {
  const std::string id = "com.orvane.app";
  std::vector<Launch> launches;
  auto instance =
      claim_single_instance_with(id, {"Tovika.exe"}, [&](std::string cwd, std::vector<std::string> args, Activation) {
        launches.push_back({std::move(cwd), std::move(args), GetCurrentThreadId()});
      });
  ASSERT_TRUE(instance);

  TempDir cwd(L"工作目录 ü");
  const auto program = win32_testing::own_dir() / L"second_launch.exe";
  std::string error;
  auto second = win32_testing::start(program, {L"com.orvane.app", L"--flag", L"摸鱼 with space", L"", L"a\"b\\"},
                                     cwd.path(), &error);
  ASSERT_TRUE(second) << error;
  // The hand-over arrives as a message to this thread: pump while waiting for the second to end.
  const auto code = second.wait(30s);
  ASSERT_TRUE(code) << "the later launch did not end";
  EXPECT_EQ(*code, 0u);

  ASSERT_EQ(launches.size(), 1u);
  const Launch& got = launches.front();
  EXPECT_EQ(got.thread, GetCurrentThreadId()) << "the callback runs on the thread that owns the window";
  EXPECT_EQ(win32_testing::lower(to_utf16(got.cwd)), win32_testing::lower(cwd.path().wstring()));
  const std::vector<std::string> expected_tail = {"com.orvane.app", "--flag", "摸鱼 with space", "", "a\"b\\"};
  ASSERT_EQ(got.args.size(), expected_tail.size() + 1);
  EXPECT_EQ(win32_testing::lower(to_utf16(got.args[0])), win32_testing::lower(program.wstring()));
  EXPECT_EQ(std::vector<std::string>(got.args.begin() + 1, got.args.end()), expected_tail);
}

TEST(Win32SingleInstance, AMutexWithoutAWindowLetsTheLaunchStartAsFirst) {
  const std::string id = "com.orvane.app-orphan-test";
  HANDLE foreign = CreateMutexW(nullptr, TRUE, single_instance_mutex_name(id).c_str());
  ASSERT_NE(foreign, nullptr);
  auto instance = claim_single_instance_with(id, {"Tovika.exe"}, [](auto, auto, auto) {});
  EXPECT_TRUE(instance);
  EXPECT_NE(FindWindowExW(HWND_MESSAGE, nullptr, single_instance_class_name(id).c_str(),
                          single_instance_window_name(id).c_str()),
            nullptr);
  instance.reset();
  CloseHandle(foreign);
}

TEST(Win32SingleInstance, ALaunchWithNoFirstInstanceBecomesTheFirst) {
  // second_launch exits 3 when it found no one to hand over to.
  auto child = win32_testing::start(win32_testing::own_dir() / L"second_launch.exe", {L"com.orvane.app-alone-test"});
  ASSERT_TRUE(child);
  const auto code = child.wait(30s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 3u);
}

TEST(Win32SingleInstance, CopyDataPayloadsAreCheckedBeforeUse) {
  const std::wstring good = encode_launch(L"C:\\dir", {L"a.exe", L"", L"\u6478"});
  std::string cwd;
  std::vector<std::string> args;
  ASSERT_TRUE(decode_launch(good.data(), good.size() * sizeof(wchar_t), cwd, args));
  EXPECT_EQ(cwd, "C:\\dir");
  EXPECT_EQ(args, (std::vector<std::string>{"a.exe", "", "摸"}));

  struct Bad {
    const char* what;
    const void* data;
    std::size_t bytes;
  };
  const std::wstring unended = L"C:\\dir";
  const std::vector<Bad> bad = {
      {"no data", nullptr, 8},
      {"empty", good.data(), 0},
      {"odd size", good.data(), 3},
      {"last string not ended", unended.data(), unended.size() * sizeof(wchar_t)},
  };
  for (const auto& b : bad) EXPECT_FALSE(decode_launch(b.data, b.bytes, cwd, args)) << b.what;
}

}  // namespace
}  // namespace tovika::platform::win32
