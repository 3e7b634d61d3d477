/* A clipboard manager as a desktop session runs one, speaking the CLIPBOARD_MANAGER
 * protocol (freedesktop.org's ClipboardManager specification):
 *   ql-clipboard-manager
 *       owns CLIPBOARD_MANAGER and prints "ready"; asked to SAVE_TARGETS, copies the targets
 *       the request names (or, naming none, all the clipboard's owner offers), answers, and then owns CLIPBOARD itself and serves the
 *       copies, until stdin closes. Small transfers only (no INCR). */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* Bounds the saved array, the copying loop and the list of targets in serve, which has one place
   more for TARGETS itself. */
#define MAX_SAVED 64

/* One copied form of the clipboard. data was allocated by Xlib and must be freed with XFree. items
   counts units of format bits, not bytes: 10 items of format 8 are 10 bytes, of format 16 they are
   20. */
struct saved {
  Atom target;
  Atom type;
  int format;
  unsigned char *data;
  unsigned long items;
};

static Display *display;
static Window window;
static Atom clipboard, manager, save_targets, targets, multiple, timestamp, incr, transfer;
static struct saved saved[MAX_SAVED];
/* Entries below this count are complete and own their data. Those at or above it may hold
   leftovers of a failed fetch and must be neither read nor freed. */
static int saved_count;

/* The monotonic clock keeps the time limit right when the wall clock is set. */
static long now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* The answer to our own conversion, or 0 when the owner stays silent for two seconds. */
static int wait_for_notify(XEvent *event) {
  /* Fixed once before the loop, so other events that wake the poll do not extend the wait. */
  const long deadline = now_ms() + 2000;
  /* Takes nothing but a SelectionNotify and leaves other events queued for the main loop. When it
     finds none it also flushes the output, which sends off the conversion request just made. */
  while (!XCheckTypedWindowEvent(display, window, SelectionNotify, event)) {
    const long left = deadline - now_ms();
    if (left <= 0) return 0;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, left < 50 ? (int)left : 50);
  }
  return 1;
}

/* One target of the clipboard's owner, read into `into`; 0 when it refuses or is too large. */
static int fetch(Atom target, struct saved *into) {
  XConvertSelection(display, clipboard, target, transfer, window, CurrentTime);
  XEvent event;
  if (!wait_for_notify(&event) || event.xselection.property == None) return 0;
  unsigned long after = 0;
  into->target = target;
  into->data = NULL;
  /* The length is in 32-bit units, and LONG_MAX / 4 asks for the whole value in one read. True
     deletes the property afterwards, so the next target can use the same one. */
  if (XGetWindowProperty(display, window, transfer, 0, LONG_MAX / 4, True, AnyPropertyType,
                         &into->type, &into->format, &into->items, &after,
                         &into->data) != Success)
    return 0;
  /* Type INCR announces a value sent in pieces, and None means the property does not exist. The
     data is freed here because a caller that gets 0 does not take it over. */
  if (into->type == incr || into->type == None) {
    if (into->data) XFree(into->data);
    return 0;
  }
  return 1;
}

static void forget_saved(void) {
  for (int i = 0; i < saved_count; ++i)
    if (saved[i].data) XFree(saved[i].data);
  saved_count = 0;
}

/* These describe the selection or drive the protocol and are not clipboard content, so they are
   not copied; serve builds its own TARGETS answer. */
static int is_meta_target(Atom target) {
  return target == targets || target == multiple || target == timestamp ||
         target == save_targets || target == incr;
}

/* The targets the request names in its property, else every target the owner offers. */
static void save_clipboard(const XSelectionRequestEvent *request) {
  /* Old copies go first. If the list of targets then cannot be read, the count stays 0 and
     on_request leaves the clipboard with its owner. */
  forget_saved();
  struct saved offered = {0};
  unsigned long after = 0;
  const int named =
      request->property != None &&
      XGetWindowProperty(display, request->requestor, request->property, 0, LONG_MAX / 4, False,
                         XA_ATOM, &offered.type, &offered.format, &offered.items, &after,
                         &offered.data) == Success &&
      offered.type == XA_ATOM && offered.items > 0;
  if (!named) {
    /* A property of the wrong type or with no items can still come with a buffer. It must go
       before fetch resets the pointer. */
    if (offered.data) XFree(offered.data);
    if (!fetch(targets, &offered)) return;
  }
  /* Xlib delivers format 32 as an array of long, and an Atom is an unsigned long, so the buffer
     can be read as atoms directly. */
  const Atom *list = (const Atom *)offered.data;
  for (unsigned long i = 0; i < offered.items && saved_count < MAX_SAVED; ++i) {
    if (is_meta_target(list[i])) continue;
    /* The count moves on only after success, so a refused target leaves its slot to the next one.
       From TARGETS, UTF8_STRING and text/html, the first is skipped and the others fill slots 0
       and 1. */
    if (fetch(list[i], &saved[saved_count])) ++saved_count;
  }
  XFree(offered.data);
}

/* Property None tells the requestor that it was refused; otherwise it names where the data is, so
   the data must be written before this call. */
static void notify(const XSelectionRequestEvent *request, Atom property) {
  XEvent answer = {0};
  answer.xselection.type = SelectionNotify;
  answer.xselection.requestor = request->requestor;
  answer.xselection.selection = request->selection;
  answer.xselection.target = request->target;
  answer.xselection.property = property;
  answer.xselection.time = request->time;
  XSendEvent(display, request->requestor, False, 0, &answer);
  XFlush(display);
}

/* A request for the clipboard this manager now holds. */
static void serve(const XSelectionRequestEvent *request) {
  /* Older clients may send no property; by the X selection conventions the target's name then
     serves as the property. */
  const Atom property = request->property == None ? request->target : request->property;
  if (request->target == targets) {
    Atom list[MAX_SAVED + 1];
    list[0] = targets;
    for (int i = 0; i < saved_count; ++i) list[i + 1] = saved[i].target;
    XChangeProperty(display, request->requestor, property, XA_ATOM, 32, PropModeReplace,
                    (unsigned char *)list, saved_count + 1);
    notify(request, property);
    return;
  }
  for (int i = 0; i < saved_count; ++i) {
    if (saved[i].target != request->target) continue;
    /* The server gets its own copy, so the saved data stays here and can be served again. Type and
       format are the ones the first owner gave. */
    XChangeProperty(display, request->requestor, property, saved[i].type, saved[i].format,
                    PropModeReplace, saved[i].data, (int)saved[i].items);
    notify(request, property);
    return;
  }
  notify(request, None);
}

/* The order matters: copying needs the old owner, and once this window owns the clipboard,
   conversions would come back to it. With nothing saved, ownership is not taken. */
static void on_request(const XSelectionRequestEvent *request) {
  if (request->selection == manager && request->target == save_targets) {
    save_clipboard(request);
    notify(request, request->property);
    if (saved_count > 0) XSetSelectionOwner(display, clipboard, window, CurrentTime);
    XFlush(display);
  } else if (request->selection == clipboard) {
    serve(request);
  } else {
    notify(request, None);
  }
}

int main(void) {
  display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cannot open the display\n", stderr);
    return 2;
  }
  /* Never mapped, so it does not appear on screen. It exists to own the selections and to receive
     the transfer property. */
  window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  clipboard = XInternAtom(display, "CLIPBOARD", False);
  manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
  save_targets = XInternAtom(display, "SAVE_TARGETS", False);
  targets = XInternAtom(display, "TARGETS", False);
  multiple = XInternAtom(display, "MULTIPLE", False);
  timestamp = XInternAtom(display, "TIMESTAMP", False);
  incr = XInternAtom(display, "INCR", False);
  transfer = XInternAtom(display, "QL_MANAGER_TRANSFER", False);
  XSetSelectionOwner(display, manager, window, CurrentTime);
  XSync(display, False);
  /* XSetSelectionOwner does not report whether it worked, so the owner is asked for. */
  if (XGetSelectionOwner(display, manager) != window) {
    puts("refused");
    return 1;
  }
  puts("ready");
  /* Into a pipe, stdout is buffered in blocks; without the flush, a process waiting for "ready"
     would not see it. */
  fflush(stdout);
  for (;;) {
    /* The queue is emptied before polling. Events that Xlib has already read, such as requests
       that arrived during a fetch, no longer make the connection readable, and the poll could
       sleep on them. */
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == SelectionRequest) on_request(&event.xselectionrequest);
    }
    struct pollfd watched[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
    poll(watched, 2, -1);
    char c;
    /* Bytes that arrive on stdin are read and dropped; the end of input or a read error ends the
       loop. */
    if (watched[1].revents && read(0, &c, 1) <= 0) break;
  }
  forget_saved();
  XCloseDisplay(display);
  return 0;
}
