/*
 * Turns numbers, colours and painter paths into SVG text and joins the pieces into one UTF-8
 * document. Path coordinates go through the transform first and then through num(), so rounding
 * applies to the final position. SvgDocument gathers definitions and body in call order, and
 * bytes() wraps them without changing either, so more can be added afterwards.
 */
#include "svg.h"

#include <cmath>

namespace dravel::assetgen {

QString num(double value) {
    double rounded = std::round(value * 100.0) / 100.0;
    // -0.004 rounds to -0.0, which compares equal to 0.0; the assignment replaces it with the
    // positive zero.
    if (rounded == 0.0) rounded = 0.0; // no "-0"
    QString text = QString::number(rounded, 'f', 2);
    // The text has two decimals here, so the stripping stops at the point: "100.00" becomes "100."
    // and then "100", with its whole-number zeros intact.
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

QString pathData(const QPainterPath& path, const QTransform& transform) {
    QString data;
    auto point = [&](double x, double y) {
        const QPointF p = transform.map(QPointF(x, y));
        return num(p.x()) + ',' + num(p.y());
    };
    bool open = false;
    QPointF start;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // A new MoveTo ends the subpath before it, and the last one is closed after the loop,
            // so even an outline left open in the source comes out closed.
            if (open) data += 'Z';
            data += 'M' + point(e.x, e.y);
            start = QPointF(e.x, e.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            data += 'L' + point(e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            data += 'C' + point(e.x, e.y) + ' ' + point(c2.x, c2.y) + ' ' + point(end.x, end.y);
            // A cubic takes three consecutive elements; the two read ahead are skipped here, and
            // the loop's own ++i steps over the first.
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    if (open) data += 'Z';
    return data;
}

SvgDocument::SvgDocument(double width, double height) : width_(width), height_(height) {}

SvgDocument& SvgDocument::defs(const QString& text) {
    defs_ += text;
    return *this;
}

SvgDocument& SvgDocument::add(const QString& text) {
    body_ += text;
    return *this;
}

QByteArray SvgDocument::bytes() const {
    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                 "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                 "width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">\n")
                      .arg(num(width_), num(height_));
    if (!defs_.isEmpty()) out += QStringLiteral("<defs>\n") + defs_ + QStringLiteral("</defs>\n");
    out += body_;
    out += QStringLiteral("</svg>\n");
    return out.toUtf8();
}

QString pathElement(const QPainterPath& path, const QString& fill, const QString& extra,
                    const QTransform& transform) {
    QString element = QStringLiteral("<path d=\"%1\"").arg(pathData(path, transform));
    if (!fill.isEmpty()) element += QStringLiteral(" fill=\"%1\"").arg(fill);
    if (!extra.isEmpty()) element += ' ' + extra;
    return element + QStringLiteral("/>\n");
}

} // namespace dravel::assetgen
