#pragma once
// A one-line label that cuts its text with an ellipsis instead of growing its parent.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace morvane {

class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, QWidget* parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _text;
    QColor _color;
    Qt::Alignment _alignment;
};

} // namespace morvane
