#pragma once
// Where the main window was when it closed, kept in the preferences store: its normal geometry
// ("window_geometry", "x,y,width,height" of the window without its frame), whether it was
// maximised ("window_maximized") and whether it was full screen ("window_full_screen").
//
// At start the geometry comes back onto the screens present: a screen unplugged since, or a
// resolution made smaller, must never leave the window out of reach.

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <optional>

class QWidget;

namespace dravel {

struct WindowPlacement {
    QRect geometry; // the normal (not maximised, not full screen) geometry
    bool maximized = false;
    bool fullScreen = false;
};

class WindowMemory {
public:
    // What was stored; none when nothing was, or the geometry does not read as four whole
    // numbers with a positive size.
    static std::optional<WindowPlacement> load();
    // Stores the placement; a store that cannot be written is ignored (the window closes anyway).
    static void save(const WindowPlacement& placement);
    // The window's placement now.
    static WindowPlacement of(const QWidget& window);

    // `geometry` on the screen that shows most of it (the first screen when none shows any):
    // no larger than that screen's area, though never smaller than `minimum`, and moved inside
    // it. `screens` are the screens' available areas, the primary screen first; none leaves the
    // geometry as it is.
    static QRect placeOnScreens(const QRect& geometry, const QList<QRect>& screens, QSize minimum);
    // The available areas of the screens present, the primary screen first.
    static QList<QRect> screenAreas();
    // "x,y,width,height", and back; none for anything else.
    static QString geometryText(const QRect& geometry);
    static std::optional<QRect> parseGeometry(const QString& text);
};

} // namespace dravel
