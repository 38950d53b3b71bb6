#pragma once
// A flat menu exported as com.canonical.dbusmenu, the menu of a tray item: tray hosts read its
// layout and show it themselves, and report the item the user clicked with the click's time.
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window.h"

namespace tovika::shell {

class DbusMenu {
 public:
  // Called on the main thread with the entry's id and the time the host gave for the click (0 when
  // it gave none; some hosts give X server time, some the seconds since 1970).
  using Clicked = std::function<void(const std::string& id, std::uint32_t timestamp)>;

  DbusMenu() = default;
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  // Replaces the entries. The new entries get ids not used before, so a click a host reports from
  // the menu it showed before reaches no entry of the new one; the layout revision goes up and
  // an exported menu tells the hosts.
  void set_entries(const std::vector<MenuEntry>& entries, Clicked on_clicked);
  // New texts for entries of the menu, found by their ids; the entries keep their dbusmenu ids
  // and the layout its revision, and an exported menu tells the hosts the new labels
  // (ItemsPropertiesUpdated). False, and nothing changed, when an id is not an entry's.
  bool set_texts(const std::vector<MenuEntry>& texts);

  // Serves the menu at `path` on `connection` (not owned; it must outlive the export).
  bool export_on(GDBusConnection* connection, const std::string& path, GError** error);
  void unexport();

  // The protocol's answers, as GetLayout, GetGroupProperties and Event give them; an unknown id
  // gives null and sets `error`.
  std::uint32_t revision() const { return revision_; }
  GVariant* layout(std::int32_t parent, std::int32_t depth, const std::vector<std::string>& properties,
                   GError** error) const;
  GVariant* group_properties(const std::vector<std::int32_t>& ids, const std::vector<std::string>& properties) const;
  bool event(std::int32_t id, std::string_view event_id, std::uint32_t timestamp, GError** error);
  // The id of the entry at `index` (tests).
  std::int32_t id_at(std::size_t index) const { return first_id_ + static_cast<std::int32_t>(index); }

  // A text as a dbusmenu label: hosts take "_" as the mark of an access key and show "__" as "_".
  static std::string label(std::string_view text);

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                          GError** error, gpointer self);
  void call_get_layout(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_get_group_properties(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_get_property(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_event(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_event_group(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_about_to_show(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  void call_about_to_show_group(GVariant* params, GDBusMethodInvocation* invocation, GError** error);
  const MenuEntry* entry(std::int32_t id) const;
  GVariant* item_properties(std::int32_t id, const std::vector<std::string>& properties) const;
  GVariant* node(std::int32_t id, std::int32_t depth, const std::vector<std::string>& properties) const;

  std::vector<MenuEntry> entries_;
  Clicked on_clicked_;
  std::int32_t first_id_ = 1;
  std::int32_t next_id_ = 1;
  std::uint32_t revision_ = 0;
  GDBusConnection* connection_ = nullptr;
  std::string path_;
  guint registration_ = 0;
};

}  // namespace tovika::shell
