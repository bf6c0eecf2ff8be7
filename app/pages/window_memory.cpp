/*
 * Turns a window's place and state into stored values and back, and fits a remembered rectangle
 * onto the screens now present. On the way out, of() reads the window and save() writes the
 * result; on the way in, load() reads it, and placeOnScreens() adjusts the geometry with the areas
 * from screenAreas(). Nothing is held in memory between calls. The stored geometry decides whether
 * there is a placement at all, while a missing flag simply counts as false.
 */
#include "pages/window_memory.h"

#include "engine/storage.h"

#include <QtCore/QStringList>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <algorithm>

namespace dravel {

namespace {

// Widened before multiplying, so large rectangles cannot overflow an int. Rectangles that do not
// meet intersect to an empty one, which counts as 0.
qint64 area(const QRect& r) { return r.isEmpty() ? 0 : qint64(r.width()) * r.height(); }

// Keeps [start, start + length) inside [lo, lo + room); a span longer than the room starts at lo.
int clampSpan(int start, int length, int lo, int room) {
    // A span of 800 starting at 1800 in a room of 0 to 1920 moves to 1120. With a length of 2500
    // the inner result is -580, and the outer max brings it back to 0.
    return std::max(lo, std::min(start, lo + room - length));
}

} // namespace

QString WindowMemory::geometryText(const QRect& g) {
    return QStringLiteral("%1,%2,%3,%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

std::optional<QRect> WindowMemory::parseGeometry(const QString& text) {
    // Empty pieces are kept, so a trailing comma makes five parts and the text is refused.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // Spaces around a number are accepted; a fraction or an empty piece fails the conversion.
        // Negative x and y are valid, as screens may lie left of or above the primary one.
        values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

std::optional<WindowPlacement> WindowMemory::load() {
    const auto text = Storage::getString(QString::fromLatin1(keys::windowGeometry));
    if (!text) return std::nullopt;
    const auto geometry = parseGeometry(*text);
    if (!geometry) return std::nullopt;
    WindowPlacement placement;
    placement.geometry = *geometry;
    placement.maximized = Storage::getBool(QString::fromLatin1(keys::windowMaximized)).value_or(false);
    placement.fullScreen = Storage::getBool(QString::fromLatin1(keys::windowFullScreen)).value_or(false);
    return placement;
}

void WindowMemory::save(const WindowPlacement& placement) {
    try {
        // The writes run in this order, and one that throws skips those after it.
        Storage::putString(QString::fromLatin1(keys::windowGeometry), geometryText(placement.geometry));
        Storage::putBool(QString::fromLatin1(keys::windowMaximized), placement.maximized);
        Storage::putBool(QString::fromLatin1(keys::windowFullScreen), placement.fullScreen);
    } catch (const StorageError&) {
        // Not remembered this time; the next start opens at the default size.
    }
}

WindowPlacement WindowMemory::of(const QWidget& window) {
    WindowPlacement placement;
    placement.maximized = window.isMaximized();
    placement.fullScreen = window.isFullScreen();
    // Maximised or full screen, the geometry to come back to is the normal one.
    placement.geometry = placement.maximized || placement.fullScreen ? window.normalGeometry() : window.geometry();
    // Falls back to the current geometry when the normal one is empty, because parseGeometry
    // refuses a stored size of zero.
    if (placement.geometry.isEmpty()) placement.geometry = window.geometry();
    return placement;
}

QRect WindowMemory::placeOnScreens(const QRect& geometry, const QList<QRect>& screens, QSize minimum) {
    if (screens.isEmpty()) return geometry;
    QRect screen = screens.front();
    qint64 best = 0;
    for (const QRect& candidate : screens) {
        const qint64 shown = area(candidate.intersected(geometry));
        // Strictly greater from a start of 0: a screen showing nothing of the window never
        // replaces the first one, and on a tie the earlier screen stays.
        if (shown > best) {
            best = shown;
            screen = candidate;
        }
    }
    // The minimum is applied last and so wins over the screen: width 2500 on a 1920 screen becomes
    // 1920, but a minimum of 2000 makes it 2000, and clampSpan then aligns it with the screen's
    // left edge.
    const QSize size = geometry.size().boundedTo(screen.size()).expandedTo(minimum);
    return {clampSpan(geometry.x(), size.width(), screen.x(), screen.width()),
            clampSpan(geometry.y(), size.height(), screen.y(), screen.height()), size.width(), size.height()};
}

QList<QRect> WindowMemory::screenAreas() {
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Added first and skipped in the loop below, so the primary screen leads the list without
    // appearing twice; placeOnScreens falls back to that first entry.
    if (primary) areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas << screen->availableGeometry();
    return areas;
}

} // namespace dravel
