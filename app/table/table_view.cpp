/*
 * Connects Qt's widget events to the table controller, which owns the game's reactions. Resize and
 * show events both lead to _ensureLoaded, which loads the table once and afterwards only resizes
 * it. Mouse events pass through _pressed and _dragging, so each left press ends as either a tap or
 * a drag. The scene rectangle starts at the origin and matches the viewport, so mouse positions go
 * to the controller unmapped.
 */
#include "table/table_view.h"

#include "table/table_controller.h"
#include "table/table_keys.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <cmath>

namespace dravel {

TableView::TableView(TableController& table, QWidget* parent) : QGraphicsView(parent), _table(table) {
    setScene(table.scene());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    // Qt no longer restores the painter between items, so an item that changes its state must put
    // it back.
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held and hovering would not lift
    // cards.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    connect(&table, &TableController::backgroundChanged, viewport(), [this] { viewport()->update(); });
}

void TableView::_ensureLoaded() {
    const QSizeF size = viewport()->size();
    // Loading waits for a real size; a later resize or show tries again.
    if (size.isEmpty()) return;
    if (!_table.loaded())
        _table.onLoad(size);
    else
        _table.onGameResize(size);
    setSceneRect(QRectF(QPointF(0, 0), size));
}

void TableView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    _ensureLoaded();
}

void TableView::_followPixelRatio() {
    // At a fractional ratio (125 %, 150 %) the edges of a partial repaint fall inside device
    // pixels, and moving cards leave thin lines behind; there the whole view is repainted.
    const qreal ratio = devicePixelRatioF();
    setViewportUpdateMode(ratio == std::floor(ratio) ? QGraphicsView::SmartViewportUpdate
                                                     : QGraphicsView::FullViewportUpdate);
}

void TableView::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    _followPixelRatio();
    // The native window may not exist yet. The unique connection keeps repeated shows from
    // stacking up calls.
    if (QWindow* w = window()->windowHandle())
        connect(w, &QWindow::screenChanged, this, &TableView::_followPixelRatio, Qt::UniqueConnection);
    _ensureLoaded();
    // Only a show that follows a hide resumes the table; the first one just loads it.
    if (_hidden) {
        _hidden = false;
        _table.lifecycleStateChange(AppLifecycleState::resumed);
    }
    setFocus();
}

void TableView::hideEvent(QHideEvent* event) {
    QGraphicsView::hideEvent(event);
    if (!_hidden) {
        _hidden = true;
        _table.lifecycleStateChange(AppLifecycleState::hidden);
    }
}

void TableView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _pressed = true;
    _dragging = false;
    _pressPosition = event->position();
    _table.onTapDown(_pressPosition);
}

void TableView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    if (!_pressed) {
        // Hovering over the hand lifts the card under the pointer.
        _table.onHover(p);
        return;
    }
    if (!_dragging) {
        // Measured in a straight line from the press: 3 across and 2 down (3.6) is still a tap, 3
        // and 3 (4.2) starts a drag. Once begun, a drag stays one even back at the start.
        if (QLineF(_pressPosition, p).length() <= kDragSlop) return;
        _dragging = true;
        _table.onTapCancel();
        _table.onDragStart(p);
    }
    _table.onDragUpdate(p);
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return;
    _pressed = false;
    if (_dragging) {
        _dragging = false;
        _table.onDragEnd();
    } else {
        _table.onTapUp(event->position());
    }
}

void TableView::leaveEvent(QEvent* event) {
    QGraphicsView::leaveEvent(event);
    // Drops the hover lift, but leaves a held press alone so that a drag can continue outside the
    // widget.
    if (!_pressed) _table.onTapCancel();
}

bool TableView::focusNextPrevChild(bool) {
    // Tab is the table's own key (it walks the hand); the focus never leaves the table with it.
    return false;
}

void TableView::keyPressEvent(QKeyEvent* event) {
    // key() carries no modifiers, so undo is matched first; otherwise it would arrive as a bare Z,
    // which kTableKeys does not list.
    if (event->matches(QKeySequence::Undo)) {
        _table.onKey(kUndoKey);
        return;
    }
    if (!_table.onKey(event->key())) QGraphicsView::keyPressEvent(event);
}

void TableView::drawBackground(QPainter* painter, const QRectF& rect) {
    painter->fillRect(rect, _table.backgroundColor());
}

} // namespace dravel
