/*
 * Holds shared drawing helpers and the record of keyboard use. An event filter on the application
 * notes whether the last press came from the keyboard and which widget got the focus by key, so
 * that controls can ask about both. The drawing half works on premultiplied images: drawShadow and
 * drawShadowedText render a shape or text into a padded image, blur it with gaussianBlur and draw
 * it under the real content. paintGlyph draws simple icons from strokes and fills on a scalable
 * grid.
 */
#include "morvane/paint.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvane {

// Four rows of five factors in the form applyColorMatrix expects. Each colour row adds up to 1, so
// greys stay as they are while other colours move towards grey: pure red (255, 0, 0) becomes (145,
// 30, 30).
const float kScrimColorMatrix[20] = {
    0.56715f, 0.39325f, 0.0396f, 0, 0, //
    0.11715f, 0.84325f, 0.0396f, 0, 0, //
    0.11715f, 0.39325f, 0.4896f, 0, 0, //
    0,        0,        0,       1, 0,
};

namespace {
// Remembers which widget last got the focus from the keyboard.
class KeyboardFocusWatch : public QObject {
public:
    // Becomes null by itself when the widget is destroyed, so no dangling pointer is compared.
    QPointer<QWidget> widget;
    bool keyboard = false;   // the last press came from the keyboard

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress: keyboard = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin: keyboard = false; break;
        default: break;
        }
        // The filter also sees events for objects that are not widgets, so the type is checked
        // before the cast.
        if (e->type() == QEvent::FocusIn && watched->isWidgetType()) {
            const auto reason = static_cast<QFocusEvent*>(e)->reason();
            const bool fromKeys = reason == Qt::TabFocusReason ||
                                  reason == Qt::BacktabFocusReason ||
                                  reason == Qt::ShortcutFocusReason;
            // A focus change by mouse or from code clears the record, even if the same widget had
            // the focus by key before.
            widget = fromKeys ? static_cast<QWidget*>(watched) : nullptr;
        }
        // Returning false lets the event continue to its receiver; the filter only watches.
        return false;
    }
};

// Creates the watch on first use and returns null while there is no application object. The
// application owns it, and the QPointer turns null when it is destroyed, so a later application
// gets a new watch.
KeyboardFocusWatch* focusWatch() {
    static QPointer<KeyboardFocusWatch> watch;
    if (!watch && QCoreApplication::instance()) {
        watch = new KeyboardFocusWatch;
        watch->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(watch);
    }
    return watch;
}
} // namespace

// Needs both conditions: the widget has the focus now, and the last recorded focus change was to
// it by key.
bool hasKeyboardFocus(const QWidget* widget) {
    KeyboardFocusWatch* watch = focusWatch();
    return widget && widget->hasFocus() && watch && watch->widget == widget;
}

bool keyboardInUse() {
    KeyboardFocusWatch* watch = focusWatch();
    return watch && watch->keyboard;
}

// The watch knows only events that arrive after its creation. Calling this early keeps the first
// key presses from being missed.
void installKeyboardFocusWatch() { focusWatch(); }

void makeTransparent(QWidget* widget) {
    if (!widget) return;
    widget->setAutoFillBackground(false);
    QPalette pal = widget->palette();
    // Views and text fields fill themselves with Base, plain widgets with Window, so both are
    // cleared.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    widget->setPalette(pal);
}

// Converts a blur radius to the standard deviation gaussianBlur takes: a radius of 20 gives about
// 12.05. Zero or less means no blur.
double blurSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

namespace {
// One box-blur pass of radius r over a line of `n` pixels spaced `stride` apart.
void boxLine(quint32* data, int n, int stride, int r, std::vector<quint32>& tmp) {
    if (r <= 0 || n <= 1) return;
    tmp.resize(static_cast<size_t>(n));
    // The results overwrite data while the window still needs the old pixels, so it reads from
    // this copy.
    for (int i = 0; i < n; ++i) tmp[static_cast<size_t>(i)] = data[static_cast<qsizetype>(i) * stride];
    const int window = 2 * r + 1;
    int sum[4] = {0, 0, 0, 0};
    auto add = [&](quint32 px, int sign) {
        sum[0] += sign * static_cast<int>(px >> 24);
        sum[1] += sign * static_cast<int>((px >> 16) & 0xff);
        sum[2] += sign * static_cast<int>((px >> 8) & 0xff);
        sum[3] += sign * static_cast<int>(px & 0xff);
    };
    auto at = [&](int i) { return tmp[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    for (int i = -r; i <= r; ++i) add(at(i), 1);
    for (int i = 0; i < n; ++i) {
        // All four sums are divided and cut off alike, so a colour channel that did not exceed
        // alpha before doesn't exceed it afterwards, as the premultiplied format requires.
        const quint32 a = static_cast<quint32>(sum[0] / window), rr = static_cast<quint32>(sum[1] / window),
                      g = static_cast<quint32>(sum[2] / window), b = static_cast<quint32>(sum[3] / window);
        data[static_cast<qsizetype>(i) * stride] = (a << 24) | (rr << 16) | (g << 8) | b;
        add(at(i + r + 1), 1);
        add(at(i - r), -1);
    }
}
} // namespace

// Works in place and may replace the caller's image with a converted one. A sigma up to 0.3 leaves
// the image untouched.
void gaussianBlur(QImage& image, double sigma) {
    if (sigma <= 0.3 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of this radius approximate the Gaussian.
    const int r = std::max(1, static_cast<int>(std::lround(std::sqrt(12.0 * sigma * sigma / 3 + 1) / 2)));
    const int w = image.width(), h = image.height();
    // The pointer must be taken after the conversion above, which replaces the pixel buffer.
    auto* bits = reinterpret_cast<quint32*>(image.bits());
    // Counted in pixels, not bytes, because boxLine steps through 32-bit values; a column is a
    // line whose pixels lie one stride apart.
    const int stride = static_cast<int>(image.bytesPerLine() / 4);
    std::vector<quint32> tmp;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) boxLine(bits + static_cast<qsizetype>(y) * stride, w, 1, r, tmp);
        for (int x = 0; x < w; ++x) boxLine(bits + x, h, stride, r, tmp);
    }
}

// Each row of m gives one output channel in the order red, green, blue, alpha: four factors and a
// constant on the 0 to 255 scale.
void applyColorMatrix(QImage& image, const float (&m)[20]) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The factors apply to straight colours, so the alpha is divided out first and
            // multiplied back in afterwards.
            const QRgb px = qUnpremultiply(line[x]);
            const float in[4] = {float(qRed(px)), float(qGreen(px)), float(qBlue(px)), float(qAlpha(px))};
            int out[4];
            for (int row = 0; row < 4; ++row) {
                const float* c = m + row * 5;
                const float v = c[0] * in[0] + c[1] * in[1] + c[2] * in[2] + c[3] * in[3] + c[4];
                // A row may lead outside the range of a byte, so the result is rounded and then
                // limited.
                out[row] = std::clamp(static_cast<int>(std::lround(v)), 0, 255);
            }
            line[x] = qPremultiply(qRgba(out[0], out[1], out[2], out[3]));
        }
    }
}

void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double offsetY,
                double blurRadius) {
    const double sigma = blurSigma(blurRadius);
    // The blur spreads beyond the shape, so the image gets a border of three sigma plus one pixel;
    // without it the shadow would end in a hard edge. A blur radius of 36 gives sigma 21.28 and a
    // pad of 65.
    const int pad = static_cast<int>(std::ceil(sigma * 3)) + 1;
    const QRectF bounds = shape.boundingRect();
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Blurred at half resolution: the result is soft anyway and this is four times cheaper.
    const double scale = std::min(1.0, 0.5 * dpr) ;
    QImage img(static_cast<int>(std::ceil((bounds.width() + 2 * pad) * scale)),
               static_cast<int>(std::ceil((bounds.height() + 2 * pad) * scale)),
               QImage::Format_ARGB32_Premultiplied);
    // An image that could not be created leaves the shadow out and the rest of the drawing goes
    // on.
    if (img.isNull()) return;
    img.fill(Qt::transparent);
    {
        // The braces end this painter before the blur, which needs the pixels to itself.
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        ip.scale(scale, scale);
        // Moves the shape so that its top left corner lies at pad, pad, wherever it was in the
        // caller's coordinates.
        ip.translate(pad - bounds.left(), pad - bounds.top());
        ip.fillPath(shape, color);
    }
    // The image is smaller by scale, so sigma shrinks with it; drawing the image back at full size
    // restores the intended softness.
    gaussianBlur(img, sigma * scale);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(bounds.left() - pad, bounds.top() - pad + offsetY,
                       bounds.width() + 2 * pad, bounds.height() + 2 * pad),
                img);
    p.restore();
}

void drawShadowedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color, const QColor& shadowColor, double dy, double blur,
                      int flags) {
    p.save();
    p.setFont(font);
    // A fully transparent shadow colour skips the image and the blur altogether.
    if (shadowColor.alpha() > 0) {
        const double sigma = blurSigma(blur);
        const int pad = static_cast<int>(std::ceil(sigma * 3)) + 1;
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        // Sized in device pixels and not halved as in drawShadow, with sigma scaled by the same
        // ratio below.
        QImage img(static_cast<int>(std::ceil((rect.width() + 2 * pad) * dpr)),
                   static_cast<int>(std::ceil((rect.height() + 2 * pad) * dpr)),
                   QImage::Format_ARGB32_Premultiplied);
        if (!img.isNull()) {
            img.fill(Qt::transparent);
            {
                QPainter ip(&img);
                ip.scale(dpr, dpr);
                ip.setFont(font);
                ip.setPen(shadowColor);
                // Uses the same rectangle size and flags as the text drawn later, so both wrap and
                // align alike and the shadow falls exactly dy below.
                ip.drawText(QRectF(pad, pad, rect.width(), rect.height()), flags, text);
            }
            gaussianBlur(img, sigma * dpr);
            p.drawImage(QRectF(rect.left() - pad, rect.top() - pad + dy, rect.width() + 2 * pad,
                               rect.height() + 2 * pad),
                        img);
        }
    }
    p.setPen(color);
    p.drawText(rect, flags, text);
    p.restore();
}

// Draws the icon centred in r, scaled to the shorter side, so it keeps its proportions in a
// rectangle that isn't square. The painter's state is saved and restored, which lets each case
// change pen and brush freely.
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(r.width(), r.height());
    const QPointF c = r.center();
    // Maps a 24 by 24 grid to the icon's square, with 12, 12 at the centre. At s = 48 one unit is
    // 2 pixels, so x = 18 lies 12 pixels right of the centre. The pen is two units wide.
    auto pt = [&](double x, double y) { return QPointF(c.x() + (x - 12) * s / 24, c.y() + (y - 12) * s / 24); };
    QPen pen(color, s / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::none:
        break;
    case Glyph::info: {
        p.drawEllipse(c, s * 9 / 24, s * 9 / 24);
        p.drawLine(pt(12, 11), pt(12, 16.5));
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(pt(12, 7.8), s / 16, s / 16);
        break;
    }
    case Glyph::close:
        pen.setWidthF(s / 10);
        // The painter holds its own copy of the pen, so a changed width has to be set again.
        p.setPen(pen);
        p.drawLine(pt(6.5, 6.5), pt(17.5, 17.5));
        p.drawLine(pt(17.5, 6.5), pt(6.5, 17.5));
        break;
    case Glyph::restore: {
        // A circular arrow turning back, with a clock hand inside.
        const QRectF arc(pt(4.5, 4.5), pt(19.5, 19.5));
        // Qt counts angles in sixteenths of a degree, anticlockwise from the right. The arc starts
        // at 150 degrees and runs 300 degrees clockwise, leaving a gap on the left for the
        // arrowhead.
        p.drawArc(arc, 150 * 16, -300 * 16);
        QPainterPath head;
        head.moveTo(pt(2.3, 9.2));
        head.lineTo(pt(5.6, 13.4));
        head.lineTo(pt(8.8, 9.6));
        p.drawPath(head);
        p.drawLine(pt(12, 8.5), pt(12, 12.5));
        p.drawLine(pt(12, 12.5), pt(14.8, 14.2));
        break;
    }
    case Glyph::chevronRight: {
        QPainterPath path;
        path.moveTo(pt(9.5, 6.5));
        path.lineTo(pt(15, 12));
        path.lineTo(pt(9.5, 17.5));
        p.drawPath(path);
        break;
    }
    case Glyph::chevronDown: {
        pen.setWidthF(s / 9);
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(pt(6.5, 9.5));
        path.lineTo(pt(12, 15));
        path.lineTo(pt(17.5, 9.5));
        p.drawPath(path);
        break;
    }
    case Glyph::radioChecked:
        p.drawEllipse(c, s * 9 / 24, s * 9 / 24);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, s * 5 / 24, s * 5 / 24);
        break;
    case Glyph::radioUnchecked:
        p.drawEllipse(c, s * 9 / 24, s * 9 / 24);
        break;
    case Glyph::settings: {
        QPainterPath gear;
        const int teeth = 8;
        // Goes round in 16 steps of 22.5 degrees, with the outer radius on even steps and the
        // inner one on odd steps. Each step adds a flat piece from a0 to a1 that is slightly
        // narrower than the step, so the sides between tooth and gap slope a little.
        for (int i = 0; i < teeth * 2; ++i) {
            const double a = i * M_PI / teeth;
            const double rad = (i % 2 == 0 ? 9.5 : 7.2) * s / 24;
            const double a0 = a - M_PI / teeth / 2.2, a1 = a + M_PI / teeth / 2.2;
            const QPointF p0(c.x() + rad * std::cos(a0), c.y() + rad * std::sin(a0));
            const QPointF p1(c.x() + rad * std::cos(a1), c.y() + rad * std::sin(a1));
            if (i == 0) gear.moveTo(p0); else gear.lineTo(p0);
            gear.lineTo(p1);
        }
        gear.closeSubpath();
        gear.addEllipse(c, s * 3.2 / 24, s * 3.2 / 24);
        // With the odd-even rule the ellipse inside the outline becomes a hole instead of being
        // filled over.
        gear.setFillRule(Qt::OddEvenFill);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(gear);
        break;
    }
    case Glyph::rules: {
        p.drawRoundedRect(QRectF(pt(5.5, 3.5), pt(18.5, 20.5)), s / 16, s / 16);
        p.drawLine(pt(8.5, 8.5), pt(15.5, 8.5));
        p.drawLine(pt(8.5, 12), pt(15.5, 12));
        p.drawLine(pt(8.5, 15.5), pt(13, 15.5));
        break;
    }
    case Glyph::website: {
        p.drawEllipse(c, s * 9 / 24, s * 9 / 24);
        // The narrow ellipse has the height of the circle, so both touch at top and bottom like a
        // meridian on a globe.
        p.drawEllipse(c, s * 4 / 24, s * 9 / 24);
        p.drawLine(pt(3, 12), pt(21, 12));
        break;
    }
    case Glyph::question: {
        QPainterPath hook;
        hook.moveTo(pt(8.2, 8.8));
        hook.cubicTo(pt(8.2, 4.6), pt(15.8, 4.2), pt(15.8, 8.6));
        hook.cubicTo(pt(15.8, 11.4), pt(12, 11.6), pt(12, 14.8));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(pt(12, 18.8), s / 15, s / 15);
        break;
    }
    case Glyph::chart: {
        // Axes and a rising line with a dip.
        QPainterPath axes;
        axes.moveTo(pt(4, 4));
        axes.lineTo(pt(4, 20));
        axes.lineTo(pt(20.5, 20));
        p.drawPath(axes);
        QPainterPath line;
        line.moveTo(pt(7.5, 15.5));
        line.lineTo(pt(11.5, 10.5));
        line.lineTo(pt(14.5, 13.5));
        line.lineTo(pt(19.5, 6.5));
        p.drawPath(line);
        break;
    }
    case Glyph::play: {
        QPainterPath tri;
        tri.moveTo(pt(8.5, 5.5));
        tri.lineTo(pt(18.5, 12));
        tri.lineTo(pt(8.5, 18.5));
        tri.closeSubpath();
        // Filled without an outline, since the round pen would enlarge the triangle.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(tri);
        break;
    }
    }
    p.restore();
}

} // namespace morvane
