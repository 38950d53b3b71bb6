/* Starts a program and reports how long it took until its window with the given title first
 * showed a painted page: the window's image holds at least MIN_COLOURS distinct pixel values
 * (an empty, cleared or transparent window has one or two). It reads the screen where the window
 * is, so a transparent window counts once the page drew on it.
 *
 *   first_paint TITLE TIMEOUT_SECONDS -- PROGRAM [ARGS...]
 * Prints "pid <pid> first_paint_ms <ms>"; leaves the program running. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { MIN_COLOURS = 8 };

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static int ignore_errors(Display* d, XErrorEvent* e) {
  (void)d;
  (void)e;
  return 0;
}

static int title_is(Display* d, Window w, const char* title) {
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False), utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = NULL;
  int match = 0;
  if (XGetWindowProperty(d, w, net_name, 0, 256, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
    match = strcmp((char*)data, title) == 0;
    XFree(data);
    if (match) return 1;
  }
  char* name = NULL;
  if (XFetchName(d, w, &name) && name) {
    match = strcmp(name, title) == 0;
    XFree(name);
  }
  return match;
}

/* Depth-first search under `w` for a viewable window with the title. */
static Window find(Display* d, Window w, const char* title) {
  XWindowAttributes a;
  if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable && title_is(d, w, title)) return w;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; i++) found = find(d, children[i], title);
  if (children) XFree(children);
  return found;
}

/* Reads what the screen shows where the window is (the composited picture, as a user sees it). */
static int painted(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return 0;
  Window root = DefaultRootWindow(d), child;
  int x = 0, y = 0;
  if (!XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child)) return 0;
  int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
  if (x < 0) a.width += x, x = 0;
  if (y < 0) a.height += y, y = 0;
  if (x + a.width > sw) a.width = sw - x;
  if (y + a.height > sh) a.height = sh - y;
  if (a.width <= 0 || a.height <= 0) return 0;
  XImage* img = XGetImage(d, root, x, y, a.width, a.height, AllPlanes, ZPixmap);
  if (!img) return 0;
  unsigned long seen[MIN_COLOURS];
  int n = 0;
  for (int y = 0; y < a.height && n < MIN_COLOURS; y += 2)
    for (int x = 0; x < a.width && n < MIN_COLOURS; x += 2) {
      unsigned long p = XGetPixel(img, x, y);
      int known = 0;
      for (int i = 0; i < n; i++) known |= seen[i] == p;
      if (!known) seen[n++] = p;
    }
  XDestroyImage(img);
  return n >= MIN_COLOURS;
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: first_paint TITLE TIMEOUT_SECONDS -- PROGRAM [ARGS...]\n");
    return 2;
  }
  const char* title = argv[1];
  double limit = atof(argv[2]) * 1e3;
  double t0 = now_ms();
  pid_t pid = fork();
  if (pid == 0) {
    /* The program's output must not hold the caller's pipe open. */
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
      close(null);
    }
    execvp(argv[4], argv + 4);
    _exit(127);
  }
  /* Connected after the fork: a connection shared with the child would break. */
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "first_paint: no display\n");
    return 2;
  }
  XSetErrorHandler(ignore_errors);
  Window w = 0;
  while (now_ms() - t0 < limit) {
    if (!w) w = find(d, DefaultRootWindow(d), title);
    if (w && painted(d, w)) {
      printf("pid %d first_paint_ms %.1f\n", (int)pid, now_ms() - t0);
      return 0;
    }
    usleep(w ? 4000 : 8000);
  }
  printf("pid %d first_paint_ms timeout\n", (int)pid);
  return 1;
}
