// The system's languages on Linux, read from the environment as gettext reads it, and the
// catalogue they choose.
#include "platform/system_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/catalogue.h"

namespace tovika::platform {
namespace {

constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG", "LANGUAGE"};

// Sets the four variables for one case (nullopt: unset) and puts the test's own back afterwards.
class Environment {
 public:
  Environment() {
    for (const char* name : kVariables) {
      const char* v = std::getenv(name);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~Environment() {
    for (std::size_t i = 0; i < saved_.size(); ++i) put(kVariables[i], saved_[i]);
  }
  void set(const std::vector<std::optional<std::string>>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) put(kVariables[i], values[i]);
  }

 private:
  static void put(const char* name, const std::optional<std::string>& v) {
    if (v)
      ::setenv(name, v->c_str(), 1);
    else
      ::unsetenv(name);
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST(SystemLocale, TheEnvironmentAsGettextReadsIt) {
  const auto none = std::nullopt;
  struct Case {
    const char* name;
    std::vector<std::optional<std::string>> vars;  // LC_ALL, LC_MESSAGES, LANG, LANGUAGE
    std::vector<std::string> locales;
    const char* language;
  };
  const Case cases[] = {
      {"LANG alone", {none, none, "zh_CN.UTF-8", none}, {"zh_CN.UTF-8"}, "zh-CN"},
      {"Taiwan", {none, none, "zh_TW.UTF-8", none}, {"zh_TW.UTF-8"}, "zh-CN"},
      {"English", {none, none, "en_US.UTF-8", none}, {"en_US.UTF-8"}, "en"},
      {"German, no catalogue", {none, none, "de_DE.UTF-8", none}, {"de_DE.UTF-8"}, "en"},
      {"LC_MESSAGES before LANG", {none, "zh_CN.UTF-8", "en_US.UTF-8", none}, {"zh_CN.UTF-8"}, "zh-CN"},
      {"LC_ALL before both", {"en_US.UTF-8", "zh_CN.UTF-8", "zh_CN.UTF-8", none}, {"en_US.UTF-8"}, "en"},
      {"empty counts as unset", {"", "", "zh_CN.UTF-8", none}, {"zh_CN.UTF-8"}, "zh-CN"},
      {"nothing set", {none, none, none, none}, {}, "en"},
      {"C", {none, none, "C", none}, {}, "en"},
      {"POSIX", {"POSIX", none, "zh_CN.UTF-8", none}, {}, "en"},
      {"LANGUAGE first", {none, none, "en_US.UTF-8", "zh_CN:en"}, {"zh_CN", "en", "en_US.UTF-8"}, "zh-CN"},
      {"LANGUAGE without a match: the locale",
       {none, none, "zh_CN.UTF-8", "de:fr_FR"},
       {"de", "fr_FR", "zh_CN.UTF-8"},
       "zh-CN"},
      {"LANGUAGE's first match wins",
       {none, none, "zh_CN.UTF-8", "de::en_GB:zh"},
       {"de", "en_GB", "zh", "zh_CN.UTF-8"},
       "en"},
      {"LANGUAGE ignored under C", {none, none, "C", "zh_CN"}, {}, "en"},
      {"LANGUAGE ignored under C.UTF-8", {"C.UTF-8", none, "zh_CN.UTF-8", "zh_CN"}, {}, "en"},
      {"LANGUAGE without a locale", {none, none, none, "zh_CN"}, {}, "en"},
  };
  Environment env;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env.set(c.vars);
    const std::vector<std::string> locales = system_locales();
    EXPECT_EQ(locales, c.locales);
    EXPECT_EQ(Catalogues::embedded().system_language(locales), c.language);
  }
}

}  // namespace
}  // namespace tovika::platform
