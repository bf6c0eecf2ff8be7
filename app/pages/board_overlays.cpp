/*
 * Draws the panels that cover the board between rounds, before a round and at the end of a game.
 * The two modal ones share a base that dims what lies beneath, centres a panel and animates it in
 * from a picture, then swaps in the live widgets; a subclass fills its panel first and hands it
 * over last. The final view is built only once its width is known, and again when the width
 * crosses the wide limit. One clock drives its staged reveal, and because each step is worked out
 * from the clock's value, a rebuilt view carries on where the old one was.
 */
#include "pages/board_overlays.h"

#include "texts/texts.h"
#include "engine/game_settings.h"
#include "morvane/buttons.h"
#include "morvane/hinted_scroll_view.h"
#include "morvane/paint.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "pages/round_score_table.h"
#include "pages/ui/widgets.h"

#include <QtCore/QtMath>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {

constexpr int kRounds = 14;
const QColor kGold{0xFFFFC940};
const QColor kPanelFill{0xFF1E2A24};
const QColor kPanelBorder{0xFF2E4038};

// For button handlers that must return a future but have nothing to wait for.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// The dark green card of the overlays: radius 20, 1.5 border.
class OverlayPanel : public QWidget {
public:
    OverlayPanel() { setAttribute(Qt::WA_StyledBackground, false); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kPanelBorder, 1.5));
        p.setBrush(kPanelFill);
        // The inset is half the pen's 1.5 width, so the whole border falls inside the widget
        // instead of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 20, 20);
    }
};

// A one-line label that cuts its text with an ellipsis.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
        : _text(text), _color(color), _alignment(alignment) {
        // The font is kept on the widget, so the size hints and the painting measure with the same
        // one. The accessible name holds the full text even when the painted one is cut.
        setFont(font);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return {m.horizontalAdvance(_text) + 2, m.height() + 4};
    }
    // The small minimum width lets a layout squeeze the label below its text's width; the text is
    // then cut rather than the row widened.
    QSize minimumSizeHint() const override { return {24, QFontMetrics(font()).height() + 4}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(_color);
        // Cut to the current width at each paint, so a resize needs no stored short text.
        p.drawText(rect(), static_cast<int>(_alignment),
                   QFontMetrics(font()).elidedText(_text, Qt::ElideRight, width()));
    }

private:
    QString _text;
    QColor _color;
    Qt::Alignment _alignment;
};

// The tutorial's medallion: a gold-rimmed dark disc with an open book.
class Medallion : public QWidget {
public:
    Medallion() { setFixedSize(72, 72); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(kGold, 2));
        p.setBrush(QColor(0xFF15201B));
        p.drawEllipse(disc);
        // An open book: two pages meeting at the spine.
        const QPointF c = disc.center();
        QPen pen(kGold, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(QColor(255, 201, 64, 40));
        // One page outline serves both sides: `side` mirrors the x offsets around the spine, -1
        // for the left page and 1 for the right.
        for (int side : {-1, 1}) {
            QPainterPath page;
            page.moveTo(c.x(), c.y() - 9);
            page.cubicTo(c.x() + side * 6, c.y() - 13, c.x() + side * 13, c.y() - 13, c.x() + side * 17, c.y() - 11);
            page.lineTo(c.x() + side * 17, c.y() + 11);
            page.cubicTo(c.x() + side * 13, c.y() + 9, c.x() + side * 6, c.y() + 9, c.x(), c.y() + 13);
            page.closeSubpath();
            p.drawPath(page);
        }
        p.drawLine(QPointF(c.x(), c.y() - 9), QPointF(c.x(), c.y() + 13));
        p.setPen(QPen(QColor(255, 201, 64, 150), 1.4, Qt::SolidLine, Qt::RoundCap));
        for (int side : {-1, 1})
            for (int line = 0; line < 3; ++line) {
                // Three text lines per page at -5, 0 and 5 from the centre, each rising 1.5
                // towards the outer edge to follow the page's curve.
                const double y = c.y() - 5 + line * 5;
                p.drawLine(QPointF(c.x() + side * 4, y), QPointF(c.x() + side * 13, y - 1.5));
            }
    }
};

// The game-over trophy: a 96 px dark disc, 2 px gold rim, a gold glow and a cup; scaled by the
// reveal.
class Trophy : public QWidget {
public:
    // The glow's radius of 74 just fits in 150 at scale 1. When the reveal overshoots to 1.2 only
    // the faint rim of the glow is cut: the disc then reaches 48 × 1.2 = 57.6 from the centre,
    // still well inside 75.
    Trophy() { setFixedSize(150, 150); }
    void setScale(double scale) {
        _scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (_scale <= 0.001) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        // With the origin at the centre, the scale grows the trophy from its middle and the shapes
        // below can use coordinates relative to it.
        p.translate(c);
        p.scale(_scale, _scale);
        // The first stop's colour also fills everything inside 0.55 × 74 ≈ 41, but the disc covers
        // that part, so only the fading ring outside radius 48 is seen.
        QRadialGradient glow(QPointF(0, 0), 74);
        glow.setColorAt(0.55, QColor(255, 201, 64, 90));
        glow.setColorAt(1.0, QColor(255, 201, 64, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(QPointF(0, 0), 74, 74);
        p.setPen(QPen(kGold, 2));
        p.setBrush(QColor(0xFF15201B));
        p.drawEllipse(QPointF(0, 0), 47, 47);
        // The cup.
        QLinearGradient gold(QPointF(0, -24), QPointF(0, 26));
        gold.setColorAt(0, QColor(0xFFFFE08A));
        gold.setColorAt(0.5, kGold);
        gold.setColorAt(1, QColor(0xFFF9A825));
        p.setPen(QPen(kGold, 4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock: 180
        // degrees from 90 gives the left half for this handle, and from -90 the right half for the
        // other.
        p.drawArc(QRectF(-27, -20, 16, 18), 90 * 16, 180 * 16);
        p.drawArc(QRectF(11, -20, 16, 18), -90 * 16, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(gold);
        QPainterPath bowl;
        bowl.moveTo(-19, -22);
        bowl.lineTo(19, -22);
        bowl.cubicTo(19, 0, 10, 8, 0, 8);
        bowl.cubicTo(-10, 8, -19, 0, -19, -22);
        p.drawPath(bowl);
        // Each part starts 1 px above the end of the one before (bowl to 8, stem 7 to 16, foot 15
        // to 21, base from 20), so no seam shows between them when scaled.
        p.drawRect(QRectF(-3.5, 7, 7, 9));
        p.drawRoundedRect(QRectF(-13, 15, 26, 6), 2, 2);
        p.drawRoundedRect(QRectF(-16, 20, 32, 5), 2, 2);
        p.setBrush(QColor(255, 255, 255, 90));
        p.drawRoundedRect(QRectF(-13, -19, 5, 16), 2.5, 2.5);
    }

private:
    double _scale = 0;
};

// The place disc of a standing: the place colour at 18 % with a 1.5 rim of the full colour.
class PlaceDisc : public QWidget {
public:
    // `place` counts from 0; the number painted is one higher. Places past the third share the
    // default colour.
    PlaceDisc(int place, const QFont& font) : _place(place) {
        setFixedSize(26, 26);
        setFont(font);
    }
    static QColor colourFor(int place) {
        switch (place) {
        case 0: return QColor(0xFFFFCA3A);
        case 1: return QColor(0xFFC9CDD3);
        case 2: return QColor(0xFFCE8E5B);
        default: return QColor(0xFF6D7A72);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = colourFor(_place);
        QColor fill = colour;
        fill.setAlphaF(0.18f);
        p.setPen(QPen(colour, 1.5));
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        p.setPen(colour);
        p.drawText(rect(), Qt::AlignCenter, QString::number(_place + 1));
    }

private:
    int _place;
};

// A small gold progress spinner (online: waiting for the other players).
class Spinner : public QWidget {
public:
    Spinner() {
        setFixedSize(28, 28);
        _turn.onTick([this] { update(); });
        _turn.repeatReverse(900);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kGold, 3, Qt::SolidLine, Qt::RoundCap));
        // The arc's start follows the clock: a value of 0.5 gives 2880 sixteenths, or 180 degrees.
        // The arc spans 260 degrees, which leaves a gap of 100 that makes the turning visible.
        const int start = static_cast<int>(_turn.value() * 360 * 16);
        p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), start, 260 * 16);
    }

private:
    morvane::ClockAnimation _turn;
};

// Shows its child moved down by (1 − progress) × 16 and faded to `progress`.
class Reveal : public QWidget {
public:
    // Takes the child over as its own and copies its size policy, so a layout treats the wrapper
    // like the child itself. It starts fully transparent until the first progress is set.
    explicit Reveal(QWidget* child) : _child(child) {
        child->setParent(this);
        setSizePolicy(child->sizePolicy());
        setProgress(0);
    }
    void setProgress(double progress) {
        _progress = std::clamp(progress, 0.0, 1.0);
        if (_progress >= 1.0) {
            // Removing the effect at the end lets the child paint directly again instead of
            // through an offscreen picture. Qt deletes the old effect here, so a later progress
            // below 1 has to create a new one.
            setGraphicsEffect(nullptr);
        } else {
            // The effect is reused from tick to tick; a new one is made only when none is
            // installed.
            auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(effect);
            }
            effect->setOpacity(_progress);
        }
        _place();
    }
    // The size questions go to the child unchanged. The 16 px shift is not part of them, so the
    // layout around stays still during the reveal and the child's lower edge is clipped until it
    // arrives.
    QSize sizeHint() const override { return _child->sizeHint(); }
    QSize minimumSizeHint() const override { return _child->minimumSizeHint(); }
    bool hasHeightForWidth() const override { return _child->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return _child->heightForWidth(w); }

protected:
    void resizeEvent(QResizeEvent*) override { _place(); }

private:
    void _place() {
        // At progress 0.25 the child sits 12 px down; at 1 it fills the wrapper exactly.
        _child->setGeometry(0, static_cast<int>(std::lround((1.0 - _progress) * 16)), width(), height());
    }
    QWidget* _child;
    double _progress = 0;
};

// A column that is at most `maxWidth` wide, centred.
QWidget* capped(QWidget* child, int maxWidth) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    child->setMaximumWidth(maxWidth);
    // The stretch of 100 against 1 on each side gives the child nearly all the width until it
    // reaches its maximum; beyond that the two equal stretches share the rest and centre it.
    row->addWidget(child, 100);
    row->addStretch(1);
    return box;
}

} // namespace

// ---- ModalScrim --------------------------------------------------------------------------------

ModalScrim::ModalScrim(double scrimOpacity, double startScale, qint64 durationMs, int maxPanelWidth,
                       QWidget* parent)
    : QWidget(parent), _opacity(scrimOpacity), _startScale(startScale), _durationMs(durationMs),
      _maxWidth(maxPanelWidth) {
    // Together with the accepting handlers below, this keeps clicks and wheel turns from reaching
    // the parent under the scrim.
    setAttribute(Qt::WA_NoMousePropagation);
    _entrance.onTick([this] { update(); });
    // When the entrance ends, the picture gives way to the real panel, which can take input only
    // from then on because it was hidden until now.
    _entrance.onFinished([this] {
        _snapshot = QPixmap();
        if (_panel) _panel->show();
        update();
    });
}

// Subclasses call this last in their constructors: it asks for the panel's height at once, so the
// contents and whatever an override of preferredHeight reads must already exist.
void ModalScrim::setPanel(QWidget* panel) {
    _panel = panel;
    panel->setParent(this);
    _layout();
    if (_durationMs > 0) {
        // The panel has not been shown yet, so its layout is run by hand; otherwise the picture
        // could catch children that are not yet placed.
        if (QLayout* l = panel->layout()) l->activate();
        // Grabbed after the geometry is set, since a grab paints the widget at its current size,
        // and before it is hidden. Scaling and fading one picture avoids laying out live widgets
        // on each tick.
        _snapshot = panel->grab();
        panel->hide();
        _entrance.setValue(0);
        _entrance.animateTo(1, _durationMs);
    } else {
        // Without a duration there is no picture: the scrim is at full strength and the panel is
        // live straight away.
        _entrance.setValue(1);
        panel->show();
    }
}

QRect ModalScrim::panelGeometry() const {
    if (!_panel) return {};
    // Keeps at least 16 px free on each side. With a maximum of 460, a 700 px wide overlay gives a
    // panel of 460 at x = 120, and one of 400 gives 368 at x = 16. The outer max stops a very
    // small overlay from giving a negative size.
    const int w = std::max(0, std::min(_maxWidth, width() - 32));
    const int wanted = preferredHeight(w);
    const int h = std::max(0, std::min(wanted, height() - 32));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

// Needs a panel, which panelGeometry has checked. Text that wraps makes the height depend on the
// width, hence the first branch. The result is a wish: panelGeometry cuts it to the room there is.
int ModalScrim::preferredHeight(int width) const {
    return _panel->hasHeightForWidth() ? _panel->heightForWidth(width) : _panel->sizeHint().height();
}

void ModalScrim::_layout() {
    // Also runs while the panel is hidden, so it is in place when the entrance ends.
    if (_panel) _panel->setGeometry(panelGeometry());
}

void ModalScrim::resizeEvent(QResizeEvent*) { _layout(); }

void ModalScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double t = morvane::curves::easeOutCubic.transform(_entrance.value());
    // The dimming grows with the eased clock: an opacity of 0.62 ends at an alpha of 158.
    p.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(std::lround(255 * _opacity * t))));
    if (!_panel) return;
    const QRectF box = panelGeometry();
    // From the start scale up to 1: with 0.94, halfway through the eased progress gives 0.97.
    const double scale = _startScale + (1.0 - _startScale) * t;
    p.save();
    // Moving the centre to the origin and back makes the panel grow around its own middle rather
    // than the window's corner.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-box.center());
    p.setOpacity(t);
    QPainterPath shape;
    shape.addRoundedRect(box, 20, 20);
    // Painted after the entrance too: the live panel is a child drawn on top of this widget, and
    // its shadow comes from here.
    morvane::drawShadow(p, shape, QColor(0, 0, 0, 150), 16, 36);
    // Null once the entrance has ended or when there was none; the panel widget then paints
    // itself.
    if (!_snapshot.isNull()) p.drawPixmap(box.topLeft(), _snapshot);
    p.restore();
}

void ModalScrim::mousePressEvent(QMouseEvent* e) { e->accept(); }
void ModalScrim::mouseReleaseEvent(QMouseEvent* e) { e->accept(); }
void ModalScrim::wheelEvent(QWheelEvent* e) { e->accept(); }

// ---- RoundStatsOverlay -------------------------------------------------------------------------

RoundStatsOverlay::RoundStatsOverlay(const GameSummary& summary, std::function<void()> onContinue,
                                     QWidget* parent)
    : ModalScrim(0.62, 0.94, 260, 460, parent), _summary(summary), _onContinue(std::move(onContinue)) {
    setObjectName(QStringLiteral("round_stats"));
    _build();
}

QString RoundStatsOverlay::progressText() const {
    // Counts the rounds in the summary, so three finished rounds read "3 / 14".
    return QStringLiteral("%1 / %2").arg(_summary.rounds.size()).arg(kRounds);
}

void RoundStatsOverlay::_build() {
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* panel = new OverlayPanel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 22, 18, 18);
    column->setSpacing(6);
    column->addWidget(makeLabel(s.statsRoundComplete(), skin.display(26, 900), kGold, Qt::AlignCenter));
    _progress = makeLabel(progressText(), skin.body(15, 600), skin.mutedText, Qt::AlignCenter);
    _progress->setObjectName(QStringLiteral("progress"));
    column->addWidget(_progress);
    column->addSpacing(6);
    _table = new ScrollableRoundTable(_summary);
    // Only the table stretches, so it takes up the difference when the panel is shorter or taller
    // than wanted.
    column->addWidget(_table, 1);
    column->addSpacing(10);
    // A container of its own, so the continue button and the waiting notice can be exchanged
    // without rebuilding the panel or running the entrance again.
    _bottom = new QWidget;
    new QVBoxLayout(_bottom);
    _bottom->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_bottom);
    _buildBottom();
    setPanel(panel);
}

void RoundStatsOverlay::_buildBottom() {
    // Taking an item out of a layout deletes neither the item nor its widget, so both are deleted
    // here.
    QLayout* layout = _bottom->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The old button was just deleted, so the pointer must not outlive it; it stays null while the
    // notice is shown.
    _continue = nullptr;
    if (_waiting) {
        const morvane::GameSkin& skin = morvane::GameSkin::of(this);
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setSpacing(8);
        col->addWidget(new Spinner, 0, Qt::AlignHCenter);
        col->addWidget(makeLabel(S::current().mpWaitingRound(), skin.body(15), skin.mutedText, Qt::AlignCenter));
        layout->addWidget(box);
    } else {
        _continue = new morvane::AccentButton(S::current().statsContinue(), [this] {
            if (_onContinue) _onContinue();
            return done();
        });
        layout->addWidget(_continue);
    }
}

// Updates the open panel in place, keeping its entrance and its bottom part as they are.
void RoundStatsOverlay::setSummary(const GameSummary& summary) {
    _summary = summary;
    _progress->setText(progressText());
    _table->table()->setSummary(summary);
}

void RoundStatsOverlay::setWaitingForRound(bool waiting) {
    // A repeated call with the same state leaves the spinner or button in place instead of
    // replacing it.
    if (waiting == _waiting) return;
    _waiting = waiting;
    _buildBottom();
}

// ---- TutorialOverlay ---------------------------------------------------------------------------

TutorialOverlay::TutorialOverlay(int round, std::function<void()> onDismiss, QWidget* parent)
    : ModalScrim(0.64, 0.95, 240, 420, parent), _round(round) {
    setObjectName(QStringLiteral("tutorial"));
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    auto* panel = new OverlayPanel;
    auto* column = new QVBoxLayout(panel);
    // preferredHeight counts these margins, and the spacing of 14 under the text, as plain
    // numbers; change them together.
    column->setContentsMargins(22, 22, 22, 14);
    column->setSpacing(0);

    auto* text = new QWidget;
    auto* inner = new QVBoxLayout(text);
    inner->setContentsMargins(0, 0, 0, 4);
    inner->setSpacing(0);
    inner->addWidget(new Medallion, 0, Qt::AlignHCenter);
    inner->addSpacing(14);
    auto* caption = makeLabel(s.tutorialTitle(round).toUpper(), skin.body(13, 700, 2.2), skin.mutedText, Qt::AlignCenter);
    caption->setObjectName(QStringLiteral("caption"));
    inner->addWidget(caption);
    inner->addSpacing(6);
    auto* title = makeLabel(roundTitleFor(round), skin.display(26, 900), kGold, Qt::AlignCenter);
    title->setObjectName(QStringLiteral("title"));
    inner->addWidget(title);
    inner->addSpacing(14);
    // The general introduction comes only with the first round, so `_intro` gets a label in that
    // case alone.
    if (round == 1) {
        _intro = makeLabel(s.gameIntro(), skin.body(15), skin.textColor, Qt::AlignLeft | Qt::AlignTop);
        _intro->setObjectName(QStringLiteral("intro"));
        inner->addWidget(_intro);
        inner->addSpacing(12);
        inner->addWidget(new morvane::PanelDivider);
        inner->addSpacing(12);
    }
    auto* rule = makeLabel(roundRuleFor(round), skin.body(16), skin.textColor, Qt::AlignLeft | Qt::AlignTop);
    rule->setObjectName(QStringLiteral("rule"));
    inner->addWidget(rule);
    _scroll = new morvane::HintedScrollView(text);
    styleScrollArea(_scroll);
    _scroll->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(_scroll, 1);
    column->addSpacing(14);

    _gotIt = new morvane::AccentButton(s.tutorialGotIt(), [onDismiss] {
        if (onDismiss) onDismiss();
        return done();
    });
    column->addWidget(_gotIt);
    _disable = new morvane::TextButton(s.tutorialDisable(), [onDismiss] {
        // The setting is changed before the dismissal, so whatever onDismiss starts already sees
        // the tutorial turned off.
        GameSettings::instance().setTutorialMode(false);
        if (onDismiss) onDismiss();
    });
    column->addWidget(_disable, 0, Qt::AlignHCenter);

    // Set before setPanel, which reaches the preferredHeight below; the two buttons it also reads
    // were made above.
    _text = text;
    setPanel(panel);
}

int TutorialOverlay::preferredHeight(int width) const {
    // Tall enough for the whole text when there is room; the scroll view takes what is left.
    const int inner = width - 44;
    const int textHeight = _text->hasHeightForWidth() ? _text->heightForWidth(inner) : _text->sizeHint().height();
    // Top margin, text, gap, both buttons, bottom margin and 8 to spare. At a width of 420 the
    // text is measured at 376; a text of 300 with buttons of 48 and 32 gives 438. The text is
    // asked directly because it sits inside a scroll view.
    return 22 + textHeight + 14 + _gotIt->sizeHint().height() + _disable->sizeHint().height() + 14 + 8;
}

// ---- GameOverView ------------------------------------------------------------------------------

GameOverView::GameOverView(const GameSummary& summary, const QStringList& seatNames,
                           std::function<QFuture<void>()> onMainMenu, QWidget* parent)
    : QWidget(parent), _summary(summary), _names(playerNames(seatNames)),
      _onMainMenu(std::move(onMainMenu)) {
    setObjectName(QStringLiteral("game_over"));
    setAttribute(Qt::WA_NoMousePropagation);
    // The result line is worked out once here, but no widgets are made: wide or narrow can be
    // chosen only when the view has its size.
    _resultText = resultLine(_summary, _names);
    _clock.onTick([this] { _applyStages(); });
}

QStringList GameOverView::playerNames(const QStringList& seatNames) {
    // Any list that does not hold exactly four names is replaced as a whole by the default names.
    // A list already passed through here comes back unchanged, so callers may apply it twice.
    if (seatNames.size() == 4) return seatNames;
    const S s = S::current();
    return {s.player1(), s.player2(), s.player3(), s.player4()};
}

QString GameOverView::resultLine(const GameSummary& summary, const QStringList& names) {
    const S s = S::current();
    const std::optional<int> winner = summary.winnerIndex();
    // No winner index means a tie. Seat 0 is the player at this screen and is addressed directly.
    if (!winner) return s.gameOverTie();
    if (*winner == 0) return s.gameOverYouWin();
    return s.gameOverWinner(playerNames(names).value(*winner));
}

QList<Standing> GameOverView::standings(const GameSummary& summary, const QStringList& names) {
    const QStringList shown = playerNames(names);
    QList<Standing> rows;
    for (int seat = 0; seat < 4; ++seat) {
        // A seat the totals do not reach counts as 0, so there are four rows even for a short
        // summary.
        const int total = seat < static_cast<int>(summary.totals.size()) ? summary.totals[static_cast<std::size_t>(seat)] : 0;
        rows.append({0, seat, shown.value(seat), total, false});
    }
    // The stable sort keeps equal scores in seat order: totals of 10, 40, 40, 5 give the seats 1,
    // 2, 0, 3.
    std::stable_sort(rows.begin(), rows.end(), [](const Standing& a, const Standing& b) { return a.score > b.score; });
    const std::optional<int> winner = summary.winnerIndex();
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].place = i;
        // The mark follows the summary's winner, not the first row, so in a tie the top row is not
        // shown as a winner.
        rows[i].isWinner = winner && *winner == rows[i].seat;
    }
    return rows;
}

// A decaying sine around 1 that overshoots: t = 0.2 gives 0.25 × 1 + 1 = 1.25. The guards pin the
// ends, as the formula itself would leave about 1.001 at t = 1.
double GameOverView::elasticOut(double t) {
    constexpr double period = 0.4;
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const double s = period / 4.0;
    return std::pow(2.0, -10.0 * t) * std::sin((t - s) * (2.0 * M_PI) / period) + 1.0;
}

// Maps the part of the clock from `a` to `b` onto 0 to 1, then eases it; `b` must be greater than
// `a`. Clock 0.40 in the window 0.35 to 0.60 is 0.2 before easing.
double GameOverView::stage(double t, double a, double b) {
    return morvane::curves::easeOutCubic.transform(std::clamp((t - a) / (b - a), 0.0, 1.0));
}

void GameOverView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A resize may already have built the content; otherwise this is the first moment the width
    // can be relied on to choose the arrangement.
    if (!_content) {
        _wide = width() >= kWideFrom;
        _build();
    }
    // Showing the same view again does not replay the reveal, because nothing here sets the flag
    // back.
    if (_started) return;
    // The clock runs once per appearance.
    _started = true;
    _clock.setValue(0);
    _clock.animateTo(1, kRevealMs);
    // Sets the starting state at once, without waiting for the clock's first tick.
    _applyStages();
}

void GameOverView::resizeEvent(QResizeEvent*) {
    const bool wide = width() >= kWideFrom;
    // Within the same arrangement only the content's size follows; a rebuild is needed just when
    // the width crosses kWideFrom.
    if (_content && wide == _wide) {
        _content->setGeometry(rect());
        return;
    }
    _wide = wide;
    // Before the first showing only the arrangement is noted, and showEvent does the building.
    if (isVisible() || _content) _build();
}

void GameOverView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The backdrop: a radial gradient centred a little above the middle, radius 1.1 of the
    // shorter side.
    const QPointF centre(width() / 2.0, height() / 2.0 - 0.3 * height() / 2.0);
    // A view of 1280 by 800 gets its centre at (640, 280) and a radius of 880. Both colours are
    // slightly transparent, so a little of what lies beneath shows through.
    QRadialGradient gradient(centre, 1.1 * std::min(width(), height()));
    gradient.setColorAt(0, QColor::fromRgba(0xF01B2C24));
    gradient.setColorAt(1, QColor::fromRgba(0xF7080D0B));
    p.fillRect(rect(), gradient);
}

void GameOverView::_build() {
    // Deletes the whole earlier widget tree, the trophy, button and reveal wrappers with it. The
    // staged list holds bare pointers to those wrappers, so it is emptied at once; the other
    // pointers are set again below.
    delete _content;
    _staged.clear();
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    const S s = S::current();
    _content = new QWidget(this);
    _content->setGeometry(rect());

    auto* trophy = new Trophy;
    _trophy = trophy;
    auto* caption = makeLabel(s.gameOverTitle().toUpper(), skin.body(14, 700, 3), skin.mutedText, Qt::AlignCenter);
    auto* result = makeLabel(_resultText, skin.display(34, 900), kGold, Qt::AlignCenter);
    result->setObjectName(QStringLiteral("result"));

    // The standings: one row per seat, a divider, then the whole score table.
    auto* standingsBox = new QWidget;
    auto* standingsColumn = new QVBoxLayout(standingsBox);
    standingsColumn->setContentsMargins(8, 14, 8, 10);
    standingsColumn->setSpacing(2);
    // This calls the static method; the local variable of the same name further down hides it from
    // there on, so the loop has to stay above that variable.
    for (const Standing& standing : standings(_summary, _names)) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("standing%1").arg(standing.place));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 6, 14, 6);
        line->setSpacing(12);
        line->addWidget(new PlaceDisc(standing.place, skin.body(13, 800)));
        const QColor colour = standing.isWinner ? kGold : skin.textColor;
        auto* name = new ElidedLabel(standing.name, skin.body(standing.isWinner ? 18 : 16, standing.isWinner ? 800 : 500), colour);
        name->setObjectName(QStringLiteral("name"));
        // The name takes the spare width and is cut when there is too little, which keeps the
        // score whole at the right edge.
        line->addWidget(name, 1);
        auto* score = makeLabel(formatScore(standing.score), skin.body(standing.isWinner ? 20 : 17, standing.isWinner ? 900 : 700),
                                colour, Qt::AlignRight | Qt::AlignVCenter, false);
        score->setObjectName(QStringLiteral("score"));
        line->addWidget(score);
        standingsColumn->addWidget(row);
    }
    standingsColumn->addSpacing(6);
    standingsColumn->addWidget(new morvane::PanelDivider);
    standingsColumn->addSpacing(6);
    standingsColumn->addWidget(new RoundScoreTable(_summary));
    auto* standings = new morvane::AppPanel(standingsBox);

    // Hands the callback's own future to the button, so the button can tell when leaving has
    // finished; without a callback the future is ready at once.
    _menu = new morvane::AccentButton(s.gameOverMenu(), [this] { return _onMainMenu ? _onMainMenu() : done(); });
    _menu->setObjectName(QStringLiteral("mainMenu"));

    // A plain holder, not a Reveal: the trophy appears through its own scale, so it has no entry
    // in the staged list.
    auto* trophyReveal = new QWidget;
    auto* trophyRow = new QHBoxLayout(trophyReveal);
    trophyRow->setContentsMargins(0, 0, 0, 0);
    trophyRow->addWidget(trophy, 0, Qt::AlignHCenter);

    auto* captionReveal = new Reveal(caption);
    auto* resultReveal = new Reveal(result);
    auto* standingsReveal = new Reveal(standings);
    // The windows overlap, so each part starts before the one above has settled. At clock 0.50 the
    // caption is at 0.6 and the result at 0.2 before easing, while the standings have not begun.
    _staged = {{captionReveal, 0.35, 0.60}, {resultReveal, 0.45, 0.70}, {standingsReveal, 0.60, 0.85}};

    // Wide: the result and the button on the left, the scrolling standings on the right, sharing
    // the width 5 to 6.
    if (_wide) {
        auto* row = new QHBoxLayout(_content);
        row->setContentsMargins(32, 24, 32, 24);
        row->setSpacing(24);
        auto* left = new QWidget;
        auto* leftColumn = new QVBoxLayout(left);
        leftColumn->setSpacing(8);
        leftColumn->addStretch(1);
        leftColumn->addWidget(trophyReveal);
        leftColumn->addWidget(captionReveal);
        leftColumn->addWidget(resultReveal);
        leftColumn->addSpacing(24);
        auto* menuReveal = new Reveal(capped(_menu, 360));
        _staged.append({menuReveal, 0.80, 1.00});
        leftColumn->addWidget(menuReveal);
        leftColumn->addStretch(1);
        row->addWidget(left, 5);
        auto* scroll = new morvane::HintedScrollView(capped(standingsReveal, 460), QMargins(0, 8, 0, 8));
        styleScrollArea(scroll);
        row->addWidget(scroll, 6);
    } else {
        auto* column = new QVBoxLayout(_content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* inner = new QWidget;
        auto* innerColumn = new QVBoxLayout(inner);
        innerColumn->setContentsMargins(16, 8, 16, 8);
        innerColumn->setSpacing(6);
        innerColumn->addWidget(trophyReveal);
        innerColumn->addWidget(captionReveal);
        innerColumn->addWidget(resultReveal);
        innerColumn->addSpacing(10);
        innerColumn->addWidget(capped(standingsReveal, 460));
        auto* scroll = new morvane::HintedScrollView(inner);
        styleScrollArea(scroll);
        // Narrow: everything but the button scrolls. The button's bar sits below the scroll view,
        // so it stays in reach however long the standings are.
        column->addWidget(scroll, 1);
        // The bottom bar: fades from transparent to near-black behind the button.
        class BottomBar : public QWidget {
        protected:
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                QLinearGradient g(0, 0, 0, height());
                // The same colour as the stops below but with alpha 0, so only the transparency
                // changes along the fade.
                g.setColorAt(0, QColor::fromRgba(0x00080D0B));
                g.setColorAt(0.45, QColor::fromRgba(0xF2080D0B));
                g.setColorAt(1, QColor::fromRgba(0xF2080D0B));
                p.fillRect(rect(), g);
            }
        };
        auto* bar = new BottomBar;
        auto* barRow = new QVBoxLayout(bar);
        barRow->setContentsMargins(16, 18, 16, 12);
        barRow->addWidget(capped(_menu, 460));
        auto* barReveal = new Reveal(bar);
        _staged.append({barReveal, 0.80, 1.00});
        column->addWidget(barReveal);
    }
    // A child added to a parent that is already visible stays hidden until it is shown, which
    // matters when a resize rebuilds the content.
    _content->show();
    // New wrappers start at progress 0 and the trophy at scale 0; this brings them to the clock's
    // present value, even if it has already finished and will not tick again.
    _applyStages();
}

void GameOverView::_applyStages() {
    const double t = _clock.value();
    // Null until the first build. The trophy uses the clock from 0.10 to 0.55: at 0.19 the curve
    // gets 0.2 and gives 1.25, which the outer clamp holds to 1.2.
    if (_trophy)
        static_cast<Trophy*>(_trophy)->setScale(std::clamp(elasticOut(std::clamp((t - 0.10) / 0.45, 0.0, 1.0)), 0.0, 1.2));
    // The cast relies on _build putting nothing but Reveal widgets into the list.
    for (const Staged& staged : _staged) static_cast<Reveal*>(staged.widget)->setProgress(stage(t, staged.from, staged.to));
}

} // namespace dravel
