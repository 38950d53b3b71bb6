// Where the data and log folders are on Linux.
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace {

// Sets or removes an environment variable for one test and puts it back afterwards.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied at once, because the setenv or unsetenv below may invalidate the
    // pointer from getenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    // An unset variable is removed again, not left as an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; string literals do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::string want;  // empty: the password database's home + /.local/share
  };
  // Only an absolute XDG_DATA_HOME counts; an empty or relative one falls back to HOME. An unset
  // or empty HOME falls back to the password database.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/com.orvane.app"},
      {"/x/data/", "/home/u", "/x/data/com.orvane.app"},
      {"", "/home/u", "/home/u/.local/share/com.orvane.app"},
      {"relative/data", "/home/u", "/home/u/.local/share/com.orvane.app"},
      {std::nullopt, "/home/u", "/home/u/.local/share/com.orvane.app"},
      {std::nullopt, std::nullopt, ""},
      {std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("<unset>") + " | " + c.home.value_or("<unset>"));
    // Both variables stay in force until the end of the loop body, so each case starts from the
    // original environment.
    EnvVar xdg("XDG_DATA_HOME", c.xdg);
    EnvVar home("HOME", c.home);
    std::string want = c.want;
    if (want.empty()) {
      const passwd* pw = ::getpwuid(::getuid());
      ASSERT_NE(pw, nullptr);
      want = std::string(pw->pw_dir) + "/.local/share/com.orvane.app";
    }
    // Normalising both sides keeps a doubled slash, as from "/x/data/", from failing the
    // comparison.
    EXPECT_EQ(tovika::platform::data_dir("com.orvane.app").lexically_normal(),
              std::filesystem::path(want).lexically_normal());
    EXPECT_EQ(tovika::platform::log_dir("com.orvane.app").lexically_normal(),
              (std::filesystem::path(want) / "logs").lexically_normal());
  }
}

}  // namespace
