/* Holds a key on the root window as another program would, for tests:
 *   ql-grab-key [--num-lock-only] KEYSYM
 *       grabs Alt+KEYSYM in every Num/Caps Lock state (or only with Num Lock on) and prints
 *       "grabbed", or "refused" and exits 1; then holds the grab until stdin closes
 *   ql-grab-key --locks              prints "num-lock on|off caps-lock on|off" */
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int refused;

static int on_error(Display *display, XErrorEvent *error) {
  (void)display;
  if (error->error_code == BadAccess) refused = 1;
  return 0;
}

static const char *indicator(Display *display, const char *name) {
  Bool on = False;
  XkbGetNamedIndicator(display, XInternAtom(display, name, False), NULL, &on, NULL, NULL);
  return on ? "on" : "off";
}

int main(int argc, char **argv) {
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fputs("cannot open the display\n", stderr);
    return 2;
  }
  if (argc == 2 && strcmp(argv[1], "--locks") == 0) {
    printf("num-lock %s caps-lock %s\n", indicator(display, "Num Lock"),
           indicator(display, "Caps Lock"));
    return 0;
  }
  const int num_lock_only = argc == 3 && strcmp(argv[1], "--num-lock-only") == 0;
  if (argc != 2 + num_lock_only) {
    fputs("usage: ql-grab-key [--num-lock-only] KEYSYM | --locks\n", stderr);
    return 2;
  }
  const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[argc - 1]));
  if (key == 0) {
    fprintf(stderr, "no key %s\n", argv[argc - 1]);
    return 2;
  }
  XSetErrorHandler(on_error);
  const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int i = num_lock_only ? 2 : 0; i < (num_lock_only ? 3 : 4); ++i)
    XGrabKey(display, key, Mod1Mask | locks[i], DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  XSync(display, False);
  puts(refused ? "refused" : "grabbed");
  fflush(stdout);
  if (refused) return 1;
  char buffer[64];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
