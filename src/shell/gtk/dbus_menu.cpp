#include "shell/gtk/dbus_menu.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "shell/gtk/dbus_interface.h"

namespace tovika::shell {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";

constexpr const char* kIntrospection =
    "<node><interface name='com.canonical.dbusmenu'>"
    "<method name='GetLayout'><arg type='i' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='u' direction='out'/><arg type='(ia{sv}av)' direction='out'/></method>"
    "<method name='GetGroupProperties'><arg type='ai' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a(ia{sv})' direction='out'/></method>"
    "<method name='GetProperty'><arg type='i' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='v' direction='out'/></method>"
    "<method name='Event'><arg type='i' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='in'/>"
    "<arg type='u' direction='in'/></method>"
    "<method name='EventGroup'><arg type='a(isvu)' direction='in'/><arg type='ai' direction='out'/></method>"
    "<method name='AboutToShow'><arg type='i' direction='in'/><arg type='b' direction='out'/></method>"
    "<method name='AboutToShowGroup'><arg type='ai' direction='in'/><arg type='ai' direction='out'/>"
    "<arg type='ai' direction='out'/></method>"
    "<property name='Version' type='u' access='read'/>"
    "<property name='TextDirection' type='s' access='read'/>"
    "<property name='Status' type='s' access='read'/>"
    "<property name='IconThemePath' type='as' access='read'/>"
    "<signal name='ItemsPropertiesUpdated'><arg type='a(ia{sv})'/><arg type='a(ias)'/></signal>"
    "<signal name='LayoutUpdated'><arg type='u'/><arg type='i'/></signal>"
    "<signal name='ItemActivationRequested'><arg type='i'/><arg type='u'/></signal>"
    "</interface></node>";

bool wanted(const std::vector<std::string>& properties, std::string_view name) {
  return properties.empty() || std::find(properties.begin(), properties.end(), name) != properties.end();
}

std::vector<std::string> strings_of(GVariant* as) {
  std::vector<std::string> out;
  GVariantIter it;
  const gchar* s = nullptr;
  g_variant_iter_init(&it, as);
  while (g_variant_iter_next(&it, "&s", &s)) out.emplace_back(s);
  return out;
}

void set_unknown_id(GError** error, std::int32_t id) {
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no menu item with id %d", id);
}

}  // namespace

DbusMenu::~DbusMenu() { unexport(); }

std::string DbusMenu::label(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '_') out += '_';
  }
  return out;
}

void DbusMenu::set_entries(const std::vector<MenuEntry>& entries, Clicked on_clicked) {
  entries_ = entries;
  on_clicked_ = std::move(on_clicked);
  first_id_ = next_id_;
  next_id_ += static_cast<std::int32_t>(entries_.size());
  ++revision_;
  if (connection_)
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
}

bool DbusMenu::set_texts(const std::vector<MenuEntry>& texts) {
  std::vector<std::size_t> at;
  for (const auto& t : texts) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const MenuEntry& e) { return e.id == t.id; });
    if (it == entries_.end()) return false;
    at.push_back(static_cast<std::size_t>(it - entries_.begin()));
  }
  GVariantBuilder updated;
  g_variant_builder_init(&updated, G_VARIANT_TYPE("a(ia{sv})"));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    entries_[at[i]].text = texts[i].text;
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(label(texts[i].text).c_str()));
    g_variant_builder_add(&updated, "(i@a{sv})", id_at(at[i]), g_variant_builder_end(&props));
  }
  GVariant* signal = g_variant_new("(@a(ia{sv})@a(ias))", g_variant_builder_end(&updated),
                                   g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0));
  if (connection_)
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), kInterface, "ItemsPropertiesUpdated", signal,
                                  nullptr);
  else
    g_variant_unref(g_variant_ref_sink(signal));
  return true;
}

const MenuEntry* DbusMenu::entry(std::int32_t id) const {
  if (id < first_id_ || id >= first_id_ + static_cast<std::int32_t>(entries_.size())) return nullptr;
  return &entries_[static_cast<std::size_t>(id - first_id_)];
}

GVariant* DbusMenu::item_properties(std::int32_t id, const std::vector<std::string>& properties) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    if (wanted(properties, "children-display"))
      g_variant_builder_add(&b, "{sv}", "children-display", g_variant_new_string("submenu"));
  } else if (const MenuEntry* e = entry(id)) {
    if (wanted(properties, "label"))
      g_variant_builder_add(&b, "{sv}", "label", g_variant_new_string(label(e->text).c_str()));
    if (wanted(properties, "enabled")) g_variant_builder_add(&b, "{sv}", "enabled", g_variant_new_boolean(TRUE));
    if (wanted(properties, "visible")) g_variant_builder_add(&b, "{sv}", "visible", g_variant_new_boolean(TRUE));
  }
  return g_variant_builder_end(&b);
}

GVariant* DbusMenu::node(std::int32_t id, std::int32_t depth, const std::vector<std::string>& properties) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // Only the root has children; a depth of 0 asks for none, a negative one for all.
  if (id == 0 && depth != 0)
    for (std::size_t i = 0; i < entries_.size(); ++i)
      g_variant_builder_add(&children, "v", node(id_at(i), depth > 0 ? depth - 1 : depth, properties));
  return g_variant_new("(i@a{sv}av)", id, item_properties(id, properties), &children);
}

GVariant* DbusMenu::layout(std::int32_t parent, std::int32_t depth, const std::vector<std::string>& properties,
                           GError** error) const {
  if (parent != 0 && !entry(parent)) {
    set_unknown_id(error, parent);
    return nullptr;
  }
  return g_variant_new("(u@(ia{sv}av))", revision_, node(parent, depth, properties));
}

GVariant* DbusMenu::group_properties(const std::vector<std::int32_t>& ids,
                                     const std::vector<std::string>& properties) const {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(ia{sv})"));
  for (std::int32_t id : ids)
    if (id == 0 || entry(id)) g_variant_builder_add(&b, "(i@a{sv})", id, item_properties(id, properties));
  return g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&b));
}

bool DbusMenu::event(std::int32_t id, std::string_view event_id, std::uint32_t timestamp, GError** error) {
  if (id != 0 && !entry(id)) {
    set_unknown_id(error, id);
    return false;
  }
  if (id == 0 || event_id != "clicked") return true;  // opened, closed, hovered: nothing to do
  // Copies first: the callback may replace the entries.
  const std::string picked = entry(id)->id;
  const Clicked callback = on_clicked_;
  if (callback) callback(picked, timestamp);
  return true;
}

// The methods of com.canonical.dbusmenu. Each answers the invocation or sets `error`.

void DbusMenu::call_get_layout(GVariant* params, GDBusMethodInvocation* invocation, GError** error) {
  gint32 parent = 0, depth = 0;
  GVariant* names = nullptr;
  g_variant_get(params, "(ii@as)", &parent, &depth, &names);
  GVariant* reply = layout(parent, depth, strings_of(names), error);
  g_variant_unref(names);
  if (reply) g_dbus_method_invocation_return_value(invocation, reply);
}

void DbusMenu::call_get_group_properties(GVariant* params, GDBusMethodInvocation* invocation, GError**) {
  GVariant* ids = nullptr;
  GVariant* names = nullptr;
  g_variant_get(params, "(@ai@as)", &ids, &names);
  gsize n = 0;
  const gint32* raw = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &n, sizeof(gint32)));
  g_dbus_method_invocation_return_value(invocation,
                                        group_properties(std::vector<std::int32_t>(raw, raw + n), strings_of(names)));
  g_variant_unref(ids);
  g_variant_unref(names);
}

void DbusMenu::call_get_property(GVariant* params, GDBusMethodInvocation* invocation, GError** error) {
  gint32 id = 0;
  const gchar* name = nullptr;
  g_variant_get(params, "(i&s)", &id, &name);
  GVariant* props = (id == 0 || entry(id)) ? item_properties(id, {name}) : nullptr;
  GVariant* value = props ? g_variant_lookup_value(props, name, nullptr) : nullptr;
  if (props) g_variant_unref(g_variant_ref_sink(props));
  if (value) {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
    g_variant_unref(value);
  } else {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "no property %s on menu item %d", name, id);
  }
}

void DbusMenu::call_event(GVariant* params, GDBusMethodInvocation* invocation, GError** error) {
  gint32 id = 0;
  const gchar* event_id = nullptr;
  GVariant* data = nullptr;
  guint32 timestamp = 0;
  g_variant_get(params, "(i&svu)", &id, &event_id, &data, &timestamp);
  g_variant_unref(data);
  // Answered before the item runs: the item may replace this very menu.
  const std::string event_name = event_id;
  if (id != 0 && !entry(id)) {
    set_unknown_id(error, id);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  event(id, event_name, timestamp, nullptr);
}

void DbusMenu::call_event_group(GVariant* params, GDBusMethodInvocation* invocation, GError**) {
  GVariantIter* it = nullptr;
  g_variant_get(params, "(a(isvu))", &it);
  struct Pending {
    gint32 id;
    std::string name;
    guint32 timestamp;
  };
  std::vector<Pending> events;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  const gchar* event_id = nullptr;
  GVariant* data = nullptr;
  guint32 timestamp = 0;
  while (g_variant_iter_next(it, "(i&svu)", &id, &event_id, &data, &timestamp)) {
    if (id == 0 || entry(id))
      events.push_back({id, event_id, timestamp});
    else
      g_variant_builder_add(&errors, "i", id);
    g_variant_unref(data);
  }
  g_variant_iter_free(it);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  for (const auto& e : events) event(e.id, e.name, e.timestamp, nullptr);
}

void DbusMenu::call_about_to_show(GVariant* params, GDBusMethodInvocation* invocation, GError** error) {
  gint32 id = 0;
  g_variant_get(params, "(i)", &id);
  if (id != 0 && !entry(id))
    set_unknown_id(error, id);
  else
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

void DbusMenu::call_about_to_show_group(GVariant* params, GDBusMethodInvocation* invocation, GError**) {
  GVariantIter* it = nullptr;
  g_variant_get(params, "(ai)", &it);
  GVariantBuilder updates, errors;
  g_variant_builder_init(&updates, G_VARIANT_TYPE("ai"));
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  while (g_variant_iter_next(it, "i", &id))
    if (id != 0 && !entry(id)) g_variant_builder_add(&errors, "i", id);
  g_variant_iter_free(it);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(aiai)", &updates, &errors));
}

void DbusMenu::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* params, GDBusMethodInvocation* invocation, gpointer self) {
  using Handler = void (DbusMenu::*)(GVariant*, GDBusMethodInvocation*, GError**);
  static constexpr std::pair<std::string_view, Handler> kMethods[] = {
      {"GetLayout", &DbusMenu::call_get_layout},
      {"GetGroupProperties", &DbusMenu::call_get_group_properties},
      {"GetProperty", &DbusMenu::call_get_property},
      {"Event", &DbusMenu::call_event},
      {"EventGroup", &DbusMenu::call_event_group},
      {"AboutToShow", &DbusMenu::call_about_to_show},
      {"AboutToShowGroup", &DbusMenu::call_about_to_show_group},
  };
  auto* menu = static_cast<DbusMenu*>(self);
  GError* error = nullptr;
  const auto found = std::find_if(std::begin(kMethods), std::end(kMethods),
                                  [m = std::string_view(method)](const auto& known) { return known.first == m; });
  if (found != std::end(kMethods))
    (menu->*(found->second))(params, invocation, &error);
  else
    g_set_error(&error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD, "no method %s", method);
  if (error) g_dbus_method_invocation_take_error(invocation, error);
}

GVariant* DbusMenu::on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                           GError** error, gpointer) {
  const std::string_view p = property;
  if (p == "Version") return g_variant_new_uint32(3);
  if (p == "TextDirection") return g_variant_new_string("ltr");
  if (p == "Status") return g_variant_new_string("normal");
  if (p == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

bool DbusMenu::export_on(GDBusConnection* connection, const std::string& path, GError** error) {
  unexport();
  static GDBusInterfaceInfo* const info = parse_interface(kIntrospection);
  if (!info) {
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "the menu interface does not parse");
    return false;
  }
  static const GDBusInterfaceVTable vtable{on_call, on_get, nullptr, {}};
  registration_ = g_dbus_connection_register_object(connection, path.c_str(), info, &vtable, this, nullptr, error);
  if (registration_ == 0) return false;
  connection_ = connection;
  path_ = path;
  return true;
}

void DbusMenu::unexport() {
  if (connection_ && registration_) g_dbus_connection_unregister_object(connection_, registration_);
  registration_ = 0;
  connection_ = nullptr;
}

}  // namespace tovika::shell
