#pragma once
// The kit's raised push buttons: a coloured face on a darker base that sinks into the base while
// pressed (every change animated over 60 ms).
//
//   PillButton        guarded by a TapGuard; runs a plain callback; `destructive` turns it red.
//   AccentButton      guarded; runs an asynchronous callback and stays disabled (`running`,
//                     drawn at 45 % opacity) until the returned future finishes.
//   CircleIconButton  a round grey icon button of the main menu; fires on release, unguarded.
//   TextButton        a flat text button (dialog "Cancel", links).
//
// All are QAbstractButtons: reachable with Tab, activated with Space/Enter when focused, named for
// accessibility by their label.

#include "clock/animation.h"
#include "morvane/paint.h"
#include "morvane/tap_guard.h"

#include <QtCore/QFuture>
#include <QtWidgets/QAbstractButton>

#include <exception>
#include <functional>
#include <memory>

namespace morvane {

struct GameSkin;

class RaisedButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qint64 kPressMs = 60;
    static constexpr int kFaceHeight = 48;
    static constexpr int kDepth = 6;
    static constexpr int kHeight = 62;   // face + depth + 8 of shadow room

    bool armed() const { return !_guard || _guard->armed(); }
    bool pressed() const { return _pressed; }
    // 0 released .. 1 fully sunk (animated).
    double pressProgress() const { return _press.value(); }

    // Activation as if by a completed tap (guard included): what Enter in a dialog uses.
    void tap();

protected:
    RaisedButton(const QString& label, bool guarded, QWidget* parent);

    struct Look {
        std::array<QColor, 3> face;
        QColor base;
        QColor shadow;
        double shadowOffset[2];   // released, pressed
        double shadowBlur[2];
        QFont font;
        double radius;
    };
    virtual Look look() const = 0;
    virtual void fire() = 0;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void changeEvent(QEvent*) override;
    bool hitButton(const QPoint& pos) const override;

    void setPressed(bool pressed);
    const GameSkin& skin() const;
    void paintButton(QPainter& p);

private:
    std::unique_ptr<TapGuard> _guard;
    ClockAnimation _press;
    bool _pressed = false;
    bool _keyDown = false;   // an activation key went down on this button
};

class PillButton : public RaisedButton {
    Q_OBJECT
public:
    PillButton(const QString& label, std::function<void()> onPressed, bool destructive = false,
               QWidget* parent = nullptr);
    bool destructive() const { return _destructive; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    Look look() const override;
    void fire() override;

private:
    std::function<void()> _onPressed;
    bool _destructive;
};

class AccentButton : public RaisedButton {
    Q_OBJECT
public:
    using Action = std::function<QFuture<void>()>;
    AccentButton(const QString& label, Action onPressed, QWidget* parent = nullptr);

    bool running() const { return _running; }
    // Where a failed callback's error goes once `running` is cleared (default: one log line).
    void setFailureHandler(std::function<void(std::exception_ptr)> handler);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void runningChanged(bool running);

protected:
    Look look() const override;
    void fire() override;

private:
    void _finish(std::exception_ptr error);

    Action _onPressed;
    std::function<void(std::exception_ptr)> _onFailure;
    bool _running = false;
};

class CircleIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDiameter = 52;
    static constexpr int kDepth = 4;
    CircleIconButton(Glyph icon, const QColor& iconColor, const QString& accessibleName,
                     std::function<void()> onPressed, QWidget* parent = nullptr);
    bool pressed() const { return _pressed; }
    double pressProgress() const { return _press.value(); }
    Glyph icon() const { return _icon; }
    QSize sizeHint() const override { return {52, 56}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void setPressed(bool pressed);
    Glyph _icon;
    QColor _iconColor;
    std::function<void()> _onPressed;
    ClockAnimation _press;
    bool _pressed = false;
};

// A flat tappable surface (text buttons, rows, tiles): ink while hovered, pressed or focused
// from the keyboard; Tab reaches it; Enter, Return and Space activate it.
class InkButton : public QAbstractButton {
    Q_OBJECT
public:
    // Whether the ink shows: hovered, pressed, or focused from the keyboard.
    bool inked() const;

protected:
    InkButton(const QString& label, std::function<void()> onPressed, QWidget* parent);
    void keyPressEvent(QKeyEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool _hover = false;
};

class TextButton : public InkButton {
    Q_OBJECT
public:
    enum class Style { muted, link };
    TextButton(const QString& label, std::function<void()> onPressed, Style style = Style::muted,
               QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QFont labelFont() const;
    Style _style;
};

} // namespace morvane
