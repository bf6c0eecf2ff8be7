#pragma once
// The boot splash: the splash icon on the background colour over the first frames of the
// application. It takes over from the platform's launch splash without a visible jump (the
// take-over callback runs once a frame with the same picture is on screen), holds, then fades
// away and is gone for good.
//
//   showing --(image loaded, or 1 s fallback)--> begun --(frame drawn)--> take-over, hold
//           --(hold)--> fading --(fade)--> gone

#include "clock/animation.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>

namespace morvane {

class BootSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kFallbackMs = 1000;

    // Loads the splash image and calls `done` with it (a null image when it cannot be read).
    // It may call back later, or never.
    using ImageLoader = std::function<void(std::function<void(QImage)> done)>;

    struct Options {
        QString imagePath;                  // e.g. "assets/icon/dravel_splash_icon.png"
        QSize imageSize{256, 256};
        std::function<void()> onTakeOver;   // e.g. remove the platform's launch splash
        qint64 holdMs = 900;
        qint64 fadeMs = 600;
        ImageLoader loader;                 // default: reads imagePath
    };

    BootSplash(QWidget* child, Options options, QWidget* parent = nullptr);
    ~BootSplash() override;

    QWidget* child() const { return _child; }
    bool showing() const { return _showing; }
    bool begun() const { return _begun; }
    // The layer over the child while showing (nullptr once gone).
    QWidget* layer() const { return _layer; }

    // The three curves derived from the fade's progress t in [0, 1].
    static double layerFade(double t);
    static double imageFade(double t);
    static double imageGrowth(double t);
    double progress() const { return _fade.value(); }

signals:
    void finished();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    friend class SplashLayer;
    void _start();
    void _begin();
    void _frameDrawn();
    void _finish();

    QWidget* _child;
    QWidget* _layer;
    Options _options;
    QImage _image;
    ClockTimer _fallback;
    ClockTimer _hold;
    ClockAnimation _fade;
    bool _started = false;
    bool _begun = false;
    bool _awaitingFrame = false;
    bool _showing = true;
};

} // namespace morvane
