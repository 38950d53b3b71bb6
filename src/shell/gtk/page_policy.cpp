#include "shell/gtk/page_policy.h"

#include <string_view>
#include <vector>

#include "platform/open_url.h"
#include "shell/app_config.h"

namespace tovika::shell {

namespace {

bool has_scheme(const char* uri, std::string_view scheme) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.size() > scheme.size() && u.substr(0, scheme.size()) == scheme && u[scheme.size()] == ':';
}

// Context menu entries that edit text stay; everything that navigates, downloads or inspects goes.
bool keep_menu_action(WebKitContextMenuAction a) {
  switch (a) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
    case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return true;
    default:
      return false;
  }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer facilities) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  NavigationRequest request;
  request.new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  request.uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  request.user_gesture = webkit_navigation_action_is_user_gesture(action);
  request.button = webkit_navigation_action_get_mouse_button(action);
  request.modifiers = webkit_navigation_action_get_modifiers(action);
  switch (judge_navigation(request)) {
    case NavigationVerdict::Load:
      webkit_policy_decision_use(decision);
      return TRUE;
    case NavigationVerdict::OpenOutside:
      (void)static_cast<Facilities*>(facilities)->open_url(request.uri);
      break;
    case NavigationVerdict::Refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return keep_text_editing_entries(menu) ? FALSE : TRUE;  // no menu at all when nothing is left
}

}  // namespace

NavigationVerdict judge_navigation(const NavigationRequest& request) {
  if (!request.new_window && has_scheme(request.uri, kPageScheme)) return NavigationVerdict::Load;
  const bool wants_elsewhere = request.new_window || (request.modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  if (request.uri && request.user_gesture && request.button == GDK_BUTTON_PRIMARY && wants_elsewhere &&
      (request.modifiers & (GDK_MOD1_MASK | GDK_META_MASK | GDK_SUPER_MASK)) == 0 &&
      platform::url_scheme_allowed(request.uri))
    return NavigationVerdict::OpenOutside;
  return NavigationVerdict::Refuse;
}

void apply_page_policy(WebKitWebView* view, Facilities& facilities) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &facilities);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

bool keep_text_editing_entries(WebKitContextMenu* menu) {
  std::vector<WebKitContextMenuItem*> drop;
  bool any = false;
  bool after_entry = false;                    // a kept entry came before
  WebKitContextMenuItem* separator = nullptr;  // kept only when a kept entry follows it
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!after_entry || separator)
        drop.push_back(item);  // at the top, or a second one in a row
      else
        separator = item;
    } else if (!keep_menu_action(webkit_context_menu_item_get_stock_action(item))) {
      drop.push_back(item);
    } else {
      any = true;
      after_entry = true;
      separator = nullptr;
    }
  }
  if (separator) drop.push_back(separator);  // at the bottom
  for (auto* item : drop) webkit_context_menu_remove(menu, item);
  return any;
}

}  // namespace tovika::shell
