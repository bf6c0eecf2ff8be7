/*
 * Paints the felt under the cards and the backdrops of the other screens from radial gradients and
 * seeded noise. Background composes gradient and grain into one pixmap and copies the exposed part
 * of it on each paint, composing again only when it is marked dirty or when the pixel ratio or the
 * grain's generation count has changed. The grain lives in the process-wide FeltGrain, so one felt
 * can replace the bitmap another is showing, and the count is how the other notices. setScreenSize
 * drives it all: it rebuilds the gradient, then creates the grain or schedules a new one.
 */
#include "table/background.h"

#include "engine/game_settings.h"

#include "dravel/random.h"

#include <QtGui/QPainter>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QStyleOptionGraphicsItem>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {

// Noise in premultiplied ARGB, one draw per pixel in row order: white or black at an opacity of
// up to `spread` / 255, transparent at zero.
QImage noise(QSize size, int spread) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Each call starts from the same seed, so a given size and spread yield the same bitmap every
    // time.
    Random random(FeltGrain::kSeed);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int d = random.nextInt(2 * spread) - spread;
            const auto a = static_cast<quint32>(std::abs(d));
            // Premultiplied white has every channel equal to its alpha, while black has only the
            // alpha. With spread 7, a draw of 13 gives d = 6 and 0x06060606; a draw of 3 gives d =
            // -4 and 0x04000000.
            line[x] = d > 0 ? (a << 24) | (a << 16) | (a << 8) | a : a << 24;
        }
    }
    return image;
}

QRadialGradient radial(QPointF centre, double radius, QColor inner, QColor outer) {
    QRadialGradient g(centre, radius);
    g.setColorAt(0, inner);
    g.setColorAt(1, outer);
    // Beyond the radius the outer colour simply continues, so corners outside the circle are still
    // filled.
    g.setSpread(QGradient::PadSpread);
    return g;
}

QRadialGradient feltGradient(QSizeF size, double centreY) {
    const auto [centre, edge] = feltColours();
    // The radius follows the width but never falls below 600: a width of 1700 gives 1000, and at
    // 1020 or less the floor applies.
    return radial(QPointF(size.width() / 2, centreY), std::max(size.width() / 1.7, 600.0), centre,
                  edge);
}

} // namespace

std::pair<QColor, QColor> feltColours() {
    const auto [centre, edge] = GameSettings::instance().feltColors();
    return {QColor::fromRgba(centre), QColor::fromRgba(edge)};
}

// ---- grain -------------------------------------------------------------------------------------

FeltGrain& FeltGrain::instance() {
    static FeltGrain* grain = new FeltGrain; // process-wide, outlives every table
    return *grain;
}

QSize FeltGrain::targetFor(QSizeF size) {
    const auto side = [](double v) {
        // The sides are capped separately, so 2560 × 1440 gives 1600 × 1440, and drawing stretches
        // the bitmap back over the felt. The lower bound of 1 keeps an empty felt from asking for
        // an image without pixels.
        return std::clamp(static_cast<int>(std::lround(v)), 1, kMaxSide);
    };
    return {side(size.width()), side(size.height())};
}

void FeltGrain::generate(QSize size) {
    // c in 0..13, d = c - 7: white or black at opacity up to 6 / 255.
    _image = noise(size, 7);
    // Background::paint compares this count with the one it composed with to see that the bitmap
    // has been replaced.
    ++_generations;
}

void FeltGrain::reset() {
    _image = QImage();
    _generations = 0;
}

const QImage& screenGrain() {
    // c in 0..7, d = c - 4: up to 4 / 255 black or 3 / 255 white.
    static const QImage grain = noise(QSize(960, 540), 4);
    return grain;
}

// ---- Background --------------------------------------------------------------------------------

Background::Background() {
    // Below items at the default z value of 0.
    setZValue(-1);
    // Without this flag the exposedRect used in paint would be the whole bounding rectangle, and
    // every repaint would copy the full felt.
    setFlag(ItemUsesExtendedStyleOption);
}

// The timer's callback captures this item, so it must not fire once the item is gone.
Background::~Background() { _timer.stop(); }

void Background::setScreenSize(QSizeF size) {
    // Has to come before _size changes, because boundingRect() is computed from it and the scene
    // needs the old area first.
    if (size != _size) prepareGeometryChange();
    _size = size;
    // The felt colours are read here and kept in the gradient, so a new colour setting shows only
    // after this method is called again. That is also why the felt is marked dirty when the size
    // is unchanged.
    _gradient = feltGradient(size, 200);
    _dirty = true;
    _scheduleGrain();
    update();
}

void Background::_scheduleGrain() {
    FeltGrain& grain = FeltGrain::instance();
    const QSize target = FeltGrain::targetFor(_size);
    // The shared bitmap already fits, for instance after a resize went back to its former size, so
    // a pending regeneration is dropped.
    if (grain.exists() && target == grain.size()) {
        _timer.stop();
        return;
    }
    // The very first grain is made at once, without the delay, so the felt does not first appear
    // bare.
    if (!grain.exists()) {
        grain.generate(target);
        _dirty = true;
        return;
    }
    _timer.start(kGrainDebounceMs, [this] {
        FeltGrain& g = FeltGrain::instance();
        // The target is worked out again when the timer fires, since the size may have changed,
        // and another felt may already have made a bitmap that fits.
        const QSize now = FeltGrain::targetFor(_size);
        if (now == g.size()) return;
        g.generate(now);
        _dirty = true;
        update();
    });
}

QRectF Background::boundingRect() const { return QRectF(QPointF(0, 0), _size); }

void Background::render(QPainter& p) const {
    const QRectF area(QPointF(0, 0), _size);
    p.fillRect(area, _gradient);
    const FeltGrain& grain = FeltGrain::instance();
    if (grain.exists()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true); // bilinear, nothing finer
        p.drawImage(area, grain.image(), QRectF(QPointF(0, 0), QSizeF(grain.size())));
        p.restore();
    }
}

void Background::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    // A pixmap without pixels could not be painted on.
    if (_size.isEmpty()) return;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const qint64 grainStamp = FeltGrain::instance().generations();
    if (_dirty || ratio != _composedRatio || grainStamp != _composedGrain) {
        // Rounded up so that the last partial pixel is covered: a width of 1001 at ratio 1.25 is
        // 1251.25 and needs 1252 pixels.
        const QSize pixels(static_cast<int>(std::ceil(_size.width() * ratio)),
                           static_cast<int>(std::ceil(_size.height() * ratio)));
        _composed = QPixmap(pixels);
        _composed.setDevicePixelRatio(ratio);
        QPainter p(&_composed);
        render(p);
        p.end();
        _composedRatio = ratio;
        _composedGrain = grainStamp;
        _dirty = false;
    }
    // Copy whole device pixels, one to one. At a fractional ratio (125 %, 150 %) the exposed
    // area's edges fall inside device pixels; a copy cut there is filtered at its edges and
    // leaves thin lines on the felt wherever a card was repainted.
    const QRectF exposed = option->exposedRect.intersected(boundingRect());
    // The exposed area is widened to whole device pixels, and the target is derived back from
    // them. At ratio 1.5, an exposed span from 1 to 4 is 1.5 to 6 in pixels, so pixels 1 to 6 are
    // copied.
    const QRect source = QRectF(exposed.topLeft() * ratio, exposed.size() * ratio)
                             .toAlignedRect()
                             .intersected(_composed.rect());
    const QRectF target(QPointF(source.topLeft()) / ratio, QSizeF(source.size()) / ratio);
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawPixmap(target, _composed, QRectF(source));
    painter->restore();
}

// ---- screen backdrops --------------------------------------------------------------------------

GradientNoiseBackground::GradientNoiseBackground(QWidget* parent) : QWidget(parent) {
    // The paint event covers the whole widget, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void GradientNoiseBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF size = this->size();
    p.fillRect(rect(), radial(QPointF(size.width() / 2, 0.3 * size.height()),
                              std::max(size.width() / 1.7, 600.0), QColor(0xFF5A5A5A),
                              QColor(0xFF2A2A2A)));
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(QRectF(rect()), screenGrain());
}

FeltBackdrop::FeltBackdrop(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks pass through to whatever lies beneath, as the backdrop only shows colour.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FeltBackdrop::setTopInset(double inset) {
    _topInset = inset;
    update();
}

void FeltBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The same 200 as in Background::setScreenSize, moved down by the inset, so both gradients
    // line up when the table begins below that inset.
    p.fillRect(rect(), feltGradient(size(), _topInset + 200));
}

FeltBackground::FeltBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

QRadialGradient FeltBackground::gradientFor(QSizeF size) {
    // This puts the centre 27.5 % down from the top: at a height of 800 it is 400 - 180 = 220.
    const double centreY = size.height() / 2 - 0.45 * size.height() / 2;
    return radial(QPointF(size.width() / 2, centreY),
                  1.25 * std::min(size.width(), size.height()), QColor(0xFF25362E),
                  QColor(0xFF121A16));
}

void FeltBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), gradientFor(size()));
}

} // namespace dravel
