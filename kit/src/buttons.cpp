/*
 * Implements the kit's push buttons: raised ones whose face sinks onto a base, a round icon
 * button, and flat ones tinted with ink. In the raised family, mouse and key releases both end in
 * tap(), which checks the enabled state and the tap guard, emits clicked and calls the subclass's
 * fire(). Subclasses supply colours, font and sizes through look(), and the shared paintButton
 * draws them from the press animation's value. The round button runs its callback directly, while
 * the flat ones rely on QAbstractButton's own click handling.
 */
#include "morvane/buttons.h"

#include "log/log.h"
#include "morvane/skin.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <algorithm>
#include <utility>

namespace morvane {

namespace {
double lerp(double a, double b, double t) { return a + (b - a) * t; }

bool isActivationKey(int key) {
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Strokes the same outline twice: a 4.5 dark line, then a 2 white one, leaving 1.25 of dark on
// either side. With the 3 inset, the dark line's outer edge stays 0.75 inside the shape. The
// corner radius shrinks by the same 3 to keep the curves parallel, and stops at 0.
void paintFocusRing(QPainter& p, const QRectF& r, double radius) {
    // Just inside the shape: drawn outside it, the widget's own edges clipped all but a sliver
    // away. A white line on a dark one reads on gold, grey and dark faces alike.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QRectF ring = r.adjusted(3, 3, -3, -3);
    const double round = std::max(0.0, radius - 3);
    p.setPen(QPen(QColor(0, 0, 0, 150), 4.5));
    p.drawRoundedRect(ring, round, round);
    p.setPen(QPen(QColor(255, 255, 255, 240), 2));
    p.drawRoundedRect(ring, round, round);
    p.restore();
}
} // namespace

// ---- RaisedButton ----------------------------------------------------------------------------

RaisedButton::RaisedButton(const QString& label, bool guarded, QWidget* parent)
    : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    // Focus comes by Tab only, so clicking the button doesn't take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
    installKeyboardFocusWatch();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    _press.onTick([this] { update(); });
    // The guard starts unarmed, so a guarded button ignores taps for its first 500 ms and repaints
    // once it becomes armed.
    if (guarded) _guard = std::make_unique<TapGuard>([this] { update(); });
}

const GameSkin& RaisedButton::skin() const { return GameSkin::of(this); }

// Changes the look only and runs no action. The early return keeps repeated calls, such as a
// release followed by a focus loss, from starting the animation again.
void RaisedButton::setPressed(bool pressed) {
    if (_pressed == pressed) return;
    _pressed = pressed;
    setDown(pressed);
    _press.animateTo(pressed ? 1.0 : 0.0, kPressMs);
}

// The common end of mouse and keyboard activation. The guard wraps both the signal and fire(), so
// a refused tap is invisible to listeners of clicked as well. An accepted tap disarms the guard
// before the action runs.
void RaisedButton::tap() {
    if (!isEnabled()) return;
    auto run = [this] {
        emit clicked(false);
        fire();
    };
    if (_guard)
        _guard->fireOnTap(run);
    else
        run();
}

bool RaisedButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void RaisedButton::mousePressEvent(QMouseEvent* e) {
    // Other mouse buttons are ignored so that the event can travel on to the parent widget.
    if (e->button() != Qt::LeftButton) return e->ignore();
    // Only an armed button shows the pressed look.
    if (armed()) setPressed(true);
    e->accept();
}

void RaisedButton::mouseMoveEvent(QMouseEvent* e) {
    // Dragging off the button cancels the touch.
    if (_pressed && !hitButton(e->position().toPoint())) setPressed(false);
    e->accept();
}

void RaisedButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    // The pressed look is dropped before tap(), since the action may disable the button or close
    // its panel.
    setPressed(false);
    e->accept();
    if (hitButton(e->position().toPoint())) tap();
}

void RaisedButton::keyPressEvent(QKeyEvent* e) {
    // Auto-repeat is left out, so holding the key counts as one press. The action waits for the
    // release; an unarmed button still records the key, and the guard decides when tap() is
    // reached.
    if (isActivationKey(e->key()) && !e->isAutoRepeat()) {
        _keyDown = true;
        if (armed()) setPressed(true);
        return e->accept();
    }
    QAbstractButton::keyPressEvent(e);
}

void RaisedButton::keyReleaseEvent(QKeyEvent* e) {
    if (isActivationKey(e->key()) && !e->isAutoRepeat()) {
        // Only a key pressed here: the release of the Return that opened this button's panel
        // (the last card played, say) must not press it too.
        const bool wasDown = std::exchange(_keyDown, false);
        setPressed(false);
        if (wasDown) tap();
        return e->accept();
    }
    QAbstractButton::keyReleaseEvent(e);
}

void RaisedButton::focusOutEvent(QFocusEvent* e) {
    // The release may now go to another widget. Forgetting the key prevents a later, unrelated
    // release from counting as a tap.
    _keyDown = false;
    setPressed(false);
    QAbstractButton::focusOutEvent(e);
}

void RaisedButton::changeEvent(QEvent* e) {
    // A button disabled while held down would otherwise stay sunk.
    if (e->type() == QEvent::EnabledChange && !isEnabled()) setPressed(false);
    QAbstractButton::changeEvent(e);
}

void RaisedButton::paintEvent(QPaintEvent*) {
    QPainter out(this);
    if (isEnabled()) return paintButton(out);
    // A disabled button is drawn whole at 45 % opacity.
    const qreal dpr = devicePixelRatioF();
    // The image is sized in device pixels to stay sharp: a 200 x 60 button at ratio 2 needs 400 x
    // 120. Going through an image matters because fading each shape separately would let the base
    // and shadow show through the face.
    QImage img((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    {
        QPainter ip(&img);
        paintButton(ip);
    }
    out.setOpacity(0.45);
    out.drawImage(0, 0, img);
}

// Expects a painter in widget coordinates. The base stays put at kDepth while the face slides from
// 0 down to kDepth as t goes from 0 to 1, covering the base when fully pressed. The base and its
// shadow are drawn first so the face lies on top.
void RaisedButton::paintButton(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const Look l = look();
    const double t = _press.value();
    const double w = width();
    const QRectF baseRect(0, kDepth, w, kFaceHeight);
    const QRectF faceRect(0, kDepth * t, w, kFaceHeight);
    // A radius above half the face height would distort the rounded ends, so a larger corner
    // radius from the skin is capped there.
    const double radius = std::min(l.radius, kFaceHeight / 2.0);

    QPainterPath baseShape;
    baseShape.addRoundedRect(baseRect, radius, radius);
    // Index 0 of the shadow values is the resting state and index 1 the pressed one. For offsets 6
    // and 2, half-way down gives 4, so the shadow tightens as the face sinks.
    drawShadow(p, baseShape, l.shadow, lerp(l.shadowOffset[0], l.shadowOffset[1], t),
               lerp(l.shadowBlur[0], l.shadowBlur[1], t));
    p.fillPath(baseShape, l.base);

    QPainterPath faceShape;
    faceShape.addRoundedRect(faceRect, radius, radius);
    QLinearGradient grad(faceRect.topLeft(), faceRect.bottomLeft());
    grad.setColorAt(0.0, l.face[0]);
    grad.setColorAt(0.5, l.face[1]);
    grad.setColorAt(1.0, l.face[2]);
    p.fillPath(faceShape, grad);
    // A thin highlight along the top edge of the face.
    p.save();
    // The clip keeps the highlight inside the rounded corners, which the line's ends would
    // otherwise cross.
    p.setClipPath(faceShape);
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    p.drawLine(QPointF(radius * 0.6, faceRect.top() + 1.2), QPointF(w - radius * 0.6, faceRect.top() + 1.2));
    p.restore();

    const QRectF labelRect = faceRect.adjusted(16, 0, -16, 0);
    const QFontMetricsF fm(l.font);
    // The text is shortened to the face's width minus 32, so a narrow layout gives an ellipsis
    // instead of text running over the edge.
    const QString label = fm.elidedText(text(), Qt::ElideRight, labelRect.width());
    drawShadowedText(p, labelRect, label, l.font, skin().onAccent, skin().textShadow, 2, 3,
                     Qt::AlignCenter | Qt::TextSingleLine);
    if (hasKeyboardFocus(this)) paintFocusRing(p, faceRect, radius);
}

// ---- PillButton ------------------------------------------------------------------------------

PillButton::PillButton(const QString& label, std::function<void()> onPressed, bool destructive,
                       QWidget* parent)
    : RaisedButton(label, true, parent), _onPressed(std::move(onPressed)),
      _destructive(destructive) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

RaisedButton::Look PillButton::look() const {
    const GameSkin& s = skin();
    Look l;
    // The destructive face steps darker from top to bottom, by 0, 0.2 and 0.4 towards black. Its
    // base at 0.62 is darker still, which keeps the raised edge visible.
    l.face = _destructive ? std::array<QColor, 3>{s.danger, s.darken(0.2), s.darken(0.4)}
                          : s.accentFace();
    l.base = _destructive ? s.darken(0.62) : s.accentBase;
    l.shadow = QColor(0, 0, 0, 102);
    l.shadowOffset[0] = 4;
    l.shadowOffset[1] = 1;
    l.shadowBlur[0] = 8;
    l.shadowBlur[1] = 3;
    l.font = s.display(17, 900, 0.8);
    l.radius = kFaceHeight / 2.0;
    return l;
}

QSize PillButton::sizeHint() const {
    // The font must match the one in look(), or the hint no longer fits the label. A text 100 wide
    // asks for 164; the painted label loses 32 of that to insets, leaving 132.
    const QFontMetrics fm(skin().display(17, 900, 0.8));
    return {fm.horizontalAdvance(text()) + 64, kHeight};
}

// Narrower than most labels on purpose of layout: the button may shrink to this width because
// paintButton elides its text.
QSize PillButton::minimumSizeHint() const { return {kFaceHeight, kHeight}; }

void PillButton::fire() {
    if (_onPressed) _onPressed();
}

// ---- AccentButton ----------------------------------------------------------------------------

AccentButton::AccentButton(const QString& label, Action onPressed, QWidget* parent)
    : RaisedButton(label, true, parent), _onPressed(std::move(onPressed)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The default handler captures the label by value and only writes to the log. Rethrowing is
    // how the type behind the exception_ptr is found; anything not derived from std::exception is
    // logged as unknown.
    _onFailure = [label](std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            logFailure(kitLog(), QStringLiteral("run \"%1\"").arg(label), e.what());
        } catch (...) {
            logFailure(kitLog(), QStringLiteral("run \"%1\"").arg(label), "unknown error");
        }
    };
}

// Replaces the logging handler completely. With an empty function, failures are dropped without a
// trace.
void AccentButton::setFailureHandler(std::function<void(std::exception_ptr)> handler) {
    _onFailure = std::move(handler);
}

RaisedButton::Look AccentButton::look() const {
    const GameSkin& s = skin();
    Look l;
    l.face = s.accentFace();
    l.base = s.accentBase;
    l.shadow = QColor(0, 0, 0, 115);
    l.shadowOffset[0] = 6;
    l.shadowOffset[1] = 2;
    l.shadowBlur[0] = 10;
    l.shadowBlur[1] = 4;
    l.font = s.display(20, 900, 1.2);
    l.radius = s.cornerRadius;
    return l;
}

QSize AccentButton::sizeHint() const {
    const QFontMetrics fm(skin().display(20, 900, 1.2));
    return {fm.horizontalAdvance(text()) + 64, kHeight};
}

QSize AccentButton::minimumSizeHint() const { return {kFaceHeight, kHeight}; }

// Starts the asynchronous action and keeps the button disabled until its future finishes. A second
// call while it runs does nothing. Errors thrown while starting and errors stored in the future
// both end in _finish, so the button is enabled again either way.
void AccentButton::fire() {
    if (_running || !_onPressed) return;
    _running = true;
    setEnabled(false);
    emit runningChanged(true);
    QFuture<void> future;
    try {
        future = _onPressed();
    } catch (...) {
        _finish(std::current_exception());
        return;
    }
    QPointer<AccentButton> self(this);
    // The continuation takes the future itself rather than a result, so it also runs when the
    // action failed. With a Sync launch it runs in the thread that completes the future, or right
    // here if the future is already finished.
    future.then(QtFuture::Launch::Sync, [self](QFuture<void> done) {
        std::exception_ptr error;
        try {
            // Doesn't block, as the future is already finished; it is called because it rethrows
            // the stored exception.
            done.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self) return;
        // Brings the result to the button's own thread: a direct call when already there,
        // otherwise queued in its event loop. The pointer is tested again inside because the
        // button may be deleted before a queued call runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self, error] {
                if (self) self->_finish(error);
            },
            Qt::AutoConnection);
    });
}

// State is restored before anyone is told, so a slot of runningChanged or the failure handler
// finds the button enabled and not running. The handler comes last, and only for an error.
void AccentButton::_finish(std::exception_ptr error) {
    _running = false;
    setEnabled(true);
    update();
    emit runningChanged(false);
    if (error && _onFailure) _onFailure(error);
}

// ---- CircleIconButton ------------------------------------------------------------------------

CircleIconButton::CircleIconButton(Glyph icon, const QColor& iconColor,
                                   const QString& accessibleName, std::function<void()> onPressed,
                                   QWidget* parent)
    : QAbstractButton(parent), _icon(icon), _iconColor(iconColor),
      _onPressed(std::move(onPressed)) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setFocusPolicy(Qt::TabFocus);
    installKeyboardFocusWatch();
    setCursor(Qt::PointingHandCursor);
    // The size is fixed, so layouts can't stretch the disc; the extra height leaves room for the
    // face to travel.
    setFixedSize(52, 56);
    _press.onTick([this] { update(); });
}

bool CircleIconButton::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void CircleIconButton::setPressed(bool pressed) {
    if (_pressed == pressed) return;
    _pressed = pressed;
    setDown(pressed);
    _press.animateTo(pressed ? 1.0 : 0.0, RaisedButton::kPressMs);
}

void CircleIconButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    setPressed(true);
}

void CircleIconButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return e->ignore();
    // Saved before the reset because the action needs both a press that began here and a release
    // inside the widget.
    const bool wasPressed = _pressed;
    setPressed(false);
    if (wasPressed && hitButton(e->position().toPoint())) {
        emit clicked(false);
        if (_onPressed) _onPressed();
    }
}

void CircleIconButton::keyPressEvent(QKeyEvent* e) {
    // Unlike the raised buttons, this one acts when the key goes down, without a guard or a
    // sinking face. Skipping auto-repeat makes a held key run the action once.
    if (isActivationKey(e->key()) && !e->isAutoRepeat()) {
        emit clicked(false);
        if (_onPressed) _onPressed();
        return e->accept();
    }
    QAbstractButton::keyPressEvent(e);
}

void CircleIconButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = _press.value();
    const QRectF base(0, kDepth, kDiameter, kDiameter);
    const QRectF face(0, kDepth * t, kDiameter, kDiameter);
    QPainterPath baseShape;
    baseShape.addEllipse(base);
    drawShadow(p, baseShape, QColor(0, 0, 0, 89), lerp(3, 1, t), lerp(6, 2, t));
    p.fillPath(baseShape, QColor(0xAA, 0xAA, 0xAA));
    QLinearGradient grad(face.topLeft(), face.bottomLeft());
    grad.setColorAt(0, QColor(0xF5, 0xF5, 0xF5));
    grad.setColorAt(1, QColor(0xD0, 0xD0, 0xD0));
    p.setBrush(grad);
    p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1.5));
    // Half the 1.5 pen lies outside the path it strokes, so the ellipse is inset by 0.75 to keep
    // the border within the disc.
    p.drawEllipse(face.adjusted(0.75, 0.75, -0.75, -0.75));
    paintGlyph(p, _icon, QRectF(face.center() - QPointF(13, 13), QSizeF(26, 26)), _iconColor);
    if (hasKeyboardFocus(this)) paintFocusRing(p, face, kDiameter / 2.0);
}

// ---- InkButton / TextButton -----------------------------------------------------------------

InkButton::InkButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent) {
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::TabFocus);
    installKeyboardFocusWatch();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The callback hangs on the clicked signal, so mouse, Space and click() all reach it through
    // the base class. An empty callback isn't connected, as calling it would throw.
    if (onPressed) connect(this, &QAbstractButton::clicked, this, [fn = std::move(onPressed)] { fn(); });
}

// Hover is tracked by the enter and leave events, which also request the repaint. Keyboard focus
// counts too, so the tint follows Tab as well as the pointer.
bool InkButton::inked() const { return isDown() || _hover || hasKeyboardFocus(this); }

void InkButton::enterEvent(QEnterEvent* e) {
    _hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void InkButton::leaveEvent(QEvent* e) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void InkButton::keyPressEvent(QKeyEvent* e) {
    // Return and Enter click at the press; other keys, Space included, go to the base class.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        click();
        return e->accept();
    }
    QAbstractButton::keyPressEvent(e);
}

TextButton::TextButton(const QString& label, std::function<void()> onPressed, Style style,
                       QWidget* parent)
    : InkButton(label, std::move(onPressed), parent), _style(style) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QFont TextButton::labelFont() const {
    const GameSkin& s = GameSkin::of(this);
    return _style == Style::link ? s.body(15, 700) : s.body(16, 600, 0.3);
}

QSize TextButton::sizeHint() const {
    const QFontMetrics fm(labelFont());
    // A link is sized closely around its text, while the other style gets wider sides and a fixed
    // height of 44. For a text 100 wide the widths are 116 and 132.
    return _style == Style::link ? QSize(fm.horizontalAdvance(text()) + 16, fm.height() + 8)
                                 : QSize(fm.horizontalAdvance(text()) + 32, 44);
}

void TextButton::paintEvent(QPaintEvent*) {
    const GameSkin& s = GameSkin::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = _style == Style::link ? 8 : 14;
    if (inked()) {
        QColor ink = _style == Style::link ? s.accent : s.textColor;
        // Ink is strongest while the button is held down; hover and keyboard focus share the
        // weaker tint.
        ink.setAlpha(isDown() ? 46 : 22);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius, radius);
    }
    // The ring helper insets by another 3, so the line runs 6 inside the widget. The radius
    // shrinks in step: 8 becomes 5 here and 2 in the helper.
    if (hasKeyboardFocus(this)) paintFocusRing(p, QRectF(rect()).adjusted(3, 3, -3, -3), radius - 3);
    p.setFont(labelFont());
    p.setPen(_style == Style::link ? s.accent : s.mutedText);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace morvane
