/*
 * Turns an SVG asset into a sprite: load reads and parses the file, and _rasterize draws it into a
 * bitmap sized by the current pixel ratio. That ratio is one setting for the whole program, read
 * at each rasterising. Set it before the loads it is meant for, as finished sprites keep their
 * size.
 */
#include "art/card_art.h"

#include "art/asset_resolver.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace dravel {
namespace {

// 0 means no ratio was set and lets pixelRatio ask the application.
double& requestedRatio() {
    static double ratio = 0;
    return ratio;
}

QByteArray readAsset(const QString& file) {
    QFile in(AssetResolver::path(file));
    if (!in.open(QIODevice::ReadOnly))
        throw ArtError(
            QStringLiteral("cannot read %1: %2").arg(file, in.errorString()).toStdString());
    return in.readAll();
}

} // namespace

Sprite CardArt::load(const QString& file, const QSizeF& size) {
    const QByteArray text = readAsset(file);
    // The parsed picture lives only inside this call, whatever happens while rasterising.
    auto picture = std::make_unique<QSvgRenderer>();
    if (!picture->load(text) || !picture->isValid())
        throw ArtError(QStringLiteral("%1 is not a valid SVG drawing").arg(file).toStdString());
    QImage bitmap = _rasterize(*picture, size);
    picture.reset();
    // A null bitmap means an empty drawing, an empty target size or a bitmap that could not be
    // created.
    if (bitmap.isNull())
        throw ArtError(QStringLiteral("cannot rasterise %1").arg(file).toStdString());
    return Sprite{bitmap, QRectF(QPointF(0, 0), QSizeF(bitmap.size()))};
}

QImage CardArt::_rasterize(QSvgRenderer& picture, const QSizeF& size) {
    QSizeF natural = picture.viewBoxF().size();
    if (natural.isEmpty()) natural = QSizeF(picture.defaultSize());
    if (natural.isEmpty() || size.isEmpty()) return {};

    const double ratio = pixelRatio();
    // Rounding up keeps the last partly covered pixel: 84 × 1.2 = 100.8 units at ratio 2 are 201.6
    // pixels, so 202.
    QImage bitmap(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)),
                  QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull()) return {};
    bitmap.fill(Qt::transparent);

    const double fit = std::min(size.width() / natural.width(), size.height() / natural.height());
    QPainter painter(&bitmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    // The drawing goes through these steps in reverse: fitted first, then centred in logical
    // units, then scaled to pixels.
    painter.scale(ratio, ratio);
    painter.translate((size.width() - natural.width() * fit) / 2,
                      (size.height() - natural.height() * fit) / 2);
    painter.scale(fit, fit);
    picture.render(&painter, QRectF(QPointF(0, 0), natural));
    painter.end();
    // Set only after painting, because QPainter would otherwise apply the ratio itself on top of
    // the scale above.
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

double CardArt::pixelRatio() {
    double ratio = requestedRatio();
    if (ratio <= 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr)
        ratio = qGuiApp->devicePixelRatio();
    if (!(ratio > 0)) // zero, negative or not a number
        ratio = 1;
    return std::min(ratio, kMaxPixelRatio);
}

void CardArt::setPixelRatio(double ratio) {
    requestedRatio() = ratio;
}

} // namespace dravel
