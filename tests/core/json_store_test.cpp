// The key-value JSON store: what a file opens as, duplicate members, the saved text, and saves
// that never leave half a file behind.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/json_store.h"
#include "platform/process.h"
#include "support/fakes.h"

namespace {

using tovika::Json;
using tovika::JsonStore;
using tovika::JsonStores;
using tovika::StoreJson;
using tovika::testing::read_file;
using tovika::testing::TempDir;
using tovika::testing::write_file;

// The tests build a store from files in a fresh temporary folder or from text in memory, then
// check the values it returns, the exact bytes on disk and which names are left in the folder.
// Fixture files are written before the open, because an open store answers from memory. Changes go
// through set, which touches only the tree in memory, and reach the disk with save. Comparing the
// whole sorted folder listing after a save is how a leftover temporary file would show up.
std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The enclosing object counts as a level too, so nested(2) gives {"k":[[]]}, three levels deep. A
// text exactly at the limit therefore needs kMaxJsonDepth - 1 here.
std::string nested(int depth) {
  return R"({"k":)" + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}";
}

TEST(JsonStoreOpen, UnusableFilesOpenEmptyAndStayUntouched) {
  struct Case {
    const char* name;
    std::string text;
  };
  // Most of these texts contain a "k", so finding none later shows that nothing is salvaged from a
  // damaged file. In the last case the x's alone fill kMaxStoreFileBytes, and the 8 bytes of JSON
  // around them push the file over.
  const std::vector<Case> cases = {
      {"empty file", ""},
      {"not JSON", "settings = 1"},
      {"truncated", R"({"k": {"a": 1)"},
      {"array at the top", R"([{"k":1}])"},
      {"number at the top", "5"},
      {"trailing garbage", R"({"k":1} x)"},
      {"invalid UTF-8 in a string", "{\"k\":\"\xff\xfe\"}"},
      {"nested deeper than the limit", nested(tovika::kMaxJsonDepth + 5)},
      {"larger than the limit", R"({"k":")" + std::string(tovika::kMaxStoreFileBytes, 'x') + R"("})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.path() / "s.json", c.text);
    // Each case needs its own folder and JsonStores, since all use the name s.json and an open
    // store is cached under its name.
    JsonStores stores(dir.path());
    JsonStore* store = stores.open("s.json");
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->get("k").has_value());
    // Opening must not write: the unusable text stays byte for byte, so its owner can still repair
    // it.
    EXPECT_EQ(read_file(dir.path() / "s.json"), c.text);
  }
}

TEST(JsonStoreOpen, ReadsUsableFiles) {
  struct Case {
    const char* name;
    std::string text;
    StoreJson want;
  };
  // The byte-order mark is skipped before parsing. The third text is the deepest one accepted, the
  // object plus kMaxJsonDepth - 1 arrays, and is compared as a tree because equal nesting is what
  // matters.
  const std::vector<Case> cases = {
      {"plain", R"({"k":{"a":[1,2.5,"三"]}})", StoreJson::parse(R"({"a":[1,2.5,"三"]})")},
      {"byte-order mark", "\xEF\xBB\xBF{\"k\":1}", StoreJson(1)},
      {"nested up to the limit", nested(tovika::kMaxJsonDepth - 1),
       StoreJson::parse(nested(tovika::kMaxJsonDepth - 1)).at("k")},
      {"a megabyte of text", R"({"k":")" + std::string(1 << 20, 'y') + R"("})", StoreJson(std::string(1 << 20, 'y'))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.path() / "s.json", c.text);
    JsonStores stores(dir.path());
    auto v = stores.open("s.json")->get("k");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.want);
  }
}

TEST(JsonStoreOpen, OneCachedStorePerFileName) {
  TempDir dir;
  write_file(dir.path() / "a.json", R"({"k":1})");
  JsonStores stores(dir.path());
  // The same pointer must come back for the same name, so that all callers change and save one
  // shared tree instead of overwriting each other's keys.
  JsonStore* a = stores.open("a.json");
  EXPECT_EQ(stores.open("a.json"), a);
  EXPECT_NE(stores.open("b.json"), a);
  // The file is read once: a change on disk is not seen by the open store.
  write_file(dir.path() / "a.json", R"({"k":2})");
  EXPECT_EQ(*stores.open("a.json")->get("k"), StoreJson(1));
}

TEST(JsonStoreOpen, NoDataFolderMeansNoStore) {
  // An empty folder path means there is nowhere to keep data. Callers must then expect a null
  // store, unlike a missing or damaged file, which still gives a usable empty one.
  JsonStores stores{std::filesystem::path{}};
  EXPECT_EQ(stores.open("settings.json"), nullptr);
}

// A save killed between creating its temporary file and renaming it leaves the temporary file;
// the next start removes those of other processes and keeps the file and everything else.
TEST(JsonStoreOpen, RemovesTemporariesOfWritesCutShort) {
  TempDir dir;
  const auto own = std::to_string(tovika::platform::current_process_id());
  // Any number other than this process's own will do; no such process has to exist.
  const auto other = std::to_string(tovika::platform::current_process_id() + 1);
  write_file(dir.path() / "settings.json", R"({"settings":{}})");
  // Each name misses the temporary-file pattern (dot, file name, .tmp-, process number, dash,
  // counter) in one way: no leading dot, a letter for the process number, no counter, nothing
  // after .tmp-, or another ending. A looser match would delete files that belong to someone else.
  const char* kept[] = {
      "settings.json",          "stats.json",          "settings.json.tmp-1-1", ".settings.json.tmp-x-1",
      ".settings.json.tmp-12-", ".settings.json.tmp-", ".settings.json.bak"};
  // settings.json is skipped to keep the valid text written above, which is compared at the end.
  for (const char* name : kept)
    if (std::string(name) != "settings.json") write_file(dir.path() / name, "{");
  write_file(dir.path() / (".settings.json.tmp-" + own + "-3"), "{");  // this process may be writing it
  // Process 1 is running, yet its temporary must go too: what counts is that the number is not our
  // own, not whether that process is alive. The explicit std::string gives both list elements one
  // type, which the braced list needs.
  for (const auto& stale : {".settings.json.tmp-" + other + "-0", std::string(".settings.json.tmp-1-27")})
    write_file(dir.path() / stale, "{\"settings\":");
  {
    JsonStores stores(dir.path());
    // The test does not pin which of these two lines cleans up, only that it is done once the file
    // is open.
    ASSERT_NE(stores.open("settings.json"), nullptr);
  }
  std::set<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.insert(e.path().filename().string());
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert(".settings.json.tmp-" + own + "-3");
  // Comparing whole sets catches both a stale file left behind and a file removed by mistake.
  EXPECT_EQ(left, expected);
  EXPECT_EQ(read_file(dir.path() / "settings.json"), R"({"settings":{}})");
}

TEST(JsonStoreDuplicates, AreReportedPerTopLevelKey) {
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, bool>> keys;
  };
  // A key is marked when it is itself repeated or when an object at any depth below it repeats a
  // member, even with equal values as in {"y":1,"y":1}. Each array element is its own object, so
  // [{"x":1},{"x":1}] has no duplicate.
  const std::vector<Case> cases = {
      {R"({"a":{"x":1,"y":2},"b":1})", {{"a", false}, {"b", false}, {"absent", false}}},
      {R"({"a":{"x":1,"x":2},"b":{"x":1}})", {{"a", true}, {"b", false}}},
      {R"({"a":1,"a":2,"b":{}})", {{"a", true}, {"b", false}}},
      {R"({"a":[{"x":1},{"x":1}],"b":[{"y":1,"y":1}]})", {{"a", false}, {"b", true}}},
      {R"({"a":{"deep":{"deeper":{"z":1,"z":2}}},"b":{"z":1,"z":2}})", {{"a", true}, {"b", true}}},
      // The same member name in sibling objects is no duplicate.
      {R"({"a":{"p":{"z":1},"q":{"z":1}}})", {{"a", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto store = JsonStore::from_text("x.json", c.text);
    for (const auto& [key, dup] : c.keys) EXPECT_EQ(store->key_had_duplicates(key), dup) << key;
  }
}

TEST(JsonStoreDuplicates, NameTheMemberAndWhereItIs) {
  using tovika::DuplicateMember;
  // The second "a" is an empty object, yet the duplicates inside the first one must still be
  // reported.
  auto store = JsonStore::from_text(
      "x.json",
      R"({"a":{"m":1,"m":2,"o":{"n":1,"n":1},"l":[{},{"k":1,"k":2}]},"a":{},"b":{"p":{"q":[1,{"r":1,"r":1}]}}})");
  EXPECT_TRUE(store->key_repeated("a"));
  // "b" occurs once at the top level. A duplicate deeper down shows in duplicate_members but does
  // not make the key itself repeated.
  EXPECT_FALSE(store->key_repeated("b"));
  // Entries come in text order. The path starts below the key and leaves out the repeated member,
  // so "m" directly in "a" has an empty path, and "k" in the second element of "l" has the path l,
  // [1].
  EXPECT_EQ(store->duplicate_members("a"),
            (std::vector<DuplicateMember>{{{}, "m"}, {{"o"}, "n"}, {{"l", "[1]"}, "k"}}));
  EXPECT_EQ(store->duplicate_members("b"), (std::vector<DuplicateMember>{{{"p", "q", "[1]"}, "r"}}));
  EXPECT_TRUE(store->duplicate_members("absent").empty());
}

TEST(JsonStoreDuplicates, ANewValueClearsTheMark) {
  auto store = JsonStore::from_text("x.json", R"({"a":{"x":1,"x":2}})");
  ASSERT_TRUE(store->key_had_duplicates("a"));
  // The mark describes the text that was loaded, so it must go once that value has been replaced.
  store->set("a", StoreJson::object());
  EXPECT_FALSE(store->key_had_duplicates("a"));
}

TEST(StoreFileText, PrettySortedRawNoFinalNewline) {
  // Members sort by their bytes: capitals before small letters, "a" before the longer "aa", and
  // "é" last because its UTF-8 bytes lie above ASCII. Empty containers stay on one line, 1.0 and
  // -0.0 keep their fraction and sign, and "é" is written raw, not escaped.
  const StoreJson tree = tovika::to_store_json(
      Json::parse(R"({"zeta":{"b":[],"a":{},"Z":1.0,"é":"é","aa":2.5,"A":-0.0},"alpha":[1,{"y":null,"x":true}]})"));
  EXPECT_EQ(tovika::store_file_text(tree), R"({
  "alpha": [
    1,
    {
      "x": true,
      "y": null
    }
  ],
  "zeta": {
    "A": -0.0,
    "Z": 1.0,
    "a": {},
    "aa": 2.5,
    "b": [],
    "é": "é"
  }
})");
  EXPECT_EQ(tovika::store_file_text(StoreJson::object()), "{}");
}

TEST(JsonStoreSave, CreatesTheFolderAndLeavesOnlyTheFile) {
  TempDir dir;
  // Neither folder level exists yet, so the save has to create both.
  JsonStores stores(dir.path() / "nested" / "data");
  JsonStore* store = stores.open("s.json");
  // The nested braces make an object with the member "v", not an array, as the saved text below
  // shows.
  store->set("k", StoreJson{{"v", 1.0}});
  ASSERT_TRUE(store->save().ok());
  EXPECT_EQ(read_file(dir.path() / "nested" / "data" / "s.json"), "{\n  \"k\": {\n    \"v\": 1.0\n  }\n}");
  EXPECT_EQ(folder_entries(dir.path() / "nested" / "data"), std::vector<std::string>{"s.json"});
}

TEST(JsonStoreSave, KeepsOtherKeysAndDropsNothingElse) {
  TempDir dir;
  write_file(dir.path() / "s.json", R"({"other":[1,2],"k":0})");
  JsonStores stores(dir.path());
  JsonStore* store = stores.open("s.json");
  store->set("k", StoreJson(5));
  ASSERT_TRUE(store->save().ok());
  // The whole file is rewritten from the tree: the untouched "other" survives, but the layout and
  // key order become those of the store, with "k" now first.
  EXPECT_EQ(read_file(dir.path() / "s.json"), "{\n  \"k\": 5,\n  \"other\": [\n    1,\n    2\n  ]\n}");
}

// A write cut short (here: the file-size limit, as a full disk would) leaves the old file whole.
TEST(JsonStoreSave, FailedWriteKeepsTheOldFileIntact) {
  TempDir dir;
  const std::string old_text = R"({"k":"old"})";
  write_file(dir.path() / "s.json", old_text);
  JsonStores stores(dir.path());
  JsonStore* store = stores.open("s.json");
  // 64 KiB is 64 times the limit set below, so the write is certain to fail partway.
  store->set("k", StoreJson(std::string(64 * 1024, 'n')));

  // By default SIGXFSZ ends the process. With it ignored, the write past the limit returns an
  // error that save can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is only stored here, so that the limit and the signal handler are back in place
  // before an expectation prints or ends the test.
  const auto status = store->save();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(status.ok());
  EXPECT_EQ(read_file(dir.path() / "s.json"), old_text);
  // The failed save also has to remove its partly written temporary file.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"s.json"});
  // Once the disk has room again the same store saves normally.
  ASSERT_TRUE(store->save().ok());
  // The file is parsed afresh because the open store would answer from memory and prove nothing
  // about the disk.
  EXPECT_EQ(*JsonStore::from_text("s.json", read_file(dir.path() / "s.json"))->get("k"),
            StoreJson(std::string(64 * 1024, 'n')));
}

TEST(JsonStoreSave, TargetThatCannotBeReplacedFailsCleanly) {
  TempDir dir;
  // A file cannot be renamed over a folder, and the entry inside means the folder cannot simply be
  // removed as empty either.
  std::filesystem::create_directories(dir.path() / "s.json" / "inside");
  JsonStores stores(dir.path());
  JsonStore* store = stores.open("s.json");  // a folder, not a file: opens empty
  ASSERT_NE(store, nullptr);
  store->set("k", StoreJson(1));
  EXPECT_FALSE(store->save().ok());
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "s.json" / "inside"));
  // The temporary must be gone although the failure comes at the replacing step.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"s.json"});
}

// A data file that is a symbolic link (dotfiles kept elsewhere) is written through: the link stays
// a link and the file it names gets the new content, replaced beside itself.
TEST(JsonStoreSave, WritesThroughASymbolicLinkToItsTarget) {
  TempDir dir;
  write_file(dir.path() / "dotfiles" / "tovika" / "real.json", R"({"k":0,"other":1})");
  // This folder is made by hand because create_symlink creates no parent folders.
  std::filesystem::create_directories(dir.path() / "data");
  // A relative link target counts from the folder holding the link, here data, not from the
  // working directory. Resolving it any other way would miss the real file.
  std::filesystem::create_symlink("../dotfiles/tovika/real.json", dir.path() / "data" / "hop.json");
  std::filesystem::create_symlink("hop.json", dir.path() / "data" / "s.json");  // a chain of two links
  JsonStores stores(dir.path() / "data");
  JsonStore* store = stores.open("s.json");
  // Reading "other" first proves that open followed both links, so the save below starts from the
  // real content.
  ASSERT_EQ(store->get("other"), StoreJson(1));
  store->set("k", StoreJson(7));
  ASSERT_TRUE(store->save().ok());

  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "data" / "s.json"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "data" / "hop.json"));
  EXPECT_EQ(read_file(dir.path() / "dotfiles" / "tovika" / "real.json"), "{\n  \"k\": 7,\n  \"other\": 1\n}");
  // Both folders are listed, since a leftover temporary could lie beside the real file or beside
  // the links.
  EXPECT_EQ(folder_entries(dir.path() / "dotfiles" / "tovika"), std::vector<std::string>{"real.json"});
  EXPECT_EQ(folder_entries(dir.path() / "data"), (std::vector<std::string>{"hop.json", "s.json"}));
}

TEST(JsonStoreSave, ALinkThatLeadsNowhereGetsItsTargetAndALoopFails) {
  TempDir dir;
  // The folder elsewhere does not exist either, so saving through the link has to create the
  // folder and the file.
  std::filesystem::create_symlink("elsewhere/new.json", dir.path() / "dangling.json");
  JsonStores stores(dir.path());
  JsonStore* store = stores.open("dangling.json");
  store->set("k", StoreJson(1));
  ASSERT_TRUE(store->save().ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "dangling.json"));
  EXPECT_EQ(read_file(dir.path() / "elsewhere" / "new.json"), "{\n  \"k\": 1\n}");

  std::filesystem::create_symlink("b.json", dir.path() / "a.json");
  std::filesystem::create_symlink("a.json", dir.path() / "b.json");
  // Opening a loop still gives a store that can be changed; the error appears only on save.
  JsonStore* looped = stores.open("a.json");
  looped->set("k", StoreJson(1));
  const auto status = looped->save();
  ASSERT_FALSE(status.ok());
  // The message must name the cause, as a bare write failure would not lead anyone to the loop.
  EXPECT_NE(status.error().find("symbolic links"), std::string::npos) << status.error();
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "a.json"));
}

TEST(JsonStoreSave, ConcurrentSavesNeverInterleave) {
  TempDir dir;
  JsonStores stores(dir.path());
  JsonStore* store = stores.open("s.json");
  // Both threads call set and save on one store with no lock around them, so the locking has to
  // happen inside the store.
  auto writer = [store](int id) {
    for (int i = 0; i < 20; ++i) {
      store->set("k" + std::to_string(id), StoreJson(std::string(4096, static_cast<char>('a' + id))));
      (void)store->save();
    }
  };
  std::thread t1(writer, 0), t2(writer, 1);
  t1.join();
  t2.join();
  // Mixed output from two saves would fail to parse here.
  auto parsed = tovika::parse_store_text(read_file(dir.path() / "s.json"));
  ASSERT_TRUE(parsed.has_value());
  // Each thread sets its key before it saves, so the last save must hold both. One key would mean
  // an older snapshot had replaced a newer one.
  EXPECT_EQ(parsed->tree.size(), 2u);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"s.json"});
}

TEST(ParseJsonBounded, RefusesDeepNestingAndBadText) {
  EXPECT_TRUE(
      tovika::parse_json_bounded(std::string(tovika::kMaxJsonDepth, '[') + std::string(tovika::kMaxJsonDepth, ']'))
          .has_value());
  // One bracket more than the accepted text above, which fixes the limit as inclusive.
  EXPECT_FALSE(tovika::parse_json_bounded(std::string(tovika::kMaxJsonDepth + 1, '[') +
                                          std::string(tovika::kMaxJsonDepth + 1, ']'))
                   .has_value());
  // This must come back as a plain refusal; a parser recursing once per bracket could run out of
  // stack.
  EXPECT_FALSE(tovika::parse_json_bounded(std::string(100000, '[')).has_value());
  EXPECT_FALSE(tovika::parse_json_bounded("{\"a\":").has_value());
  // 1e400 is beyond the range of a double (about 1.8e308) and is refused instead of becoming
  // infinity.
  EXPECT_FALSE(tovika::parse_json_bounded("1e400").has_value());
  auto ok = tovika::parse_json_bounded(R"({"b":1,"a":2})");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->dump(), R"({"b":1,"a":2})");  // page-facing trees keep their order
}

}  // namespace
