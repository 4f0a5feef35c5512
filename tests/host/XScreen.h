#pragma once

#include <string>
#include <vector>

namespace TWK::Testing
{

/** A rectangle in screen pixels. */
struct ScreenRect
{
    int x = 0, y = 0, width = 0, height = 0;

    bool contains (int px, int py) const   { return px >= x && py >= y && px < x + width && py < y + height; }
    int centreX() const                    { return x + width / 2; }
    int centreY() const                    { return y + height / 2; }
};

/** The X server as a user sees it: where windows are on the screen, and a pointer that clicks
    through the server's XTest extension, so every window gets its events exactly as from a mouse.

    Kept apart from JUCE's headers: Xlib's names clash with JUCE's.
*/
class XScreen
{
public:
    XScreen();
    ~XScreen();

    bool isOpen() const   { return display != nullptr; }

    ScreenRect getScreenBounds() const;

    /** Where a window is on the screen, and its size. */
    ScreenRect getWindowBounds (unsigned long window) const;

    /** The mapped top-level windows whose title is exactly the given text, topmost first. */
    std::vector<ScreenRect> findTopLevelWindows (const std::string& title) const;

    void movePointer (int x, int y);

    /** Presses and releases a pointer button (1 left, 3 right) where the pointer is. */
    void click (int button);

private:
    void* display = nullptr;

    XScreen (const XScreen&) = delete;
    XScreen& operator= (const XScreen&) = delete;
};

} // namespace TWK::Testing
