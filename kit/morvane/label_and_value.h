#pragma once
// Two boxes, a label and a value, on one line when they fit and one above the other when they do
// not: settings rows and section headers work from a narrow window to a wide one without cutting
// either part.
//
// `measureLabelAndValue` is the whole rule as a pure function of the children's sizes;
// `LabelAndValueLayout` is the QLayout that applies it (with height-for-width), and
// `LabelAndValue` a widget that owns such a layout.

#include <QtCore/QSizeF>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <limits>

namespace morvane {

enum class CrossAxisAlignment { start, end, center };
// Horizontal placement of the value when stacked; anything but start and center counts as end.
enum class ValueAlignment { start, center, end };

struct LabelAndValueParams {
    double spacing = 12;
    double runSpacing = 6;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::start;
    ValueAlignment alignment = ValueAlignment::end;
    Qt::LayoutDirection textDirection = Qt::LeftToRight;
};

struct LabelAndValueGeometry {
    QSizeF size;
    QPointF labelOffset;
    QPointF valueOffset;
    bool sideBySide = true;
};

inline constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// `label`, `value`: the children's sizes measured with loose constraints (width 0..maxWidth).
// The result's size is clamped into [minSize, (maxWidth, maxHeight)].
LabelAndValueGeometry measureLabelAndValue(QSizeF label, QSizeF value, double maxWidth,
                                           const LabelAndValueParams& params,
                                           QSizeF minSize = {0, 0},
                                           double maxHeight = kUnbounded);

class LabelAndValueLayout : public QLayout {
    Q_OBJECT
public:
    explicit LabelAndValueLayout(QWidget* parent = nullptr);
    ~LabelAndValueLayout() override;

    // The first item added is the label, the second the value; more are refused.
    void setWidgets(QWidget* label, QWidget* value);

    const LabelAndValueParams& params() const { return _params; }
    void setSpacing(double spacing);
    void setRunSpacing(double runSpacing);
    void setCrossAxisAlignment(CrossAxisAlignment alignment);
    void setValueAlignment(ValueAlignment alignment);
    // Unset: the parent widget's layout direction.
    void setTextDirection(Qt::LayoutDirection direction);
    void unsetTextDirection();

    // Geometry for a width (contents margins excluded).
    LabelAndValueGeometry geometryFor(double width) const;
    bool sideBySide() const { return _lastSideBySide; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    QSize maximumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override { return heightForWidth(width); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    void setGeometry(const QRect& rect) override;

private:
    QSizeF measureItem(const QLayoutItem* item, double maxWidth) const;
    LabelAndValueParams effectiveParams() const;

    QLayoutItem* _items[2] = {nullptr, nullptr};
    LabelAndValueParams _params;
    bool _directionSet = false;
    bool _lastSideBySide = true;
};

// A word-wrapped plain-text label whose preferred width is its text on one line (QLabel's own
// hint wraps early to look balanced), so LabelAndValue keeps it on one line while it fits.
class TextLabel : public QLabel {
    Q_OBJECT
public:
    TextLabel(const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, QWidget* parent = nullptr);
    QSize sizeHint() const override;
};

class LabelAndValue : public QWidget {
    Q_OBJECT
public:
    LabelAndValue(QWidget* label, QWidget* value, QWidget* parent = nullptr);
    LabelAndValueLayout* labelAndValueLayout() const { return _layout; }

private:
    LabelAndValueLayout* _layout;
};

} // namespace morvane
