// UTF-16 ⇄ UTF-8 at the Win32 boundary, and the system's error texts.
#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/win32/text.h"

namespace tovika::platform::win32 {
namespace {

struct Utf8Case {
  const char* what;
  std::wstring in;
  std::string out;
};

TEST(Win32Text, Utf16ToUtf8ReplacesUnpairedSurrogates) {
  const std::vector<Utf8Case> cases = {
      {"ascii", L"abc", "abc"},
      {"bmp", L"\u6478\u9c7c", "摸鱼"},
      {"pair", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}, "\xF0\x9F\x98\x80"},
      {"lone high at end", std::wstring{L'a', wchar_t(0xD83D)}, "a\xEF\xBF\xBD"},
      {"lone high before text", std::wstring{wchar_t(0xD83D), L'b'},
       "\xEF\xBF\xBD"
       "b"},
      {"lone low", std::wstring{L'x', wchar_t(0xDE00), L'y'}, "x\xEF\xBF\xBDy"},
      {"reversed pair", std::wstring{wchar_t(0xDE00), wchar_t(0xD83D)}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"embedded nul", std::wstring(L"a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.in), c.out) << c.what;
}

TEST(Win32Text, Utf8ToUtf16RoundTripsAndReplacesMalformedBytes) {
  EXPECT_EQ(to_utf16("C:\\用户\\ü.exe"), L"C:\\\u7528\u6237\\\u00fc.exe");
  EXPECT_EQ(to_utf16("\xF0\x9F\x98\x80"), (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
  EXPECT_EQ(to_utf16("a\xFFz"), L"a\uFFFDz");
  EXPECT_EQ(to_utf16("a\xE6\x91z"), L"a\uFFFDz");  // cut-off sequence
  // A byte that can never start or continue a sequence here is ill-formed on its own.
  EXPECT_EQ(to_utf16("\xC0\xAF"), L"\uFFFD\uFFFD");            // overlong "/"
  EXPECT_EQ(to_utf16("\xED\xA0\x80"), L"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  const std::string mixed = "摸鱼 bilibili 抖音";
  EXPECT_EQ(to_utf8(to_utf16(mixed)), mixed);
}

TEST(Win32Text, SystemMessagesAreTheSystemsOwnTexts) {
  // The wording differs between Windows versions and Wine; what holds everywhere is a
  // non-empty text without a trailing line end, and different texts for different errors.
  for (int code : {2, 3, 5, 6}) {
    const std::string text = system_message(code);
    EXPECT_FALSE(text.empty()) << code;
    EXPECT_NE(text.back(), '\n') << code;
    EXPECT_NE(text.back(), '\r') << code;
  }
  EXPECT_NE(system_message(2), system_message(5));
}

}  // namespace
}  // namespace tovika::platform::win32
