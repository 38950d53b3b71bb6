// A plain X11 window for the foreground-query test: sets WM_CLASS (unless told not to) and
// _NET_WM_PID, maps itself, prints its window id once mapped, then waits until its standard input
// closes (or 60 s pass).
//
//   fg_window_helper INSTANCE CLASS     WM_CLASS = INSTANCE\0CLASS\0
//   fg_window_helper -                  no WM_CLASS at all
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s INSTANCE CLASS | -\n", argv[0]);
    return 2;
  }
  alarm(60);
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const Window win = XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 10, 10, 240, 120, 0, BlackPixel(dpy, screen),
                                         WhitePixel(dpy, screen));
  // A title with a keyword in it: titles must not take part in matching.
  XStoreName(dpy, win, "bilibili video - helper");
  if (std::strcmp(argv[1], "-") != 0) {
    XClassHint hint;
    hint.res_name = argv[1];
    hint.res_class = const_cast<char*>(argc > 2 ? argv[2] : "");
    XSetClassHint(dpy, win, &hint);
  }
  const long pid = static_cast<long>(getpid());
  XChangeProperty(dpy, win, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XSelectInput(dpy, win, StructureNotifyMask);
  XMapWindow(dpy, win);
  XFlush(dpy);
  // A window manager that is still starting can lose a map request: ask again each second.
  pollfd xfd{ConnectionNumber(dpy), POLLIN, 0};
  for (bool mapped = false; !mapped;) {
    while (!mapped && XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      mapped = ev.type == MapNotify;
    }
    if (mapped) break;
    if (poll(&xfd, 1, 1000) == 0) {
      std::fprintf(stderr, "fg_window_helper: no MapNotify yet, mapping again\n");
      XMapWindow(dpy, win);
      XFlush(dpy);
    }
  }
  std::printf("%lu\n", static_cast<unsigned long>(win));
  std::fflush(stdout);

  pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    while (XPending(dpy)) {
      XEvent ev;
      XNextEvent(dpy, &ev);
    }
    if (poll(fds, 2, 1000) < 0) break;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[64];
      if (read(STDIN_FILENO, buf, sizeof buf) <= 0) break;
    }
  }
  XCloseDisplay(dpy);
  return 0;
}
