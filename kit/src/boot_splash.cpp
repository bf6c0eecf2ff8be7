/*
 * Covers the application with a splash layer, waits for a picture or a time limit, then fades the
 * layer out and hands the keyboard focus to the child. The first show calls the loader and starts
 * the fallback timer, and whichever answers first runs _begin. The next paint of the layer reports
 * a drawn frame, after which come the take-over callback, the hold time, the fade and finally
 * _finish. The flags _started, _begun, _awaitingFrame and _showing let each stage run once, in
 * that order.
 */
#include "morvane/boot_splash.h"

#include "log/log.h"
#include "morvane/skin.h"

#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace morvane {

// The layer drawn over the application while the splash shows. It takes every pointer and key
// event, so nothing underneath can be touched.
class SplashLayer : public QWidget {
public:
    explicit SplashLayer(BootSplash* splash) : QWidget(splash), _splash(splash) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QStringLiteral("splash"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const double t = _splash->_fade.value();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The application underneath has to show through as t rises, so even the background fill
        // is drawn with the layer's falling opacity.
        p.setOpacity(1.0 - BootSplash::layerFade(t));
        p.fillRect(rect(), GameSkin::of(this).backgroundGradient[0]);
        if (!_splash->_image.isNull()) {
            const double scale = 1.0 + 0.08 * BootSplash::imageGrowth(t);
            // The picture grows by 8 % around the layer's centre: an imageSize of 200 x 100 ends
            // as 216 x 108.
            const QSizeF size = QSizeF(_splash->_options.imageSize) * scale;
            const QRectF target(QPointF(width() - size.width(), height() - size.height()) / 2, size);
            // The two fades multiply, so the picture vanishes before the background colour does.
            p.setOpacity((1.0 - BootSplash::layerFade(t)) * (1.0 - BootSplash::imageFade(t)));
            p.drawImage(target, _splash->_image);
        }
        p.end();
        // Reported after the painter has ended. The flag limits this to the first paint after
        // _begin; the fade's repaints pass it by.
        if (_splash->_awaitingFrame) _splash->_frameDrawn();
    }
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        // Accepting the override stops a key from triggering a shortcut of the application below.
        case QEvent::ShortcutOverride:
            e->accept();
            return true;
        default:
            return QWidget::event(e);
        }
    }
    // Claims the focus has moved without moving it, so it stays on the layer.
    bool focusNextPrevChild(bool) override { return true; }

private:
    BootSplash* _splash;
};

BootSplash::BootSplash(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent), _child(child), _options(std::move(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    _layer = new SplashLayer(this);
    _layer->setGeometry(rect());
    _layer->raise();
    _fade.onTick([this] {
        if (_layer) _layer->update();
    });
    _fade.onFinished([this] { _finish(); });
    if (!_options.loader) {
        const QString path = _options.imagePath;
        // The file is read at once, when _start calls the loader. An unreadable picture is logged
        // and delivered as a null image, which still starts the take-over, with the background
        // colour alone.
        _options.loader = [path](std::function<void(QImage)> done) {
            QImageReader reader(path);
            QImage image = reader.read();
            if (image.isNull() && !path.isEmpty())
                logFailure(kitLog(), QStringLiteral("load splash image ") + path, reader.errorString());
            // Delivered on the next turn of the clock, as an asynchronous load would be.
            Clock::instance().schedule(0, [done, image] { done(image); });
        };
    }
}

BootSplash::~BootSplash() = default;

double BootSplash::layerFade(double t) { return curves::easeInOutCubic.transform(t); }
double BootSplash::imageFade(double t) { return curves::interval(t, 0.0, 0.55, curves::easeOut); }
double BootSplash::imageGrowth(double t) { return curves::easeOutCubic.transform(t); }

void BootSplash::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_layer) _layer->setGeometry(rect());
}

void BootSplash::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_layer) {
        _layer->raise();
        _layer->setFocus(Qt::OtherFocusReason);
    }
    _start();
}

void BootSplash::_start() {
    // A widget can be hidden and shown again; later shows must not load the picture a second time.
    if (_started) return;
    _started = true;
    // The loader may answer after the splash is gone.
    _options.loader([self = QPointer<BootSplash>(this)](QImage image) {
        if (!self) return;
        self->_image = std::move(image);
        self->_begin();
    });
    _fallback.start(kFallbackMs, [this] { _begin(); });
}

void BootSplash::_begin() {
    // Reached from both the loader and the fallback timer. An image that arrives after the
    // fallback is still stored and appears with the next repaint, but doesn't restart the
    // sequence.
    if (_begun || !_showing) return;
    _begun = true;
    _fallback.stop();
    // Take over once a frame with the splash on it has been drawn.
    _awaitingFrame = true;
    if (_layer) _layer->update();
}

void BootSplash::_frameDrawn() {
    _awaitingFrame = false;
    // Run after the paint has finished, never inside it.
    _hold.start(0, [this] {
        if (_options.onTakeOver) _options.onTakeOver();
        _hold.start(_options.holdMs, [this] {
            if (_showing) _fade.animateTo(1.0, _options.fadeMs);
        });
    });
}

void BootSplash::_finish() {
    if (!_showing) return;
    _showing = false;
    if (_layer) {
        // Read before hide(), because hiding a widget takes its focus away.
        const bool hadFocus = _layer->hasFocus();
        _layer->hide();
        _layer->deleteLater();
        // deleteLater keeps the object alive for a while, so the pointer is cleared now and the
        // null checks elsewhere skip the layer.
        _layer = nullptr;
        if (hadFocus && _child) _child->setFocus(Qt::OtherFocusReason);
    }
    emit finished();
}

} // namespace morvane
