#pragma once
// A seat's badge: the round score in a black box, the game total in a grey box beside it, then
// the seat's name (shortened with "…" when the deck gives it a maximum width), and behind it all
// a glow that lights up while it is the seat's turn. Text widths are measured only when a score
// or the name changes.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QGraphicsItem>

#include <optional>

namespace dravel {

class PlayerInfo : public QGraphicsItem {
public:
    static constexpr QRgb kHighlightColour = 0x99FFD54F;
    static constexpr QRgb kRoundBoxColour = 0xDD000000; // black, alpha 221
    static constexpr QRgb kTotalBoxColour = 0xFF9E9E9E;

    explicit PlayerInfo(const QString& name, QGraphicsItem* parent = nullptr);

    QString name() const { return _name; }
    void setName(const QString& name);
    std::optional<double> maxNameWidth() const { return _maxNameWidth; }
    void setMaxNameWidth(std::optional<double> width) { _maxNameWidth = width; }

    void setScore(int total, int round);
    void setHighlight(QColor colour);
    QColor highlight() const { return _highlight; }

    // Places and shortens the name, sets the badge's width and the glow's size.
    void _layoutName();
    // The longest shortened form of `text` (trailing spaces dropped, "…" added) that fits `width`.
    QString _ellipsised(const QString& text, double width) const;
    double _textWidth(const QString& text) const;

    // What is shown, for tests and the layout.
    QString shownName() const { return _shownName; }
    QRectF roundBox() const { return _roundBox; }
    QRectF totalBox() const { return _totalBox; }
    QPointF namePos() const { return _namePos; }
    QRectF glowRect() const { return _glow; }
    double width() const { return _width; }
    double height() const { return _roundBox.height(); }
    QString roundText() const { return _roundText; }
    QString totalText() const { return _totalText; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    double _textHeight() const;

    QFont _font;
    QString _name;
    QString _shownName;
    std::optional<double> _maxNameWidth;
    QString _roundText;
    QString _totalText;
    QRectF _roundBox;
    QRectF _totalBox;
    QPointF _namePos;
    QRectF _glow;
    double _width = 0;
    QColor _highlight = Qt::transparent;
};

// The deck's round title: one line of the regular table text.
class RoundTitleItem : public QGraphicsItem {
public:
    explicit RoundTitleItem(QGraphicsItem* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    double width() const { return _width; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QFont _font;
    QString _text;
    double _width = 0;
    double _height = 0;
};

// What scores in the round: the table's text, smaller, wrapped at word breaks within a width and
// aligned to its right edge.
class RoundReminderItem : public QGraphicsItem {
public:
    static constexpr int kPixelSize = 13;
    explicit RoundReminderItem(QGraphicsItem* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return _text; }
    // Wraps within `width`; a word wider than that stands alone on its line.
    void setMaxWidth(double width);
    QStringList lines() const { return _lines; }
    QSizeF size() const { return _size; }
    double lineHeight() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void _wrap();

    QFont _font;
    QString _text;
    double _maxWidth = 0;
    QStringList _lines;
    QSizeF _size;
};

// A short line of table text on a dark rounded plate: why a card was refused, shown near the
// hand for a moment.
class TableNote : public QGraphicsItem {
public:
    explicit TableNote(QGraphicsItem* parent = nullptr, int pixelSize = 0);
    void setText(const QString& text);
    QString text() const { return _text; }
    QSizeF size() const { return _size; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QFont _font;
    QString _text;
    QSizeF _size;
};

// A gold frame just outside a card: the card that wins the finished trick. A child of the card,
// drawn behind it.
class WinnerFrame : public QGraphicsItem {
public:
    static constexpr QRgb kColour = 0xFFFFD54F;
    explicit WinnerFrame(QGraphicsItem* parent = nullptr);
    void setCardSize(QSizeF size);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QSizeF _card;
};

// What the two boxes of a badge mean: a small round-score box and total box, each with its label.
class BadgeLegend : public QGraphicsItem {
public:
    explicit BadgeLegend(QGraphicsItem* parent = nullptr);
    void setTexts(const QString& round, const QString& total);
    double width() const { return _width; }
    double height() const { return _height; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QFont _font;
    QString _round;
    QString _total;
    double _width = 0;
    double _height = 0;
};

} // namespace dravel
