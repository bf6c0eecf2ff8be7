#pragma once
// Small helpers for writing SVG text by code: numbers with a fixed, short form (so that the
// output is byte-for-byte the same on every run), path data from QPainterPath, and a document
// builder.

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QTransform>

namespace dravel::assetgen {

// A number with at most two decimals and no trailing zeros ("12", "3.5", "-0.25").
QString num(double value);
// "#rrggbb".
QString hex(const QColor& color);
// SVG path data for a path, after an optional transform.
QString pathData(const QPainterPath& path, const QTransform& transform = {});

// An SVG document of a given natural size whose body is appended piece by piece.
class SvgDocument {
  public:
    SvgDocument(double width, double height);
    SvgDocument& defs(const QString& text);
    SvgDocument& add(const QString& text);
    QByteArray bytes() const;

  private:
    double width_;
    double height_;
    QString defs_;
    QString body_;
};

// <path d="..." fill="..."/> with optional extra attributes.
QString pathElement(const QPainterPath& path, const QString& fill, const QString& extra = QString(),
                    const QTransform& transform = {});

} // namespace dravel::assetgen
