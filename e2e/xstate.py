#!/usr/bin/env python3
"""Window state on $DISPLAY that xwininfo and xprop do not show, or show slowly:

  xstate.py takes-pointer WINDOW  exit 0 when the window (decimal or 0x hex id) takes the pointer
                                  (its input region holds a rectangle), 1 when clicks pass through
                                  it (an empty input region), 2 when it cannot be read
  xstate.py input-box WINDOW      print the bounding box of the window's input region, relative
                                  to the window, as "LEFT TOP RIGHT BOTTOM RECTANGLES" (right and
                                  bottom exclusive), or "empty"; exit 2 when it cannot be read
  xstate.py takes-pointer-at WINDOW X Y
                                  exit 0 when the point (relative to the window) lies in one of
                                  the rectangles of the window's input region, 1 when not, 2 when
                                  it cannot be read
  xstate.py point-below WINDOW TOP
                                  print "X Y" (relative to the window) of the middle of the largest
                                  part of the input region that lies at or below the row TOP; exit
                                  1 when no part of it does, 2 when it cannot be read
  xstate.py popups                print how many override-redirect windows (menus, tooltips) are
                                  mapped at the top of the window tree
  xstate.py popup-boxes           print "X Y WIDTH HEIGHT" of each of them, one a line
"""
import ctypes
import ctypes.util
import sys

SHAPE_INPUT = 2  # ShapeInput of the X Shape extension, version 1.1
IS_VIEWABLE = 2  # map_state of XWindowAttributes


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
        ("root", ctypes.c_ulong), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
errors = []


@ERROR_HANDLER
def on_error(_dpy, _event):
    errors.append(1)
    return 0


x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]


def input_rectangles(dpy, window):
    """The rectangles of the window's input region, or None when it cannot be read."""
    xext = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xext") or "libXext.so.6")
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    count = ctypes.c_int(0)
    ordering = ctypes.c_int(0)
    rects = xext.XShapeGetRectangles(dpy, window, SHAPE_INPUT, ctypes.byref(count), ctypes.byref(ordering))
    x11.XSync(dpy, 0)
    found = [(rects[i].x, rects[i].y, rects[i].width, rects[i].height) for i in range(count.value)] if rects else []
    if rects:
        x11.XFree(rects)
    return None if errors else found


def takes_pointer(dpy, window):
    rects = input_rectangles(dpy, window)
    if rects is None:
        return 2
    return 0 if rects else 1


def takes_pointer_at(dpy, window, x, y):
    rects = input_rectangles(dpy, window)
    if rects is None:
        return 2
    return 0 if any(rx <= x < rx + w and ry <= y < ry + h for rx, ry, w, h in rects) else 1


def point_below(dpy, window, top):
    rects = input_rectangles(dpy, window)
    if rects is None:
        return 2
    # Each rectangle cut at the row TOP; the largest of what is left.
    parts = [(x, max(y, top), w, y + h - max(y, top)) for x, y, w, h in rects if y + h > top]
    if not parts:
        return 1
    x, y, w, h = max(parts, key=lambda r: r[2] * r[3])
    print(x + w // 2, y + h // 2)
    return 0


def input_box(dpy, window):
    rects = input_rectangles(dpy, window)
    if rects is None:
        return 2
    if not rects:
        print("empty")
        return 0
    print(min(r[0] for r in rects), min(r[1] for r in rects), max(r[0] + r[2] for r in rects),
          max(r[1] + r[3] for r in rects), len(rects))
    return 0


def popups(dpy, boxes=False):
    root, parent = ctypes.c_ulong(0), ctypes.c_ulong(0)
    children = ctypes.POINTER(ctypes.c_ulong)()
    n = ctypes.c_uint(0)
    if not x11.XQueryTree(dpy, x11.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(n)):
        return 2
    mapped = 0
    for i in range(n.value):
        attrs = XWindowAttributes()
        # A window that went away since the list was made is simply not counted.
        if x11.XGetWindowAttributes(dpy, children[i], ctypes.byref(attrs)):
            if attrs.override_redirect and attrs.map_state == IS_VIEWABLE:
                mapped += 1
                if boxes:
                    print(attrs.x, attrs.y, attrs.width, attrs.height)
    if children:
        x11.XFree(children)
    if not boxes:
        print(mapped)
    return 0


def main():
    args = sys.argv[1:]
    arity = {"takes-pointer": 2, "input-box": 2, "takes-pointer-at": 4, "point-below": 3, "popups": 1, "popup-boxes": 1}
    if not args or arity.get(args[0]) != len(args):
        print(__doc__, file=sys.stderr)
        return 2
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        return 2
    x11.XSetErrorHandler(on_error)
    try:
        if args[0] in ("popups", "popup-boxes"):
            return popups(dpy, boxes=args[0] == "popup-boxes")
        if args[0] == "point-below":
            return point_below(dpy, int(args[1], 0), int(args[2]))
        if args[0] == "takes-pointer-at":
            return takes_pointer_at(dpy, int(args[1], 0), int(args[2]), int(args[3]))
        return (takes_pointer if args[0] == "takes-pointer" else input_box)(dpy, int(args[1], 0))
    finally:
        x11.XCloseDisplay(dpy)


if __name__ == "__main__":
    sys.exit(main())
