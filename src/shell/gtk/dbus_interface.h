#pragma once
// The D-Bus interfaces this backend serves, from their introspection documents.
#include <gio/gio.h>

namespace tovika::shell {

// The first interface `xml` describes (a new reference), or null when it does not parse.
inline GDBusInterfaceInfo* parse_interface(const char* xml) {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  if (!node) return nullptr;
  GDBusInterfaceInfo* info = node->interfaces[0] ? g_dbus_interface_info_ref(node->interfaces[0]) : nullptr;
  g_dbus_node_info_unref(node);
  return info;
}

}  // namespace tovika::shell
