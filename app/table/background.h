#pragma once
// What lies under the cards: the felt of the table (a radial gradient of the chosen felt colours
// with a fine grain on top), and the three backdrops the screens draw outside the table.
//
// The grain is one noise bitmap for the whole program, stretched over the felt, never drawn per
// frame: its size follows the felt's (capped at 1600 × 1600) and is made again only once the
// window has stopped changing size for 220 ms. The felt keeps a ready-composed bitmap of the
// gradient and the grain at the screen's pixel density, so a frame only copies pixels.

#include "clock/clock.h"

#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QGraphicsItem>
#include <QtWidgets/QWidget>

#include <utility>

namespace dravel {

// The felt's grain: one bitmap shared by every felt.
class FeltGrain {
public:
    static constexpr int kMaxSide = 1600;
    static constexpr quint64 kSeed = 42;

    static FeltGrain& instance();

    const QImage& image() const { return _image; }
    QSize size() const { return _image.size(); }
    bool exists() const { return !_image.isNull(); }
    int generations() const { return _generations; }

    // The grain's pixel size for a felt of `size`: rounded, each side within 1..1600.
    static QSize targetFor(QSizeF size);
    // Makes the bitmap for `size` pixels (premultiplied noise, seed 42, row by row).
    void generate(QSize size);
    // Drops the bitmap (tests start from nothing).
    void reset();

private:
    QImage _image;
    int _generations = 0;
};

// The screen backdrop's grain (main menu): 960 × 540, made once, kept for the whole run.
const QImage& screenGrain();

// The felt colours (centre, edge) of the current setting.
std::pair<QColor, QColor> feltColours();

class Background : public QGraphicsItem {
public:
    static constexpr int kGrainDebounceMs = 220;

    Background();
    ~Background() override; // cancels a pending grain

    // Called at load, on resize and after every settings change.
    void setScreenSize(QSizeF size);
    QSizeF size() const { return _size; }
    const QRadialGradient& gradient() const { return _gradient; }
    bool grainPending() const { return _timer.isActive(); }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    // Draws the felt (gradient, then the stretched grain) into `painter` over `size`.
    void render(QPainter& painter) const;

private:
    void _scheduleGrain();

    QSizeF _size;
    QRadialGradient _gradient;
    morvane::ClockTimer _timer;
    QPixmap _composed;     // the felt at _composedRatio, rebuilt when anything changes
    qreal _composedRatio = 0;
    qint64 _composedGrain = -1;
    bool _dirty = true;
};

// Main menu: grey radial gradient with the screen grain on top.
class GradientNoiseBackground : public QWidget {
    Q_OBJECT
public:
    explicit GradientNoiseBackground(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Game page, behind the table: the chosen felt, its centre 200 px below the top inset.
class FeltBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit FeltBackdrop(QWidget* parent = nullptr);
    void setTopInset(double inset);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _topInset = 0;
};

// Option, lobby and rules screens: a dark green gradient behind `child`.
class FeltBackground : public QWidget {
    Q_OBJECT
public:
    explicit FeltBackground(QWidget* child = nullptr, QWidget* parent = nullptr);
    static QRadialGradient gradientFor(QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dravel
