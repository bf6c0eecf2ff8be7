#pragma once
// The widget that shows a table: a graphics view over the controller's scene, one logical pixel
// of the scene per logical pixel of the widget. It builds the table when it first gets a size,
// follows resizes, and turns the mouse and the keyboard into the table's taps, drags and keys:
// a press is a tap down; moving more than a few pixels with the button held turns it into a
// drag; the release ends the tap or the drag. Moving the mouse over the hand without a button
// lifts the card under it, as a finger sliding along the hand would. Showing and hiding the
// widget (or minimising its window) resumes and pauses the table.

#include <QtWidgets/QGraphicsView>

namespace dravel {

class TableController;

class TableView : public QGraphicsView {
    Q_OBJECT

public:
    static constexpr double kDragSlop = 4;

    explicit TableView(TableController& table, QWidget* parent = nullptr);
    TableController& table() const { return _table; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void _ensureLoaded();
    void _followPixelRatio();

    TableController& _table;
    QPointF _pressPosition;
    bool _pressed = false;
    bool _dragging = false;
    bool _hidden = false;
};

} // namespace dravel
