/* A minimal XEmbed system tray for tests: owns _NET_SYSTEM_TRAY_S<screen>, docks the icons
 * that ask for it side by side in a 32 px high strip at the top-left corner of the screen,
 * and reports on stdout:
 *   ready <tray window>
 *   docked <icon window>
 *   mapped|unmapped|undocked <icon window> */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <string.h>

/* Acts as the system tray of the default screen: it creates a strip window, takes the tray
   selection, announces itself, and then handles X events without end. An icon asks for a place
   with a client message; the loop moves its window into the strip and tells it so. From then on
   the server's events about the strip's children become the lines on stdout. */
#define ICON_SIZE 32
#define REQUEST_DOCK 0
#define XEMBED_EMBEDDED_NOTIFY 0

/* Flushes each line, since a test reading through a pipe waits for it. */
static void say(const char *what, Window window) {
  printf("%s %lu\n", what, (unsigned long)window);
  fflush(stdout);
}

int main(void) {
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cannot open the display\n", stderr);
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  char selection_name[64];
  /* Each screen has a selection of its own; screen 0 gives _NET_SYSTEM_TRAY_S0. */
  snprintf(selection_name, sizeof selection_name, "_NET_SYSTEM_TRAY_S%d", screen);
  const Atom selection = XInternAtom(display, selection_name, False);
  const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  const Atom manager = XInternAtom(display, "MANAGER", False);
  const Atom xembed = XInternAtom(display, "_XEMBED", False);
  const Atom orientation = XInternAtom(display, "_NET_SYSTEM_TRAY_ORIENTATION", False);
  const Atom visual_atom = XInternAtom(display, "_NET_SYSTEM_TRAY_VISUAL", False);

  XSetWindowAttributes attributes;
  memset(&attributes, 0, sizeof attributes);
  /* Keeps the window manager from moving or framing the strip, so it stays at the corner. */
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, screen);
  /* SubstructureNotifyMask brings the events of the child windows, on which the reports about
     icons depend. */
  attributes.event_mask = SubstructureNotifyMask | StructureNotifyMask;
  const Window tray =
      XCreateWindow(display, root, 0, 0, ICON_SIZE * 4, ICON_SIZE, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
  /* Xlib takes format 32 property data as an array of long, even where long has 64 bits, so an int
     would not do here. */
  long horizontal = 0;
  XChangeProperty(display, tray, orientation, XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char *)&horizontal, 1);
  long visual = (long)XVisualIDFromVisual(DefaultVisual(display, screen));
  XChangeProperty(display, tray, visual_atom, XA_VISUALID, 32, PropModeReplace,
                  (unsigned char *)&visual, 1);
  XMapRaised(display, tray);

  XSetSelectionOwner(display, selection, tray, CurrentTime);
  /* Setting the owner returns no result, so the owner is read back before anything is announced. */
  if (XGetSelectionOwner(display, selection) != tray) {
    fputs("another system tray runs\n", stderr);
    return 1;
  }
  XEvent announce;
  memset(&announce, 0, sizeof announce);
  announce.xclient.type = ClientMessage;
  announce.xclient.window = root;
  announce.xclient.message_type = manager;
  announce.xclient.format = 32;
  announce.xclient.data.l[0] = CurrentTime;
  announce.xclient.data.l[1] = (long)selection;
  announce.xclient.data.l[2] = (long)tray;
  /* Icons that started before the tray listen on the root window for this message, so it goes out
     only once the selection is held. */
  XSendEvent(display, root, False, StructureNotifyMask, &announce);
  XSync(display, False);
  say("ready", tray);

  int docked = 0;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ClientMessage && event.xclient.message_type == opcode &&
        event.xclient.data.l[1] == REQUEST_DOCK) {
      const Window icon = (Window)event.xclient.data.l[2];
      /* The count is not lowered when an icon leaves, so places are not reused: the third icon
         docked sits at x = 64 even if the first has gone. */
      const int x = docked++ * ICON_SIZE;
      XReparentWindow(display, icon, tray, x, 0);
      XResizeWindow(display, icon, ICON_SIZE, ICON_SIZE);
      XEvent notify;
      memset(&notify, 0, sizeof notify);
      notify.xclient.type = ClientMessage;
      notify.xclient.window = icon;
      notify.xclient.message_type = xembed;
      notify.xclient.format = 32;
      notify.xclient.data.l[0] = CurrentTime;
      notify.xclient.data.l[1] = XEMBED_EMBEDDED_NOTIFY;
      notify.xclient.data.l[3] = (long)tray;
      /* With no event mask, the message goes to the client that created the icon window. */
      XSendEvent(display, icon, False, NoEventMask, &notify);
      XMapRaised(display, icon);
      /* Waits until the server has handled the requests, so "docked" is printed after the move and
         the map request. */
      XSync(display, False);
      say("docked", icon);
    } else if (event.type == MapNotify && event.xmap.event == tray) {
      say("mapped", event.xmap.window);
    } else if (event.type == UnmapNotify && event.xunmap.event == tray) {
      say("unmapped", event.xunmap.window);
    } else if (event.type == DestroyNotify && event.xdestroywindow.event == tray) {
      say("undocked", event.xdestroywindow.window);
    } else if (event.type == ReparentNotify && event.xreparent.event == tray &&
               event.xreparent.parent != tray) {
      say("undocked", event.xreparent.window);
    }
  }
}
