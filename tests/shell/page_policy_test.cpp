// What a page may do in its view beyond the program's pages: where its navigations go and what
// its context menu keeps.
#include "shell/gtk/page_policy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop.h"

namespace tovika::shell {
namespace {

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::DesktopEnvironment);

TEST(Navigation, OnlyProgramPagesLoadAndOnlyDeliberateClicksOnWebMailOrPhoneLinksGoOutside) {
  using V = NavigationVerdict;
  constexpr guint kPrimary = GDK_BUTTON_PRIMARY, kMiddle = GDK_BUTTON_MIDDLE;
  constexpr guint kCtrl = GDK_CONTROL_MASK, kShift = GDK_SHIFT_MASK, kAlt = GDK_MOD1_MASK, kSuper = GDK_SUPER_MASK;
  struct Case {
    const char* what;
    NavigationRequest request;
    V verdict;
  } cases[] = {
      {"a program page", {false, "tovika://app/index.html", false, 0, 0}, V::Load},
      {"a program page, clicked", {false, "tovika://app/settings.html", true, kPrimary, 0}, V::Load},
      {"a program page in a new window", {true, "tovika://app/index.html", true, kPrimary, 0}, V::Refuse},
      {"a scheme that only starts like ours", {false, "tovikax://app/", true, kPrimary, 0}, V::Refuse},
      {"a web page in this view", {false, "https://example.org/", true, kPrimary, 0}, V::Refuse},
      {"a web link for a new window", {true, "https://example.org/", true, kPrimary, 0}, V::OpenOutside},
      {"a web link with Ctrl", {false, "https://example.org/", true, kPrimary, kCtrl}, V::OpenOutside},
      {"a mail link with Shift", {false, "mailto:a@example.org", true, kPrimary, kShift}, V::OpenOutside},
      {"a phone link for a new window", {true, "tel:+123", true, kPrimary, 0}, V::OpenOutside},
      {"with Alt held as well", {true, "https://example.org/", true, kPrimary, kAlt}, V::Refuse},
      {"with Super held as well", {false, "https://example.org/", true, kPrimary, kCtrl | kSuper}, V::Refuse},
      {"the middle button", {true, "https://example.org/", true, kMiddle, 0}, V::Refuse},
      {"no user gesture (a script)", {true, "https://example.org/", false, kPrimary, 0}, V::Refuse},
      {"a scheme pages may not open", {true, "file:///etc/passwd", true, kPrimary, 0}, V::Refuse},
      {"no address", {true, nullptr, true, kPrimary, 0}, V::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.request), c.verdict) << c.what;
}

// The entries of a context menu by stock action, "|" for a separator.
std::string entries_of(WebKitContextMenu* menu) {
  std::string out;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (!out.empty()) out += ' ';
    out += webkit_context_menu_item_is_separator(item)
               ? "|"
               : std::to_string(static_cast<int>(webkit_context_menu_item_get_stock_action(item)));
  }
  return out;
}

TEST(ContextMenu, KeepsTheTextEditingEntriesWithSeparatorsOnlyBetweenThem) {
  REQUIRE_DESKTOP();
  constexpr auto kCopy = WEBKIT_CONTEXT_MENU_ACTION_COPY, kPaste = WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                 kSelectAll = WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
  constexpr auto kLink = WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, kBack = WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
                 kInspect = WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
  constexpr int kSep = -1;
  const std::string copy = std::to_string(kCopy), paste = std::to_string(kPaste),
                    select_all = std::to_string(kSelectAll);
  struct Case {
    std::vector<int> items;
    std::string kept;  // "" and no menu at all when nothing is left
  } cases[] = {
      {{kCopy, kPaste}, copy + " " + paste},
      {{kCopy, kSep, kPaste}, copy + " | " + paste},
      // What goes leaves no separator at either end, nor two in a row.
      {{kBack, kSep, kCopy, kSep, kLink, kSep, kPaste}, copy + " | " + paste},
      {{kCopy, kSep, kLink, kSep}, copy},
      {{kCopy, kSep, kLink}, copy},
      {{kSep, kSep, kCopy, kSep, kSep, kSelectAll, kSep}, copy + " | " + select_all},
      {{kLink, kSep, kInspect}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (int a : c.items)
      webkit_context_menu_append(
          menu, a == kSep ? webkit_context_menu_item_new_separator()
                          : webkit_context_menu_item_new_from_stock_action(static_cast<WebKitContextMenuAction>(a)));
    const std::string before = entries_of(menu);
    EXPECT_EQ(keep_text_editing_entries(menu), !c.kept.empty()) << before;
    EXPECT_EQ(entries_of(menu), c.kept) << before;
    g_object_unref(menu);
  }
}

}  // namespace
}  // namespace tovika::shell
