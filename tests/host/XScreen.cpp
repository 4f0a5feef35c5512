/*
 * Finds windows on an X display and drives its pointer, all over one connection that the
 * constructor opens and the destructor closes. The connection is held as a void pointer and cast
 * back at each use. The queries and pointer calls use it without a null check, so a caller has to
 * see isOpen() return true first.
 */
#include "XScreen.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace TWK::Testing
{

namespace
{
    Display* asDisplay (void* d)   { return static_cast<Display*> (d); }

    // JUCE writes its window titles as UTF8_STRING, which XFetchName does not read.
    std::string titleOf (Display* display, Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long length = 0, remaining = 0;
        unsigned char* data = nullptr;

        // Any property type is accepted, and a window without a title succeeds with null data,
        // hence the second check. The limit of 1024 counts 32-bit units, so at most 4096 bytes of
        // a title are read.
        if (XGetWindowProperty (display, window, XA_WM_NAME, 0, 1024, False, AnyPropertyType,
                                &type, &format, &length, &remaining, &data) != Success || data == nullptr)
            return {};

        // Only with format 8 does the length count bytes; other formats give an empty title.
        std::string title (reinterpret_cast<const char*> (data), format == 8 ? length : 0);
        XFree (data);
        return title;
    }
}

XScreen::XScreen()
    : display (XOpenDisplay (nullptr))
{
}

XScreen::~XScreen()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

ScreenRect XScreen::getScreenBounds() const
{
    auto* d = asDisplay (display);
    const auto screen = DefaultScreen (d);
    return { 0, 0, DisplayWidth (d, screen), DisplayHeight (d, screen) };
}

ScreenRect XScreen::getWindowBounds (unsigned long window) const
{
    auto* d = asDisplay (display);
    XWindowAttributes attributes {};

    if (XGetWindowAttributes (d, (Window) window, &attributes) == 0)
        return {};

    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to the root instead.
    XTranslateCoordinates (d, (Window) window, DefaultRootWindow (d), 0, 0, &x, &y, &child);
    return { x, y, attributes.width, attributes.height };
}

std::vector<ScreenRect> XScreen::findTopLevelWindows (const std::string& title) const
{
    auto* d = asDisplay (display);
    XSync (d, False);

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<ScreenRect> found;

    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return found;

    // XQueryTree lists the children bottom first.
    for (auto i = count; i-- > 0;)
    {
        XWindowAttributes attributes {};

        if (XGetWindowAttributes (d, children[i], &attributes) != 0
            && attributes.map_state == IsViewable
            && titleOf (d, children[i]) == title)
        {
            // These windows are direct children of the root, so x and y are already screen
            // positions.
            found.push_back ({ attributes.x, attributes.y, attributes.width, attributes.height });
        }
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

void XScreen::movePointer (int x, int y)
{
    auto* d = asDisplay (display);
    XTestFakeMotionEvent (d, -1, x, y, CurrentTime);
    XSync (d, False);
}

void XScreen::click (int button)
{
    auto* d = asDisplay (display);
    XTestFakeButtonEvent (d, (unsigned int) button, True, CurrentTime);
    // The server has handled the press before the release is sent.
    XSync (d, False);
    XTestFakeButtonEvent (d, (unsigned int) button, False, CurrentTime);
    XSync (d, False);
}

} // namespace TWK::Testing
