// The uninstall command on Windows, for real: copies of this program are placed in folders with
// or without an uninstall.exe beside them and run the command there, each in a process of its own
// (the command looks beside the running executable, so each case needs its own executable).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/host.h"
#include "features/uninstall.h"
#include "platform/process.h"
#include "platform/win32/autostart_win32.h"
#include "platform/win32/text.h"
#include "support/win32_support.h"

namespace tovika {
namespace {

using namespace std::chrono_literals;
using win32_testing::TempDir;

const std::string kAutostartName = "Tovika-win32-uninstall-test";
constexpr char kNotInstalled[] = "未找到卸载程序（非安装版运行）";

// The host of the copy that runs the command: the real registry autostart, and an exit that is
// only recorded.
class ChildHost final : public Host {
 public:
  ChildHost() : autostart_(platform::make_autostart(kAutostartName)) {}
  void emit(std::string_view, const Json&, std::optional<std::string>) override {}
  void reveal_window(std::string_view) override {}
  void set_pet_click_through(bool) override {}
  void exit(int code) override { exit_code = code; }
  Autostart& autostart() override { return *autostart_; }
  std::optional<int> exit_code;

 private:
  std::unique_ptr<Autostart> autostart_;
};

// In the copy: runs the command and writes "ok exit=<code>" or "error:<text>" to the result file.
int run_child(const std::filesystem::path& result_file) {
  ChildHost host;
  auto result = uninstall_app(host, platform::system_process(), "zh-CN");
  std::string text = result.ok() ? "ok exit=" + (host.exit_code ? std::to_string(*host.exit_code) : std::string("none"))
                                 : "error:" + result.error();
  win32_testing::write_file(result_file, text);
  return 0;
}

bool run_value_exists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::win32::kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return false;
  const std::wstring name = platform::win32::to_utf16(kAutostartName);
  const bool found = RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  RegCloseKey(key);
  return found;
}

class Win32Uninstall : public ::testing::Test {
 protected:
  void SetUp() override {
    // Autostart on, as the program would have it, so that each case shows it removed.
    ASSERT_TRUE(platform::make_autostart(kAutostartName)->enable().ok());
    ASSERT_TRUE(run_value_exists());
  }
  void TearDown() override {
    (void)platform::make_autostart(kAutostartName)->disable();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, platform::win32::kStartupApprovedKey, 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
      RegDeleteValueW(key, platform::win32::to_utf16(kAutostartName).c_str());
      RegCloseKey(key);
    }
  }

  // Places a copy of this program as `dir`\Tovika.exe, runs the command in it with `cwd` as its
  // working directory, and answers what it wrote.
  std::string run_copy_in(const std::filesystem::path& dir, const std::filesystem::path& cwd) {
    const auto exe = dir / L"Tovika.exe";
    std::filesystem::copy_file(win32_testing::own_path(), exe);
    const auto result_file = results_.path() / (L"result-" + std::to_wstring(++runs_) + L".txt");
    std::string error;
    auto child = win32_testing::start(exe, {L"--uninstall-child", result_file.wstring()}, cwd, &error);
    if (!child) return "could not start the copy: " + error;
    auto code = child.wait(60s);
    if (!code) return "the copy did not end";
    if (*code != 0) return "the copy exited " + std::to_string(*code);
    return win32_testing::read_file(result_file);
  }

  TempDir results_{L"results"};
  int runs_ = 0;
};

TEST_F(Win32Uninstall, StartsTheUninstallerBesideTheExecutableWithNoArgumentsAndExits) {
  TempDir install(L"安装 dir");
  TempDir cwd(L"工作 cwd");
  std::filesystem::copy_file(win32_testing::own_dir() / L"uninstall_marker.exe", install.path() / L"uninstall.exe");

  EXPECT_EQ(run_copy_in(install.path(), cwd.path()), "ok exit=0");
  EXPECT_FALSE(run_value_exists());

  // The uninstaller runs on its own; it records how it was started.
  const auto marker = install.path() / L"uninstall-ran.txt";
  // Read once the uninstaller has written both lines (the file exists a moment before that).
  std::string text;
  ASSERT_TRUE(win32_testing::pump_until(
      [&] {
        text = std::filesystem::exists(marker) ? win32_testing::read_file(marker) : std::string();
        return std::count(text.begin(), text.end(), '\n') >= 2;
      },
      20s))
      << text;
  const auto first = text.find('\n');
  const auto second = text.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.substr(0, first), "1") << "started with arguments: " << text;
  EXPECT_EQ(win32_testing::lower(platform::win32::to_utf16(text.substr(first + 1, second - first - 1))),
            win32_testing::lower(cwd.path().wstring()))
      << "the uninstaller starts in the program's own working directory";
  EXPECT_EQ(text.substr(second + 1),
            "\"" + win32_testing::utf8((install.path() / L"uninstall.exe").wstring()) + "\"\n");
}

TEST_F(Win32Uninstall, MissingUninstallerGivesTheNotInstalledTextAndAutostartIsGone) {
  TempDir install(L"portable");
  EXPECT_EQ(run_copy_in(install.path(), install.path()), std::string("error:") + kNotInstalled);
  EXPECT_FALSE(run_value_exists());
}

TEST_F(Win32Uninstall, AFolderNamedUninstallExePassesTheLookupButCannotStart) {
  TempDir install(L"folder");
  std::filesystem::create_directory(install.path() / L"uninstall.exe");
  const std::string result = run_copy_in(install.path(), install.path());
  ASSERT_EQ(result.rfind("error:", 0), 0u) << result;
  const std::string message = result.substr(6);
  // The system's own message for the failed start; its wording and even its code differ between
  // Windows and Wine.
  EXPECT_FALSE(message.empty());
  EXPECT_NE(message, kNotInstalled);
  EXPECT_NE(message, "无法定位安装目录");
  EXPECT_FALSE(run_value_exists());
}

TEST(Win32Process, CurrentExeIsThisProgram) {
  auto exe = platform::system_process().current_exe();
  ASSERT_TRUE(exe.ok()) << exe.error();
  EXPECT_EQ(exe.value(), win32_testing::own_path());
  EXPECT_TRUE(exe.value().is_absolute());
}

TEST(Win32Process, ExistsFollowsAnyKindOfFile) {
  TempDir dir(L"exists ü");
  win32_testing::write_file(dir.path() / L"file.exe", "x");
  std::filesystem::create_directory(dir.path() / L"folder.exe");
  struct Case {
    std::filesystem::path path;
    bool exists;
  };
  const std::vector<Case> cases = {
      {dir.path() / L"file.exe", true},
      {dir.path() / L"folder.exe", true},
      {dir.path() / L"missing.exe", false},
      {dir.path() / L"missing" / L"uninstall.exe", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::system_process().exists(c.path), c.exists) << c.path.string();
}

TEST(Win32Process, SpawnOfAMissingProgramGivesTheSystemsMessage) {
  TempDir dir(L"spawn");
  auto started = platform::system_process().spawn_detached(dir.path() / L"absent.exe");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), platform::system_message(ERROR_FILE_NOT_FOUND));
}

TEST(Win32Uninstaller, FileNameIsUninstallExe) {
  EXPECT_EQ(tovika::platform::uninstaller_file_name(), "uninstall.exe");
}

}  // namespace
}  // namespace tovika

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wstring_view(argv[1]) == L"--uninstall-child") return tovika::run_child(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
