// The card back stands out on every felt: the face-down hands must read at a glance whatever
// felt the player picked (a red back vanished on the crimson felt).

#include "art/asset_resolver.h"
#include "engine/game_settings.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <gtest/gtest.h>

#include <cmath>

namespace dravel {
namespace {

struct Lab {
    double l, a, b;
};

Lab toLab(const QColor& c) {
    auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double distance(const QColor& p, const QColor& q) {
    const Lab a = toLab(p), b = toLab(q);
    return std::hypot(a.l - b.l, a.a - b.a, a.b - b.b);
}

TEST(CardBack, StandsOutOnEveryFelt) {
    QSvgRenderer svg(AssetResolver::path(QStringLiteral("back.svg")));
    ASSERT_TRUE(svg.isValid());
    QImage image(180, 270, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
    painter.end();
    // The patterned field inside the white rim: what a face-down card looks like from afar.
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 16; y < 254; ++y)
        for (int x = 16; x < 164; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF(), g += c.greenF(), b += c.blueF(), ++n;
        }
    const QColor back = QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
    for (TableFelt felt : {TableFelt::green, TableFelt::blue, TableFelt::crimson, TableFelt::charcoal}) {
        const auto [centre, edge] = GameSettings::feltColorsOf(felt);
        for (quint32 feltColour : {centre, edge})
            EXPECT_GT(distance(back, QColor::fromRgba(feltColour)), 40.0)
                << "felt " << static_cast<int>(felt) << " " << QColor::fromRgba(feltColour).name().toStdString()
                << " against the back " << back.name().toStdString();
    }
}

} // namespace
} // namespace dravel
