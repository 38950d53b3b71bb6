// The log file: formatted lines appended to one file that starts afresh before it would pass its
// byte limit.
#include "platform/log_file.h"

#include <atomic>
#include <cstdio>
#include <fstream>
#include <system_error>

#include "platform/local_time.h"

namespace tovika::platform {

namespace {

std::string_view level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "ERROR";
    case LogLevel::Warn:
      return "WARN";
    case LogLevel::Info:
      return "INFO";
    case LogLevel::Debug:
      return "DEBUG";
    case LogLevel::Trace:
      return "TRACE";
  }
  return "INFO";
}

}  // namespace

std::string format_log_line(const std::tm& t, LogLevel level, std::string_view target, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d][%02d:%02d:%02d][", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  std::string line(stamp);
  line.reserve(line.size() + target.size() + message.size() + 12);
  line += level_name(level);
  line += "][";
  line += target;
  line += "] ";
  line += message;
  return line;
}

LogFile::LogFile(std::filesystem::path file, std::uintmax_t limit) : file_(std::move(file)), limit_(limit) {}

void LogFile::write_line(std::string_view line) {
  std::lock_guard lock(m_);
  const std::uintmax_t bytes = line.size() + 1;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file_, ec);
  // A missing file (or one whose size cannot be read) is simply opened for appending below.
  std::uintmax_t before = ec ? 0 : size;
  if (!ec && size > 0 && size + bytes > limit_) {
    if (!std::filesystem::remove(file_, ec) || ec) return;  // could not start afresh: lose this record
    before = 0;
  }
  std::ofstream out(file_, std::ios::out | std::ios::app | std::ios::binary);
  if (!out) {
    // The folder may have been removed while the program runs: make it again.
    std::filesystem::create_directories(file_.parent_path(), ec);
    out.open(file_, std::ios::out | std::ios::app | std::ios::binary);
    if (!out) return;
  }
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
  out.put('\n');
  out.flush();
  if (out) return;
  // A full disk took only part of the line: cut it off again, so the file never ends in half a
  // record.
  out.close();
  std::filesystem::resize_file(file_, before, ec);
}

namespace {

std::atomic<LogFile*> g_process_log{nullptr};

std::string single_line(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  for (char c : message) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace

void open_process_log(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  { std::ofstream touch(file, std::ios::out | std::ios::app | std::ios::binary); }
  (void)g_process_log.exchange(new LogFile(file));
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  std::tm local{};
  local_time(std::time(nullptr), local);
  const std::string line = format_log_line(local, level, target, single_line(message));
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  if (LogFile* file = g_process_log.load()) file->write_line(line);
}

}  // namespace tovika::platform
