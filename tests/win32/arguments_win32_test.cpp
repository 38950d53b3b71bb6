// The program's arguments as UTF-8 on Windows, where `main`'s own are in the ANSI code page: a
// child process started with names no code page holds gets them back whole.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "support/win32_support.h"

namespace tovika {
namespace {

using namespace std::chrono_literals;
using win32_testing::own_path;
using win32_testing::read_file;
using win32_testing::TempDir;

// The child: writes each of its arguments after the first two on a line of `out`.
int run_child(const std::wstring& out) {
  std::ofstream f(std::filesystem::path(out), std::ios::binary);
  const std::vector<std::string> args = platform::utf8_arguments(0, nullptr);
  for (size_t i = 3; i < args.size(); ++i) f << args[i] << '\n';
  return f ? 0 : 1;
}

TEST(Utf8Arguments, NamesNoCodePageHoldsArriveWhole) {
  TempDir dir;
  const std::wstring out = (dir.path() / "args.txt").wstring();
  // Chinese, a Cyrillic and an emoji file name, a quote, spaces and an empty argument.
  const std::vector<std::wstring> given = {L"D:\\统计\\2026年.csv", L"отчёт.json", L"\U0001F43E pet", L"a\"b", L""};
  std::vector<std::wstring> args = {L"--arguments-child", out};
  args.insert(args.end(), given.begin(), given.end());
  std::string error;
  auto child = win32_testing::start(own_path(), args, {}, &error);
  ASSERT_TRUE(child) << error;
  ASSERT_EQ(child.wait(30s), 0u);
  std::string expected;
  for (const auto& g : given) expected += win32_testing::utf8(g) + "\n";
  EXPECT_EQ(read_file(dir.path() / "args.txt"), expected);
}

}  // namespace
}  // namespace tovika

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wstring_view(argv[1]) == L"--arguments-child") return tovika::run_child(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
