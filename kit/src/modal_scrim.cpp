/*
 * Covers its parent with a darkening layer and shows a centred panel on it. With a duration,
 * setPanel takes a picture of the panel and hides the panel itself; paintEvent then fades and
 * scales the picture while _entrance runs from 0 to 1. When it finishes, the real panel replaces
 * the picture and the focus can move to the default button. Keys go through the shared modal key
 * handling.
 */
#include "morvane/modal_scrim.h"

#include "morvane/modal_keys.h"
#include "morvane/paint.h"
#include "morvane/skin.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>

#include <algorithm>
#include <cmath>

namespace morvane {

ModalScrim::ModalScrim(double scrimOpacity, double startScale, qint64 durationMs, int maxPanelWidth,
                       QWidget* parent)
    : QWidget(parent), _opacity(scrimOpacity), _startScale(startScale), _durationMs(durationMs),
      _maxWidth(maxPanelWidth) {
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::StrongFocus);
    _entrance.onTick([this] { update(); });
    // The panel must be shown before the focus is handed over, because a hidden button can't take
    // it. If the focus has moved away from the scrim meanwhile, it is left alone.
    _entrance.onFinished([this] {
        _snapshot = QPixmap();
        if (_panel) _panel->show();
        update();
        // The panel's controls can take the focus now that they are shown.
        if (hasFocus()) focusOpenedLayer(this, _default);
    });
}

void ModalScrim::setDefaultButton(QAbstractButton* button) {
    _default = button;
    // A panel rebuilt while shown (online: waiting, then Continue) keeps the focus inside.
    const QWidget* focus = QApplication::focusWidget();
    // During the entrance the panel is still hidden, so nothing happens here and the finish
    // callback moves the focus later. A focus already on a widget inside the scrim is not
    // disturbed.
    if (isVisible() && !_entrance.isRunning() && (!focus || focus == this || !isAncestorOf(focus)))
        focusOpenedLayer(this, button);
}

void ModalScrim::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // While the entrance runs the scrim itself takes the focus, so keys are caught from the start.
    focusOpenedLayer(this, _entrance.isRunning() ? nullptr : _default.data());
}

void ModalScrim::keyPressEvent(QKeyEvent* e) {
    // Without a dismiss callback, Escape and Back press the default button instead.
    handleModalKey(this, e, _default, _dismiss ? _dismiss : [this] { pressButton(_default); });
}

bool ModalScrim::focusNextPrevChild(bool next) { return focusNextWithin(this, next); }

// The order matters for the animated case: the panel needs its final geometry and an activated
// layout before grab, or the picture would show unplaced children, and it is hidden only after the
// picture is taken.
void ModalScrim::setPanel(QWidget* panel) {
    _panel = panel;
    panel->setParent(this);
    _layout();
    if (_durationMs > 0) {
        if (QLayout* l = panel->layout()) l->activate();
        _snapshot = panel->grab();
        panel->hide();
        _entrance.setValue(0);
        _entrance.animateTo(1, _durationMs);
    } else {
        _entrance.setValue(1);
        panel->show();
    }
}

// Leaves 16 pixels on each side: on a width of 400 with a maximum of 480 the panel is 368 wide and
// starts at x = 16. A window smaller than the margins gives a size of 0, not a negative one.
QRect ModalScrim::panelGeometry() const {
    if (!_panel) return {};
    const int w = std::max(0, std::min(_maxWidth, width() - 32));
    const int wanted = preferredHeight(w);
    const int h = std::max(0, std::min(wanted, height() - 32));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// Expects _panel to be set; panelGeometry checks that first.
int ModalScrim::preferredHeight(int width) const {
    return _panel->hasHeightForWidth() ? _panel->heightForWidth(width) : _panel->sizeHint().height();
}

void ModalScrim::_layout() {
    if (_panel) _panel->setGeometry(panelGeometry());
}

void ModalScrim::resizeEvent(QResizeEvent*) { _layout(); }

void ModalScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = curves::easeOutCubic.transform(_entrance.value());
    // Drawn before the opacity is set below, so t fades the scrim once through its alpha. An
    // opacity of 0.5 ends at alpha 128.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * _opacity * t))));
    if (!_panel) return;
    const QRectF box = panelGeometry();
    const double scale = _startScale + (1.0 - _startScale) * t;
    p.save();
    // Moves the origin to the panel's centre and back, so the panel grows from its middle and not
    // from the window's corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.setOpacity(t);
    QPainterPath shape;
    shape.addRoundedRect(box, OverlayPanel::kRadius, OverlayPanel::kRadius);
    drawShadow(p, shape, QColor(0, 0, 0, 150), 16, 36);
    // After the entrance there is no picture and the panel draws itself as a child widget, while
    // the shadow is still painted here.
    if (!_snapshot.isNull()) p.drawPixmap(box.topLeft(), _snapshot);
    p.restore();
}

// Swallowing the mouse and wheel events keeps them from the widgets below, and a press beside the
// panel does not close it.
void ModalScrim::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ModalScrim::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void ModalScrim::wheelEvent(QWheelEvent* e) { e->accept(); }

OverlayPanel::OverlayPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, false);
}

void OverlayPanel::paintEvent(QPaintEvent*) {
    const GameSkin& skin = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(skin.overlayBorder, 1.5));
    p.setBrush(skin.dialogColor);
    // The inset is half the 1.5 wide pen, so the border isn't clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius, kRadius);
}

} // namespace morvane
