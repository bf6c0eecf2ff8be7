/*
 * Draws the small text and frame items of the card table and measures their text ahead of
 * painting. Setters compare or store new values, announce the geometry change, recompute the sizes
 * and then ask for a repaint; boundingRect and paint only read those stored results. Apart from
 * the frame around a card, the items are cached as pixmaps, so a change that skips update() would
 * leave the old picture on screen. Text goes through one shared helper, which gives it the same
 * colour and shadow everywhere.
 */
#include "table/player_info.h"

#include "art/card_art_utils.h"
#include "texts/texts.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {
const QString kEllipsis = QStringLiteral("\u2026");
const QColor kTextShadow = QColor::fromRgba(0x66000000);

// White table text with a faint shadow one pixel down, so it stays legible on any felt.
void drawTableText(QPainter& p, QPointF topLeft, const QString& text, const QFont& font,
                   double ascent) {
    // QPainter places text by its baseline, so the ascent is added to turn the caller's top-left
    // corner into one. The shadow goes first, so that the main text lies over it.
    p.setFont(font);
    p.setPen(kTextShadow);
    p.drawText(topLeft + QPointF(0, ascent + 1), text);
    p.setPen(regularTextPaint().color);
    p.drawText(topLeft + QPointF(0, ascent), text);
}
} // namespace

PlayerInfo::PlayerInfo(const QString& name, QGraphicsItem* parent)
    : QGraphicsItem(parent), _font(regularTextPaint().font()), _name(name) {
    setCacheMode(DeviceCoordinateCache);
    setScore(0, 0);
}

void PlayerInfo::setName(const QString& name) {
    _name = name;
    _layoutName();
}

double PlayerInfo::_textWidth(const QString& text) const {
    return QFontMetricsF(_font).horizontalAdvance(text);
}

double PlayerInfo::_textHeight() const { return QFontMetricsF(_font).height(); }

// The boxes must be set before _layoutName runs, because the name's position, the badge's width
// and the glow are all derived from them.
void PlayerInfo::setScore(int total, int round) {
    prepareGeometryChange();
    // The extra 4 is two pixels of padding on each side, matching the (2, 2) text offset in paint.
    // A number 14 wide gets a box 18 wide.
    const double h = _textHeight() + 4;
    _roundText = QString::number(round);
    _roundBox = QRectF(0, 0, _textWidth(_roundText) + 4, h);
    _totalText = QString::number(total);
    _totalBox = QRectF(_roundBox.right(), 0, _textWidth(_totalText) + 4, h);
    _layoutName();
}

// Needs valid boxes and texts from setScore. It is also the only place that reads _maxNameWidth,
// and setMaxNameWidth merely stores its value, so a new limit shows after the next setName or
// setScore.
void PlayerInfo::_layoutName() {
    prepareGeometryChange();
    const double x = _roundBox.width() + _totalBox.width() + 4;
    // The limit counts from the badge's left edge and so includes the boxes. With a limit of 120
    // and boxes 20 and 30 wide, x is 54 and the name gets 66. A limit of 0 is still a limit and
    // hides the name; only an unset one shows it in full.
    _shownName = _maxNameWidth ? _ellipsised(_name, *_maxNameWidth - x) : _name;
    _namePos = QPointF(x, 2);
    _width = x + _textWidth(_shownName);
    _glow = QRectF(-6, -3, _width + 12, height() + 6);
    update();
    // The tooltip takes the full name, so a shortened or hidden one can still be read.
    setToolTip(S::current().badgeTooltip(_name, _roundText, _totalText));
}

// Tries ever shorter prefixes and returns the first that fits, which is therefore the longest. The
// result is empty when no room is left or not even one character with the ellipsis fits.
QString PlayerInfo::_ellipsised(const QString& text, double width) const {
    if (width <= 0) return QString();
    if (_textWidth(text) <= width) return text;
    for (qsizetype n = text.size() - 1; n >= 1; --n) {
        QString candidate = text.left(n);
        while (candidate.endsWith(QLatin1Char(' '))) candidate.chop(1);
        // Added after the spaces are dropped, so "Ann Lee" cut to four characters becomes "Ann…"
        // and not "Ann …".
        candidate += kEllipsis;
        if (_textWidth(candidate) <= width) return candidate;
    }
    return QString();
}

// No geometry change is announced, because boundingRect includes the glow whether or not it is
// lit.
void PlayerInfo::setHighlight(QColor colour) {
    if (colour == _highlight) return;
    _highlight = colour;
    update();
}

// The glow's rectangle already encloses both boxes and the name, so a small margin around it
// covers everything paint draws.
QRectF PlayerInfo::boundingRect() const { return _glow.adjusted(-1, -1, 1, 2); }

void PlayerInfo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painted first so that it stays behind the boxes and text; a fully transparent colour means
    // no highlight.
    if (_highlight.alpha() > 0) p.fillRect(_glow, _highlight);
    p.fillRect(_roundBox, QColor::fromRgba(kRoundBoxColour));
    p.fillRect(_totalBox, QColor::fromRgba(kTotalBoxColour));
    const double ascent = QFontMetricsF(_font).ascent();
    drawTableText(p, _roundBox.topLeft() + QPointF(2, 2), _roundText, _font, ascent);
    drawTableText(p, _totalBox.topLeft() + QPointF(2, 2), _totalText, _font, ascent);
    if (!_shownName.isEmpty()) drawTableText(p, _namePos, _shownName, _font, ascent);
}

// ---- RoundTitleItem ----------------------------------------------------------------------------

RoundTitleItem::RoundTitleItem(QGraphicsItem* parent)
    : QGraphicsItem(parent), _font(regularTextPaint().font()) {
    setCacheMode(DeviceCoordinateCache);
    _height = QFontMetricsF(_font).height();
}

void RoundTitleItem::setText(const QString& text) {
    if (text == _text) return;
    // Must come before _width changes, since the scene still has to know the old bounds to clear
    // them.
    prepareGeometryChange();
    _text = text;
    _width = QFontMetricsF(_font).horizontalAdvance(text);
    update();
}

// The rectangle ends two pixels below the text height, which leaves room for the shadow.
QRectF RoundTitleItem::boundingRect() const { return QRectF(-1, -1, _width + 2, _height + 3); }

void RoundTitleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::TextAntialiasing);
    drawTableText(*painter, QPointF(0, 0), _text, _font, QFontMetricsF(_font).ascent());
}

// ---- RoundReminderItem -------------------------------------------------------------------------

RoundReminderItem::RoundReminderItem(QGraphicsItem* parent)
    : QGraphicsItem(parent), _font(regularTextPaint().font()) {
    _font.setPixelSize(kPixelSize);
    setCacheMode(DeviceCoordinateCache);
}

double RoundReminderItem::lineHeight() const { return QFontMetricsF(_font).height(); }

void RoundReminderItem::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    _wrap();
}

// The width starts at 0, so until one is set every word stands on its own line.
void RoundReminderItem::setMaxWidth(double width) {
    if (width == _maxWidth) return;
    _maxWidth = width;
    _wrap();
}

// Greedy wrapping: a word joins the current line unless that would exceed the limit. With a limit
// of 100, a space of 4 and words 60, 50 and 30 wide, the second would reach 114 and starts a new
// line, where the third fits at 84. Repeated spaces count as one, and empty text gives no lines
// and zero size.
void RoundReminderItem::_wrap() {
    prepareGeometryChange();
    const QFontMetricsF m(_font);
    _lines.clear();
    QString line;
    for (const QString& word : _text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The check for an empty line lets an overlong word through without first storing a blank
        // line.
        if (!line.isEmpty() && m.horizontalAdvance(longer) > _maxWidth) {
            _lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.isEmpty()) _lines << line;
    double width = 0;
    for (const QString& l : _lines) width = std::max(width, m.horizontalAdvance(l));
    // The width is that of the widest line, not the limit, so it can be smaller, or larger when a
    // single word exceeds the limit.
    _size = QSizeF(std::ceil(width), static_cast<double>(_lines.size()) * m.height());
    update();
}

QRectF RoundReminderItem::boundingRect() const { return QRectF(QPointF(-1, -1), _size + QSizeF(2, 3)); }

void RoundReminderItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF m(_font);
    for (qsizetype i = 0; i < _lines.size(); ++i) {
        // Lines end at the right edge of the measured block, so the widest one starts at about 0.
        const double x = _size.width() - m.horizontalAdvance(_lines[i]);
        drawTableText(*painter, QPointF(x, static_cast<double>(i) * m.height()), _lines[i], _font, m.ascent());
    }
}

// ---- TableNote ---------------------------------------------------------------------------------

namespace {
constexpr double kNotePadX = 12;
constexpr double kNotePadY = 6;
constexpr QRgb kNotePlate = 0xE0202020;
constexpr double kSwatch = 10;
} // namespace

TableNote::TableNote(QGraphicsItem* parent, int pixelSize)
    : QGraphicsItem(parent), _font(regularTextPaint().font()) {
    // Zero or a negative size keeps the regular text size.
    if (pixelSize > 0) _font.setPixelSize(pixelSize);
    setCacheMode(DeviceCoordinateCache);
}

void TableNote::setText(const QString& text) {
    if (text == _text) return;
    prepareGeometryChange();
    _text = text;
    const QFontMetricsF m(_font);
    _size = QSizeF(m.horizontalAdvance(text) + 2 * kNotePadX, m.height() + 2 * kNotePadY);
    update();
}

QRectF TableNote::boundingRect() const { return QRectF(QPointF(-1, -1), _size + QSizeF(2, 2)); }

void TableNote::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kNotePlate));
    // Half the height as radius makes the ends full half circles: text 100 by 16 gives a plate 124
    // by 28 with radius 14.
    const double r = _size.height() / 2;
    p.drawRoundedRect(QRectF(QPointF(0, 0), _size), r, r);
    drawTableText(p, QPointF(kNotePadX, kNotePadY), _text, _font, QFontMetricsF(_font).ascent());
}

// ---- WinnerFrame -------------------------------------------------------------------------------

namespace {
constexpr double kFrameWidth = 4;
} // namespace

WinnerFrame::WinnerFrame(QGraphicsItem* parent) : QGraphicsItem(parent) {
    // The frame is painted as a filled rectangle, so it has to lie behind the card for just its
    // rim to show.
    setFlag(ItemStacksBehindParent);
}

void WinnerFrame::setCardSize(QSizeF size) {
    if (size == _card) return;
    // This also schedules the repaint, and the item has no cache to refresh, so no update()
    // follows.
    prepareGeometryChange();
    _card = size;
}

QRectF WinnerFrame::boundingRect() const {
    // The frame reaches 4 pixels beyond the card; the other 2 are slack for its smoothed edge.
    const double m = kFrameWidth + 2;
    return QRectF(-m, -m, _card.width() + 2 * m, _card.height() + 2 * m);
}

void WinnerFrame::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kColour));
    const double r = 0.1 * _card.width();
    p.drawRoundedRect(QRectF(-kFrameWidth, -kFrameWidth, _card.width() + 2 * kFrameWidth,
                             _card.height() + 2 * kFrameWidth),
                      r, r);
}

// ---- BadgeLegend -------------------------------------------------------------------------------

BadgeLegend::BadgeLegend(QGraphicsItem* parent) : QGraphicsItem(parent), _font(regularTextPaint().font()) {
    _font.setPixelSize(12);
    setCacheMode(DeviceCoordinateCache);
}

void BadgeLegend::setTexts(const QString& round, const QString& total) {
    if (round == _round && total == _total) return;
    prepareGeometryChange();
    _round = round;
    _total = total;
    const QFontMetricsF m(_font);
    // Must add up the same steps that paint takes. Labels 40 and 30 wide give 28 + 40 + 12 + 30 =
    // 110; in paint they start at 14 and 80, and the second ends at 110.
    _width = 2 * (kSwatch + 4) + m.horizontalAdvance(round) + 12 + m.horizontalAdvance(total);
    _height = m.height();
    update();
}

QRectF BadgeLegend::boundingRect() const { return QRectF(-1, -1, _width + 2, _height + 2); }

void BadgeLegend::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPainter& p = *painter;
    const QFontMetricsF m(_font);
    const double swatchY = (_height - kSwatch) / 2;
    double x = 0;
    p.fillRect(QRectF(x, swatchY, kSwatch, kSwatch), QColor::fromRgba(PlayerInfo::kRoundBoxColour));
    // The faint light outline keeps the near-black swatch visible on a dark background; the grey
    // one goes without.
    p.setPen(QColor(255, 255, 255, 90));
    p.drawRect(QRectF(x, swatchY, kSwatch, kSwatch));
    x += kSwatch + 4;
    drawTableText(p, QPointF(x, 0), _round, _font, m.ascent());
    x += m.horizontalAdvance(_round) + 12;
    p.fillRect(QRectF(x, swatchY, kSwatch, kSwatch), QColor::fromRgba(PlayerInfo::kTotalBoxColour));
    x += kSwatch + 4;
    drawTableText(p, QPointF(x, 0), _total, _font, m.ascent());
}

} // namespace dravel
