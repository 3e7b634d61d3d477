/* A stranger's window that passes for the program's main window by everything it can write
 * itself, for tests:
 *   ql-titled-window TITLE [PID]
 *       makes an unmapped top-level titled TITLE (_NET_WM_NAME and WM_NAME) with the program's
 *       WM_CLASS, and, when PID is given, _NET_WM_PID and the program's own mark _QUORLIN_PID
 *       = PID and this machine's name; prints
 *       "window ID", then a line "message ATOM" for every client message it receives, until
 *       stdin closes. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fputs("usage: ql-titled-window TITLE [PID]\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cannot open the display\n", stderr);
    return 2;
  }
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 100, 0, 0, 0);
  const char* title = argv[1];
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  (const unsigned char*)title, (int)strlen(title));
  XChangeProperty(display, window, XA_WM_NAME, XInternAtom(display, "UTF8_STRING", False), 8,
                  PropModeReplace, (const unsigned char*)title, (int)strlen(title));
  XClassHint class_hint = {"quorlin", "Quorlin"};
  XSetClassHint(display, window, &class_hint);
  if (argc == 3) {
    const long pid = strtol(argv[2], NULL, 10);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (const unsigned char*)&pid, 1);
    XChangeProperty(display, window, XInternAtom(display, "_QUORLIN_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, (const unsigned char*)&pid, 1);
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    (const unsigned char*)host, (int)strlen(host));
  }
  XSync(display, False);
  printf("window %lu\n", (unsigned long)window);
  fflush(stdout);

  struct pollfd fds[2] = {{0, POLLIN, 0}, {ConnectionNumber(display), POLLIN, 0}};
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != ClientMessage) continue;
      char* name = XGetAtomName(display, event.xclient.message_type);
      printf("message %s\n", name ? name : "?");
      fflush(stdout);
      if (name) XFree(name);
    }
    if (poll(fds, 2, -1) < 0) break;
    if (fds[0].revents) {
      char buffer[64];
      if (read(0, buffer, sizeof buffer) <= 0) break;
    }
  }
  XCloseDisplay(display);
  return 0;
}
