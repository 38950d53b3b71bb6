#pragma once
// The shell's portable half: the windows by label, the page protocol (application commands
// inline or as tasks, plugin and shell operations checked against the permission set), events to
// all windows or one, the close rule and the core's Host. It never touches GTK: the backend gives
// it windows, an executor and the shell-wide facilities.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands.h"
#include "core/host.h"
#include "core/json.h"
#include "platform/topmost_keeper.h"
#include "shell/permissions.h"
#include "shell/plugin_registry.h"
#include "shell/window.h"

namespace tovika::shell {

// Looks an application command up by name (nullptr: unknown).
using CommandLookup = std::function<const Command*(std::string_view)>;
// Receives the answer to one page call, once, on the main thread: {ok: true, value} or
// {ok: false, error}.
using Reply = std::function<void(Json)>;

Json ok_reply(Json value);
Json error_reply(std::string message);

std::string not_allowed(std::string_view cmd);
inline constexpr std::string_view kMalformedMessage = "malformed message";

// The scripts the shell evaluates in a page.
std::string dispatch_script(std::string_view event, const Json& payload);
std::string menu_action_script(std::string_view id);

class Shell final : public Host {
 public:
  // `plugins`: the plugins the pages may call, their permissions part of the shell's set.
  Shell(Executor& executor, Facilities& facilities, CommandLookup lookup, PluginRegistry plugins = {});

  // Main thread, before the start-up routine. Windows live as long as the shell.
  void add_window(Window& window);
  Window* window(std::string_view label) const;

  // Called once AppState is placed: application commands can be delivered from now on, and the
  // page calls that arrived earlier are delivered now, in their order.
  void start_delivery(CommandContext context);
  bool delivering() const { return context_.has_value(); }

  // One message posted by the page of `caller` (null when the call did not come from the only
  // webview of a webview window). Main thread. `reply` is called exactly once, on the main
  // thread, possibly before this returns.
  void handle_message(Window* caller, const Json& message, Reply reply);
  // The same for a message as JSON text (a message that does not parse is malformed).
  void handle_message_text(Window* caller, std::string_view text, Reply reply);

  // The close rule, for a close request of the window (main thread): hide it, let the core react,
  // and the caller cancels the close.
  void close_requested(Window& window);

  // Host
  void emit(std::string_view event, const Json& payload, std::optional<std::string> target) override;
  void reveal_window(std::string_view label) override;
  void set_pet_click_through(bool on) override;
  void exit(int code) override;
  Autostart& autostart() override;
  bool native_wayland() const override { return native_wayland_; }
  // Main thread, before start_delivery.
  void set_native_wayland(bool on) { native_wayland_ = on; }

  TopmostKeeper& keeper() { return keeper_; }
  // What the pages may call: every shell operation and the registered plugins' default sets.
  const PermissionSet& permissions() const { return permissions_; }

  // The shell operations this shell handles ("shell:window.show", …).
  static std::vector<std::string> operation_names();

 private:
  struct Pending {
    Window* caller;
    Json message;
    Reply reply;
  };
  void deliver(Window* caller, const Json& message, Reply reply);
  void run_application_command(const Command& command, const Json& args, Reply reply);
  void run_plugin_command(const Plugin& plugin, std::string_view name, Window* caller, const Json& args, Reply reply);
  void run_shell_operation(std::string_view cmd, Window* caller, const Json& args, Reply& reply);
  // Titles the windows in the language the settings now choose, when it is not the one they are
  // titled in. Main thread, once delivering.
  void apply_language();
  using Operation = std::function<Json(Shell&, Window*, const Json&, std::string_view)>;
  static const std::map<std::string, Operation, std::less<>>& operations();
  using DeferredOperation = std::function<void(Shell&, Window*, const Json&, std::string_view, Reply)>;
  static const std::map<std::string, DeferredOperation, std::less<>>& deferred_operations();

  Executor& executor_;
  Facilities& facilities_;
  CommandLookup lookup_;
  PluginRegistry plugins_;
  PermissionSet permissions_;
  TopmostKeeper keeper_;

  mutable std::mutex windows_m_;
  std::vector<Window*> windows_;

  std::optional<CommandContext> context_;
  bool native_wayland_ = false;
  std::string language_;  // the catalogue the windows are titled from; empty before delivery starts
  std::deque<Pending> pending_;
};

}  // namespace tovika::shell
