/* Answers the client's question on a virtual display, where nobody else can:
 * waits for a top-level window with the given title, focuses it and presses
 * Return (the question's default button is Yes). Used by run.sh under xvfb.
 * With "--probe" it only tells whether the display can be opened. */

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef int (*FakeKeyFunc)(Display*, unsigned int, int, unsigned long);

static Window FindTitled(Display* display, Window window, const char* title, int depth)
{
    char* name = NULL;
    if (XFetchName(display, window, &name) && name) {
        const int same = strcmp(name, title) == 0;
        XFree(name);
        XWindowAttributes attributes;
        if (same && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
            return window;
    }
    if (depth > 3)
        return 0;
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i)
            found = FindTitled(display, children[i], title, depth + 1);
        if (children)
            XFree(children);
    }
    return found;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    Display* display = XOpenDisplay(NULL);
    if (strcmp(argv[1], "--probe") == 0) {
        if (display)
            XCloseDisplay(display);
        return display ? 0 : 1;
    }
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    FakeKeyFunc fakeKey = xtest ? (FakeKeyFunc)dlsym(xtest, "XTestFakeKeyEvent") : NULL;
    if (!display || !fakeKey) {
        fprintf(stderr, "press_enter: no display or no XTest\n");
        return 1;
    }
    for (int attempt = 0; attempt < 1200; ++attempt) {
        Window window = FindTitled(display, DefaultRootWindow(display), argv[1], 0);
        if (window) {
            usleep(500000);
            XRaiseWindow(display, window);
            XSetInputFocus(display, window, RevertToParent, CurrentTime);
            XSync(display, False);
            usleep(200000);
            const unsigned int key = XKeysymToKeycode(display, XK_Return);
            fakeKey(display, key, True, 0);
            fakeKey(display, key, False, 0);
            XSync(display, False);
            XCloseDisplay(display);
            return 0;
        }
        usleep(100000);
    }
    fprintf(stderr, "press_enter: no window \"%s\"\n", argv[1]);
    return 1;
}
