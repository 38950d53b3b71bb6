// GLib records (as GLib, GTK and WebKit write them) routed to the standard output and the log
// file, one formatted line each, with the log domain as the target.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "shell/gtk/logging.h"
#include "support/fakes.h"

namespace tovika::shell {
namespace {

std::vector<std::string> lines_of(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The standard output of the process, captured into a file while the object lives.
class CapturedStdout {
 public:
  explicit CapturedStdout(std::filesystem::path file) : file_(std::move(file)) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    ::close(fd);
  }
  ~CapturedStdout() { restore(); }
  std::vector<std::string> lines() {
    restore();
    return lines_of(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    saved_ = -1;
  }
  std::filesystem::path file_;
  int saved_ = -1;
};

const std::regex kLine(
    R"(^\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[(ERROR|WARN|INFO|DEBUG|TRACE)\]\[([^\]]+)\] (.*)$)");

struct Record {
  std::string level, target, message;
};

std::vector<Record> parse(const std::vector<std::string>& lines) {
  std::vector<Record> out;
  for (const auto& l : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(l, m, kLine)) << l;
    if (!m.empty()) out.push_back({m[1], m[2], m[3]});
  }
  return out;
}

TEST(LogRouting, EveryLevelReachesTheFileAndTheStandardOutputWithItsDomain) {
  testing::TempDir dir;
  ::unsetenv("G_MESSAGES_DEBUG");
  const auto file = dir.path() / "logs" / "Tovika.log";
  g_set_prgname("tovika");
  install_log_routing(file);
  ASSERT_TRUE(std::filesystem::exists(file));  // made at once, before any record
  EXPECT_TRUE(lines_of(file).empty());

  CapturedStdout out(dir.path() / "stdout");
  g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion '%s' failed", "GTK_IS_WIDGET (widget)");
  g_log("WebKit", G_LOG_LEVEL_WARNING, "warned %d", 1);
  g_log("GLib-GIO", G_LOG_LEVEL_MESSAGE, "a message");
  g_log(nullptr, G_LOG_LEVEL_MESSAGE, "no domain");
  g_log("GLib", G_LOG_LEVEL_INFO, "info, not asked for");
  g_log("GLib", G_LOG_LEVEL_DEBUG, "debug, not asked for");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "two\nlines");
  const auto printed = out.lines();

  const auto written = lines_of(file);
  EXPECT_EQ(written, printed);
  const auto records = parse(written);
  ASSERT_EQ(records.size(), 5u);
  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"ERROR", "Gtk", "gtk_widget_show: assertion 'GTK_IS_WIDGET (widget)' failed"},
      {"WARN", "WebKit", "warned 1"},
      {"INFO", "GLib-GIO", "a message"},
      {"INFO", "tovika", "no domain"},
      {"WARN", "Gtk", "two\\nlines"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(records[i].level, std::get<0>(expected[i])) << i;
    EXPECT_EQ(records[i].target, std::get<1>(expected[i])) << i;
    EXPECT_EQ(records[i].message, std::get<2>(expected[i])) << i;
  }
}

TEST(LogRouting, DebugAndInfoRecordsWhenGMessagesDebugAsksForThem) {
  testing::TempDir dir;
  const auto file = dir.path() / "Tovika.log";
  install_log_routing(file);
  CapturedStdout out(dir.path() / "stdout");
  ::setenv("G_MESSAGES_DEBUG", "GLib-GIO", 1);
  g_log("GLib-GIO", G_LOG_LEVEL_DEBUG, "asked for");
  g_log("GLib-GIO", G_LOG_LEVEL_INFO, "asked for too");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "another domain");
  ::setenv("G_MESSAGES_DEBUG", "all", 1);
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "all of them");
  ::unsetenv("G_MESSAGES_DEBUG");
  (void)out.lines();
  const auto records = parse(lines_of(file));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].level, "DEBUG");
  EXPECT_EQ(records[0].message, "asked for");
  EXPECT_EQ(records[1].level, "INFO");
  EXPECT_EQ(records[2].target, "Gtk");
  EXPECT_EQ(records[2].message, "all of them");
}

TEST(LogRouting, AnUnwritableLogFolderCostsTheFileNotTheRecordsOnTheStandardOutput) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "logs") << "a file where the folder should be";
  install_log_routing(dir.path() / "logs" / "Tovika.log");
  CapturedStdout out(dir.path() / "stdout");
  g_log("Gtk", G_LOG_LEVEL_WARNING, "still printed");
  const auto printed = parse(out.lines());
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].message, "still printed");
}

TEST(LogRouting, TheFileKeepsToItsLimit) {
  testing::TempDir dir;
  const auto file = dir.path() / "Tovika.log";
  std::ofstream(file) << std::string(39990, 'x');
  install_log_routing(file);
  CapturedStdout out(dir.path() / "stdout");
  for (int i = 0; i < 2000; ++i) g_log("Gtk", G_LOG_LEVEL_WARNING, "record %d", i);
  (void)out.lines();
  EXPECT_LE(std::filesystem::file_size(file), 40000u);
  const auto records = parse(lines_of(file));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().message, "record 1999");
}

}  // namespace
}  // namespace tovika::shell
