// The language catalogues: how a language is chosen from the setting and the system's locales,
// the lookups with their placeholders and fallback, damaged files, and the real files of i18n/.
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "core/catalogue_files.h"

namespace tovika {
namespace {

// The name is copied from c.tag because the parameter has already been moved from. `nsis` keeps
// its default.
Catalogue make(std::string tag, std::vector<std::string> matches,
               std::map<std::string, std::string, std::less<>> texts = {}) {
  Catalogue c;
  c.tag = std::move(tag);
  c.name = c.tag;
  c.matches = std::move(matches);
  c.texts = std::move(texts);
  return c;
}

// The shipped pair, and a third set that tells whole tags from subtags.
const Catalogues kShipped({make("en", {"en"}), make("zh-CN", {"zh"})});
// pt stands before pt-BR, so a search that took the first catalogue matching the language alone
// would answer pt for pt_BR.
const Catalogues kPortuguese({make("en", {"en"}), make("pt", {"pt"}), make("pt-BR", {"pt-BR"})});

TEST(Language, TheSystemsLocalesChooseACatalogue) {
  struct Case {
    // A pointer, so that rows can choose between the two shared sets without copying them.
    const Catalogues* catalogues;
    std::vector<std::string> locales;
    const char* want;
  };
  // For zh_CN.UTF-8 the codeset is ignored and `_` counts as `-`. No entry matches the whole tag
  // zh-CN, because that catalogue lists just zh, so the language subtag decides. This is also why
  // zh_TW and zh-Hant-HK arrive at zh-CN. Without any match, or without a locale, the answer is
  // en.
  const Case cases[] = {
      {&kShipped, {"zh_CN.UTF-8"}, "zh-CN"},
      {&kShipped, {"zh_TW"}, "zh-CN"},
      {&kShipped, {"zh-Hant-HK"}, "zh-CN"},
      {&kShipped, {"zh_SG.GB18030@stroke"}, "zh-CN"},
      {&kShipped, {"en_US.UTF-8"}, "en"},
      {&kShipped, {"de_DE.UTF-8"}, "en"},
      {&kShipped, {"C"}, "en"},
      {&kShipped, {"POSIX"}, "en"},
      {&kShipped, {"C.UTF-8"}, "en"},
      {&kShipped, {}, "en"},
      {&kShipped, {""}, "en"},
      // A list (LANGUAGE's entries, then the locale): the first entry a catalogue matches wins.
      {&kShipped, {"de", "fr_FR", "zh_CN.UTF-8"}, "zh-CN"},
      {&kShipped, {"de", "en_GB", "zh_CN.UTF-8"}, "en"},
      {&kShipped, {"ZH_cn"}, "zh-CN"},
      // The whole tag before the language subtag, whatever the catalogues' order.
      {&kPortuguese, {"pt_BR.UTF-8"}, "pt-BR"},
      {&kPortuguese, {"pt-PT"}, "pt"},
      {&kPortuguese, {"pt"}, "pt"},
      {&kPortuguese, {"es_ES", "pt-br"}, "pt-BR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.locales));
    EXPECT_EQ(c.catalogues->system_language(c.locales), c.want);
  }
}

TEST(Language, TheSettingWinsUnlessItIsSystemOrUnknown) {
  struct Case {
    const char* setting;
    std::vector<std::string> locales;
    const char* want;
  };
  // An unknown setting is treated like "system" and does not fall straight to English: "fr" on a
  // Chinese system gives zh-CN.
  const Case cases[] = {
      {"system", {"zh_CN.UTF-8"}, "zh-CN"},
      {"system", {"en_US"}, "en"},
      {"en", {"zh_CN.UTF-8"}, "en"},
      {"zh-CN", {"en_US"}, "zh-CN"},
      {"fr", {"zh_CN.UTF-8"}, "zh-CN"},
      {"", {"en_US"}, "en"},
      {"zh", {"en_US"}, "en"},  // a tag is a file's name, not a locale it matches
  };
  for (const auto& c : cases) EXPECT_EQ(kShipped.resolve_language(c.setting, c.locales), c.want) << c.setting;
}

TEST(Catalogue, LookupsFillPlaceholdersAndFallBackToEnglish) {
  // The sets differ on purpose: only.en is missing from zh-CN, so looking it up there has to go
  // through the English fallback.
  const Catalogues set({make("en", {"en"},
                             {{"count", "Drunk {count} today"},
                              {"only.en", "English only"},
                              {"pair", "{a} and {b}, {a} again"},
                              {"braces", "{unknown} {{a} {a"}}),
                        make("zh-CN", {"zh"}, {{"count", "今天喝了 {count} 杯"}})});
  struct Case {
    const char* tag;
    const char* id;
    TextValues values;
    const char* want;
  };
  // Doubled braces are no escape. In "{unknown} {{a} {a" with a = x, the unknown name stays as
  // written, the first of the two braces is kept and {a} after it becomes x, and the unclosed end
  // is left alone, which gives "{unknown} {x {a". An unknown tag such as fr reads English, and an
  // id found nowhere is returned itself.
  const Case cases[] = {
      {"zh-CN", "count", {{"count", "3"}}, "今天喝了 3 杯"},
      {"en", "count", {{"count", "3"}}, "Drunk 3 today"},
      {"zh-CN", "only.en", {}, "English only"},
      {"fr", "count", {{"count", "1"}}, "Drunk 1 today"},
      {"en", "pair", {{"b", "y"}, {"a", "x"}}, "x and y, x again"},
      {"en", "count", {}, "Drunk {count} today"},
      {"en", "braces", {{"a", "x"}}, "{unknown} {x {a"},
      {"zh-CN", "missing.everywhere", {}, "missing.everywhere"},
      {"en", "count", {{"count", "{count}"}}, "Drunk {count} today"},  // a value is not filled again
  };
  for (const auto& c : cases) EXPECT_EQ(set.text(c.tag, c.id, c.values), c.want) << c.tag << " " << c.id;
  // Names come back in the order of the text with repeats kept, and an unclosed brace yields none.
  EXPECT_EQ(placeholders("{a} and {b}, {a} again {"), (std::vector<std::string>{"a", "b", "a"}));
}

TEST(Catalogue, ADamagedFileIsReportedByNameAndLeftOut) {
  // A member without its enclosing braces, so that each row can add its own entries after it and
  // close the object.
  const std::string language = R"("_language": {"name": "X", "matches": ["x"]})";
  struct Case {
    const char* name;
    std::string text;
    const char* fault;  // nullptr: readable
  };
  const Case cases[] = {
      {"well formed", "{" + language + R"(, "a.b": "text"})", nullptr},
      {"with nsis", R"({"_language": {"name": "X", "matches": ["x"], "nsis": "English"}})", nullptr},
      {"bad JSON", "{" + language + R"(, "a.b": "text",})", "not JSON"},
      {"empty file", "", "not JSON"},
      {"not an object", "[1, 2]", "not a JSON object"},
      {"no _language", R"({"a.b": "text"})", "no `_language` object"},
      {"nameless", R"({"_language": {"matches": ["x"]}})", "`_language.name`"},
      {"no matches", R"({"_language": {"name": "X", "matches": []}})", "`_language.matches`"},
      {"a match not a string", R"({"_language": {"name": "X", "matches": [1]}})", "`_language.matches`"},
      {"nsis not a string", R"({"_language": {"name": "X", "matches": ["x"], "nsis": true}})", "`_language.nsis`"},
      {"a number", "{" + language + R"(, "a.b": 3})", "`a.b` is not a text"},
      {"a nested object", "{" + language + R"(, "a": {"b": "text"}})", "`a` is not a text"},
      {"empty text", "{" + language + R"(, "a.b": ""})", "`a.b` is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The text carries no tag of its own. The "xx" given here is what the error turns into the
    // file name xx.json.
    auto parsed = parse_catalogue("xx", c.text);
    if (!c.fault) {
      EXPECT_TRUE(parsed.ok()) << parsed.error();
      continue;
    }
    ASSERT_FALSE(parsed.ok());
    // rfind from position 0 succeeds only at the very start, so this checks the beginning of the
    // message, and the next line looks for the particular fault anywhere in it.
    EXPECT_EQ(parsed.error().rfind("the catalogue xx.json is damaged: ", 0), 0u) << parsed.error();
    EXPECT_NE(parsed.error().find(c.fault), std::string::npos) << parsed.error();
  }
  // Among others, a damaged catalogue is left out and said; the rest still speak.
  const auto loaded = load_catalogues({{"zh-CN", "{oops"}, {"en", "{" + language + R"(, "a": "A"})"}});
  // An assertion and not an expectation, because the next line reads the first element.
  ASSERT_EQ(loaded.errors.size(), 1u);
  EXPECT_NE(loaded.errors[0].find("zh-CN.json"), std::string::npos);
  EXPECT_EQ(loaded.catalogues.find("zh-CN"), nullptr);
  // Asking for the tag that was left out still gives a text, through the same fallback to English
  // as for an unknown language.
  EXPECT_EQ(loaded.catalogues.text("zh-CN", "a"), "A");
}

// ---- the real catalogues ----

std::string read_file(const std::filesystem::path& p) {
  // Opened in binary so that line endings are not translated, since the bytes are compared with
  // the embedded copy later. A file that cannot be opened reads as an empty text, which the parser
  // then reports as damaged.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tag is the file name without its extension: zh-CN.json gives "zh-CN". Directory order is
// unspecified, so the list is sorted to make it comparable. The source tree has to be present when
// the test runs; a missing directory throws.
std::vector<std::pair<std::string, std::string>> source_catalogues() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TOVIKA_SOURCE_DIR) / "i18n"))
    if (entry.path().extension() == ".json") out.emplace_back(entry.path().stem().string(), read_file(entry.path()));
  std::sort(out.begin(), out.end());
  return out;
}

// Every catalogue reads, speaks every text of English with the same placeholders, and says well
// what its language is; the program holds exactly these files.
TEST(Catalogues, TheShippedFilesAgreeWithEnglish) {
  const auto files = source_catalogues();
  const auto loaded = load_catalogues(files);
  EXPECT_TRUE(loaded.errors.empty()) << ::testing::PrintToString(loaded.errors);
  const Catalogue* en = loaded.catalogues.find("en");
  ASSERT_NE(en, nullptr) << "i18n/en.json is missing";
  ASSERT_NE(loaded.catalogues.find("zh-CN"), nullptr) << "i18n/zh-CN.json is missing";
  // Two or three lowercase letters, then any number of subtags of two to eight letters or digits:
  // zh-CN passes, zh_CN does not.
  const std::regex tag("[a-z]{2,3}(-[A-Za-z0-9]{2,8})*");
  for (const auto& c : loaded.catalogues.list()) {
    SCOPED_TRACE(c.tag);
    EXPECT_TRUE(std::regex_match(c.tag, tag));
    for (const auto& m : c.matches) EXPECT_TRUE(std::regex_match(m, tag)) << m;
    // The field is optional, so it is checked only where a catalogue gives it.
    if (!c.nsis.empty()) {
      EXPECT_TRUE(std::regex_match(c.nsis, std::regex("[A-Za-z]+"))) << c.nsis;
    }
    for (const auto& [id, english] : en->texts) {
      const auto it = c.texts.find(id);
      if (it == c.texts.end()) {
        // Recorded without stopping, so one run names all the texts that a translation lacks.
        ADD_FAILURE() << "no text " << id;
        continue;
      }
      // Compared as sets, because a translation may put the placeholders in another order or
      // repeat one. Leaving one out, or using a name that English does not have, fails.
      auto a = placeholders(english), b = placeholders(it->second);
      EXPECT_EQ(std::set<std::string>(a.begin(), a.end()), std::set<std::string>(b.begin(), b.end())) << id;
    }
    // The opposite direction of the loop above; together they require both catalogues to have the
    // same ids.
    for (const auto& [id, _] : c.texts) EXPECT_TRUE(en->texts.count(id)) << "a text English has not: " << id;
  }
  // The build embeds the same files.
  std::vector<std::pair<std::string, std::string>> embedded;
  // The text is taken by its recorded size, not up to a terminator. Both lists are sorted in the
  // same way, so the comparison does not depend on the order in which the build lists the files.
  for (std::size_t i = 0; i < kCatalogueFileCount; ++i)
    embedded.emplace_back(kCatalogueFiles[i].tag, std::string(kCatalogueFiles[i].text, kCatalogueFiles[i].size));
  std::sort(embedded.begin(), embedded.end());
  EXPECT_EQ(embedded, files) << "the embedded catalogues are not i18n/ (build again)";
  EXPECT_TRUE(Catalogues::embedded_errors().empty());
}

// The native texts of the Chinese catalogue are the program's texts as they have always been.
TEST(Catalogues, TheChineseNativeTextsAreTheProgramsOwn) {
  const Catalogues& all = Catalogues::embedded();
  EXPECT_EQ(all.text("zh-CN", "native.prefs.title"), "Tovika · 设置");
  EXPECT_EQ(all.text("zh-CN", "native.uninstall.no_folder"), "无法定位安装目录");
  EXPECT_EQ(all.text("zh-CN", "native.uninstall.not_installed"), "未找到卸载程序（非安装版运行）");
  // Both placeholders are filled with the given values as they are, so an English step name
  // appears inside the Chinese sentence.
  EXPECT_EQ(all.text("zh-CN", "native.webview2.failed", {{"step", "the environment"}, {"code", "0x80004005"}}),
            "Tovika 无法启动：WebView2 初始化失败（the environment，错误 0x80004005）。\n\n请重新安装 WebView2 "
            "运行时后再试。");
  EXPECT_EQ(all.text("en", "native.prefs.title"), "Tovika · Settings");
}

}  // namespace
}  // namespace tovika
