// The URL opener's scheme table: what the pages may open and what is refused before any handler
// is asked.
#include "platform/open_url.h"

#include <gtest/gtest.h>

namespace tovika::platform {
namespace {

TEST(UrlScheme, OnlyWebMailAndPhoneAddressesAreAllowed) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"http://example.org/", true},
      {"https://example.org/a?b=c#d", true},
      {"mailto:someone@example.org", true},
      {"tel:+49301234567", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {"Mailto:x@y", true},
      {"hTtP:relative", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"ftp://example.org", false},
      {"tovika://app/index.html", false},
      {"sms:123", false},
      {"httpx://example.org", false},
      {"http", false},
      {"", false},
      {"://example.org", false},
      {" https://example.org", false},  // leading space: not a scheme
      {"/usr/bin/xterm", false},
      {"example.org", false},
      {"h ttp://example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_scheme_allowed(c.url), c.allowed) << c.url;
}

TEST(OpenUrl, RefusesOtherSchemesWithAnErrorAndStartsNothing) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "", "not a url", "x-scheme:whatever"}) {
    auto result = open_url(url);
    ASSERT_FALSE(result.ok()) << url;
    EXPECT_FALSE(result.error().empty()) << url;
  }
}

}  // namespace
}  // namespace tovika::platform
