#!/usr/bin/python3
"""A stand-in tray host for the whole-program tests: a StatusNotifierWatcher on the session bus
that records the items registering with it, and a client that reads an item's properties and
clicks one of its menu items through com.canonical.dbusmenu.

  sni_host.py watch FILE              serve; each registration appends "SENDER PATH" to FILE
  sni_host.py props SENDER PATH       print the item's Id, Title, Status, IconThemePath, IconName,
                                      Menu, ItemIsMenu and its tooltip's title (ToolTip)
  sni_host.py click SENDER PATH LABEL send "clicked" to the top-level menu item with that label
  sni_host.py labels SENDER PATH      print the labels of the top-level menu items, one a line
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER_XML = """
<node><interface name='org.kde.StatusNotifierWatcher'>
  <method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>
  <method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>
  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>
  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>
  <property name='ProtocolVersion' type='i' access='read'/>
  <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>
  <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>
  <signal name='StatusNotifierHostRegistered'/>
</interface></node>
"""


def watch(out_file):
    items = []
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)

    def on_call(conn, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            arg = params.unpack()[0]
            item_path = arg if arg.startswith("/") else "/StatusNotifierItem"
            items.append(sender + item_path)
            with open(out_file, "a", encoding="utf-8") as f:
                f.write(f"{sender} {item_path}\n")
        invocation.return_value(None)

    def on_get(conn, sender, path, iface, prop):
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return GLib.Variant("as", items)

    info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
    bus.register_object("/StatusNotifierWatcher", info.interfaces[0], on_call, on_get, None)
    Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE, None, None)
    GLib.MainLoop().run()


def call(dest, path, iface, method, params, reply_type):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    return bus.call_sync(dest, path, iface, method, params, GLib.VariantType(reply_type),
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def props(dest, path):
    (all_props,) = call(dest, path, "org.freedesktop.DBus.Properties", "GetAll",
                        GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), "(a{sv})")
    for key in ("Id", "Title", "Status", "IconThemePath", "IconName", "Menu", "ItemIsMenu"):
        print(f"{key}={all_props.get(key, '')}")
    # The tooltip is (icon name, pixmaps, title, description).
    tooltip = all_props.get("ToolTip", ("", [], "", ""))
    print(f"ToolTip={tooltip[2]}")


def menu_layout(dest, path):
    """The menu's object path and its top-level layout, as a host reads it anew."""
    (menu_path,) = call(dest, path, "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")), "(v)")
    _, layout = call(dest, menu_path, "com.canonical.dbusmenu", "GetLayout",
                     GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
    return menu_path, layout


def labels(dest, path):
    for child in menu_layout(dest, path)[1][2]:
        print(child[1].get("label", ""))


def click(dest, path, label):
    menu_path, layout = menu_layout(dest, path)
    for child in layout[2]:
        item_id, item_props, _ = child
        if item_props.get("label") == label:
            call(dest, menu_path, "com.canonical.dbusmenu", "Event",
                 GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)), "()")
            return
    labels = [c[1].get("label") for c in layout[2]]
    sys.exit(f"no menu item {label!r} in {labels}")


if __name__ == "__main__":
    command = sys.argv[1]
    if command == "watch":
        watch(sys.argv[2])
    elif command == "props":
        props(sys.argv[2], sys.argv[3])
    elif command == "click":
        click(sys.argv[2], sys.argv[3], sys.argv[4])
    elif command == "labels":
        labels(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
