// JUCE looks some window-manager atoms up without creating them, and a bare X server (xvfb-run
// starts no window manager) has none of them yet: the first desktop window then fails with
// BadAtom. Creating them before JUCE connects gives the server what a desktop session has.
//
// Kept apart from JUCE's headers: Xlib's names clash with JUCE's.

#include <X11/Xlib.h>

namespace
{

struct WindowManagerAtoms
{
    WindowManagerAtoms()
        : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                    "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                    "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" };

            for (const auto* name : names)
                XInternAtom (display, name, False);

            XFlush (display);
        }
    }

    // The server forgets its atoms when its last client leaves, so this connection stays open
    // until JUCE has made its own.
    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display;
};

// Before main, so before JUCE opens its own connection.
const WindowManagerAtoms windowManagerAtoms;

} // namespace
