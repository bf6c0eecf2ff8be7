/*
 * Draws one playing card from a stack of sprite layers and moves it by effects that are advanced
 * from outside. The setters change flags or sizes, and _applyVisibility and _layoutLayers turn
 * these into the opacity and rectangle of each layer that paint reads. flyTo and addCardSizeEffect
 * only record a start time and a goal; step, called with the clock's time, computes the position
 * and scale and settles the effect once its end is reached. While a card is in flight, the layout
 * setters leave its position alone. effectsStop brings a card to its final state at once.
 */
#include "table/card.h"

#include "table/table_log.h"

#include "table/table_layout.h"

#include "clock/clock.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace dravel {

namespace {
constexpr double kShadowWidth = 10; // not scaled
constexpr double kShadowOpacity = 0.7;
// The heights are in card units and are multiplied by the card's scale where they are used; 135 is
// the full height of a card.
constexpr double kFullShadowHeight = 135;
constexpr double kSmallShadowHeight = 39;
constexpr double kScrimRadius = 7.5;
const QColor kScrimColour = QColor::fromRgba(0x80000000);

// Indexed by type - 1, so the order has to match the suit types 1 to 4.
const char* const kSuitSymbols[] = {"\u2660", "\u2663", "\u2666", "\u2665"};
} // namespace

// ---- EffectController --------------------------------------------------------------------------

qint64 EffectController::endMs() const {
    // Delay and duration are added before rounding to milliseconds: 0.1 s and 0.25 s end 350 ms
    // after the start.
    return startMs + std::llround((delayS + durationS) * 1000.0);
}

double EffectController::progress(qint64 nowMs) const {
    const double elapsed = static_cast<double>(nowMs - startMs) / 1000.0 - delayS;
    // An effect without duration has no in-between values. With a delay of 0.5 s it reports 0
    // until 500 ms after the start and 1 from then on, although the elapsed time is exactly 0 at
    // that moment.
    if (elapsed <= 0) return durationS <= 0 && nowMs >= endMs() ? 1.0 : 0.0;
    if (durationS <= 0 || elapsed >= durationS) return 1.0;
    // Only the input lies between 0 and 1; a curve that overshoots can return more than 1.
    return curve.transform(elapsed / durationS);
}

bool EffectController::finished(qint64 nowMs) const { return nowMs >= endMs(); }

// The same key finds the face in the deck art and, for court cards, the figure in the deck
// sprites.
QString cardFaceKey(int num, int type) { return QString::number(num) + suitLetter(type); }

// ---- Card --------------------------------------------------------------------------------------

Card::Card(const SpriteMap& deckArt, const SpriteMap& deckSprites, int num, int type, double scale)
    : _num(num), _type(type), _s(scale) {
    setFlag(ItemIsSelectable, false);
    setTransformOriginPoint(0, 0);
    // A card is drawn once into a bitmap of its on-screen size and then only moved around.
    setCacheMode(DeviceCoordinateCache);

    // A missing key yields a default Sprite instead of an error, and paint skips layers whose
    // sprite is null.
    const Sprite shadow = deckSprites.value(QStringLiteral("shadow"));
    _sprites[shadowLeft] = shadow;
    _sprites[shadowRight] = shadow;
    _sprites[cover] = deckArt.value(QStringLiteral("cover"));
    _sprites[backBase] = deckArt.value(QStringLiteral("cover"));
    _sprites[back] = deckArt.value(QStringLiteral("back"));
    _sprites[face] = deckArt.value(cardFaceKey(num, type));
    // Jack, queen and king only; the ace ranks above the king and has no separate figure layers.
    const bool court = num >= kJack && num <= kKing;
    if (court) {
        _sprites[courtTop] = deckSprites.value(cardFaceKey(num, type));
        // Both halves share one picture, which paint turns by 180 degrees for the lower one.
        _sprites[courtBottom] = _sprites[courtTop];
    }
    _layers[courtTop].present = _layers[courtBottom].present = court;
    _layers[shadowRight].mirrored = true;
    _layers[courtBottom].mirrored = true;
    _layers[backBase].opacity = 0;
    _layers[back].opacity = 0;
    hitWidth = layout::kCardWidth * _s;
    applyCardScale(scale);
    _applyVisibility();
}

void Card::setFaceArt(const SpriteMap& deckArt) {
    const auto it = deckArt.constFind(cardFaceKey(_num, _type));
    // Art without this card's face changes nothing at all, so an old face never ends up on a new
    // body. The court figures come from the deck sprites and are not touched here.
    if (it == deckArt.constEnd()) return;
    _sprites[face] = *it;
    // The body and the back too: art drawn for a larger card replaces all of it.
    if (const auto body = deckArt.constFind(QStringLiteral("cover")); body != deckArt.constEnd())
        _sprites[cover] = _sprites[backBase] = *body;
    if (const auto backArt = deckArt.constFind(QStringLiteral("back")); backArt != deckArt.constEnd())
        _sprites[back] = *backArt;
    update();
}

QString Card::toString() const {
    return QStringLiteral("[type: %1, num: %2]").arg(_type).arg(_num);
}

// ---- looks -------------------------------------------------------------------------------------

// An unchanged look keeps the card's cached bitmap: layouts set every flag on every pass.
void Card::setCardVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    _applyVisibility();
}

void Card::setBackVisible(bool visible) {
    if (visible == _backVisible) return;
    _backVisible = visible;
    _applyVisibility();
}

void Card::setDimmed(bool dimmed) {
    if (dimmed == _dimmed) return;
    _dimmed = dimmed;
    _applyVisibility();
}

void Card::_applyVisibility() {
    // A dimmed card casts no shadow, and neither does a hidden one.
    const double shadow = _visible && !_dimmed ? kShadowOpacity : 0.0;
    _layers[shadowLeft].opacity = _layers[shadowRight].opacity = shadow;
    const double body = _visible ? 1.0 : 0.0;
    _layers[cover].opacity = _layers[face].opacity = body;
    _layers[courtTop].opacity = _layers[courtBottom].opacity = body;
    // The face layers keep their opacity while the back is shown, so turning the back off needs no
    // other change.
    const double backOpacity = _visible && _backVisible ? 1.0 : 0.0;
    _layers[backBase].opacity = _layers[back].opacity = backOpacity;
    // A card that draws nothing is also left out of the scene's work.
    QGraphicsItem::setVisible(_visible);
    update();
}

// ---- sizes -------------------------------------------------------------------------------------

void Card::applyCardScale(double s) {
    // The bounding rectangle depends on the scale, so the scene has to be told before _s changes.
    prepareGeometryChange();
    _s = s;
    _layoutLayers();
    // _layoutLayers sets the shadows for a full card; this call then adapts them to the size the
    // card actually has.
    setCardSize(_fullSize);
}

void Card::_layoutLayers() {
    const double s = _s;
    _layers[cover].rect = QRectF(0, 0, 90 * s, 135 * s);
    _layers[backBase].rect = _layers[cover].rect;
    _layers[back].rect = _layers[cover].rect;
    _layers[face].rect = QRectF(3 * s, 3 * s, 84 * s, 129 * s);
    // The two court halves mirror each other about the card's centre. At scale 1 the upper one
    // spans y 6 to 67 and the lower one 68 to 129, both from x 7 to 83.
    _layers[courtTop].rect = QRectF(7 * s, 6 * s, 76 * s, 61 * s);
    // Anchored at (83s, 129s) and flipped both ways about that corner.
    _layers[courtBottom].rect = QRectF(83 * s - 76 * s, 129 * s - 61 * s, 76 * s, 61 * s);
    _layers[shadowLeft].rect = QRectF(-3 * s, 0, kShadowWidth, kFullShadowHeight * s);
    _layers[shadowRight].rect =
        QRectF(90 * s + 3 * s - kShadowWidth, 0, kShadowWidth, kFullShadowHeight * s);
}

void Card::setCardSize(bool full) {
    _fullSize = full;
    const double s = _s;
    const double h = (full ? kFullShadowHeight : kSmallShadowHeight) * s;
    // The right shadow is flipped about its anchor, so its rectangle ends at the anchor.
    const double rightAnchor = (full ? 90 * s : 30 * s) + 2 * s;
    // For a full card at scale 1 the anchor is 92, so the shadow spans x 82 to 92.
    const QRectF right(rightAnchor - kShadowWidth, 0, kShadowWidth, h);
    setScale(full ? 1.0 : layout::kSmallScale);
    // The item scale is already set above; only the repaint is saved when the shadows have not
    // changed, which keeps the cached bitmap.
    if (_layers[shadowLeft].rect.height() == h && _layers[shadowRight].rect == right) return;
    _layers[shadowLeft].rect.setHeight(h);
    _layers[shadowRight].rect = right;
    update();
}

// ---- layout ------------------------------------------------------------------------------------

void Card::setLayoutX(double x) {
    // During a flight the position belongs to the effect, so a layout pass cannot pull the card
    // off its path; the request is dropped, not kept for later.
    if (!inFlight()) setPos(x, pos().y());
}

void Card::setUp(bool up) {
    // Measured from baseY and not from the current position, so raising a card twice does not lift
    // it twice.
    if (!inFlight()) setPos(pos().x(), up ? baseY - layout::kRaise * _s : baseY);
}

// Read from the position instead of a flag, with a small tolerance for rounding. During a flight
// the answer therefore depends on where the card happens to be.
bool Card::isUp() const { return std::abs(pos().y() - (baseY - layout::kRaise * _s)) < 1e-6; }

// ---- motion ------------------------------------------------------------------------------------

void Card::flyTo(QPointF target, std::function<void()> onComplete, double durationS,
                 const morvane::Cubic& curve, double delayS, std::optional<QPointF> from) {
    // A flight still under way is replaced and its completion callback does not run. Unless `from`
    // is given, the new one starts where the card is now.
    cancelFlight();
    const QPointF start = from.value_or(pos());
    setPos(start);
    EffectController controller{morvane::Clock::instance().nowMs(), std::max(durationS, 0.0),
                                std::max(delayS, 0.0), curve};
    // Nothing moves yet; the card advances only when step is called.
    _flight = CardFlightEffect{start, target, controller, std::move(onComplete)};
}

void Card::cancelFlight(bool snapToEnd) {
    if (!_flight) return;
    // Copied first, because reset destroys the flight that holds it. The callback is discarded
    // along with it, even when the card snaps to the end.
    const QPointF end = _flight->to;
    _flight.reset();
    if (snapToEnd) setPos(end);
}

void Card::addCardSizeEffect(double durationS) {
    setBackVisible(false);
    setDimmed(false);
    // Hidden after the look is applied, so that they stay hidden while the card grows.
    _layers[shadowLeft].opacity = _layers[shadowRight].opacity = 0;
    // Growth begins at the current scale, so a card that is already partly enlarged does not jump.
    _sizeEffectFrom = scale();
    _sizeEffect = EffectController{morvane::Clock::instance().nowMs(), std::max(durationS, 0.0), 0,
                                   curves::easeOutBack};
    _sizeEffectDone = false;
    // Set at the start of the growth, so effectsStop and applyCardScale already treat the card as
    // full size.
    _fullSize = true;
    update();
}

void Card::_finishSizeEffect() {
    // The controller itself stays stored; this flag is what keeps step and effectsStop from
    // running the effect again.
    _sizeEffectDone = true;
    setScale(1.0);
    const double h = kFullShadowHeight * _s;
    _layers[shadowLeft].rect.setHeight(h);
    _layers[shadowRight].rect = QRectF(90 * _s + 3 * _s - kShadowWidth, 0, kShadowWidth, h);
    _layers[shadowLeft].opacity = _layers[shadowRight].opacity = kShadowOpacity;
    update();
}

void Card::effectsStop() {
    try {
        // The order matters: the flight snaps to its target and the growth is completed first.
        // Completing it makes the shadows visible regardless of the card's look, so
        // _applyVisibility comes last and restores the opacities for a hidden or dimmed card.
        cancelFlight(true);
        if (_sizeEffect && !_sizeEffectDone) _finishSizeEffect();
        setCardSize(_fullSize);
        _applyVisibility();
    } catch (const std::exception& e) {
        logFailure(tableLog(), "stop card effects", e.what());
    }
}

bool Card::step(qint64 nowMs) {
    if (_sizeEffect && !_sizeEffectDone) {
        // The curve overshoots: from a scale of 0.4, a progress of 1.1 gives 0.4 + 0.6 × 1.1 =
        // 1.06, slightly larger than the final 1.
        const double p = _sizeEffect->progress(nowMs);
        if (_sizeEffect->finished(nowMs))
            _finishSizeEffect();
        else
            setScale(_sizeEffectFrom + (1.0 - _sizeEffectFrom) * p);
    }
    if (_flight) {
        const CardFlightEffect& f = *_flight;
        if (f.controller.finished(nowMs)) {
            // The target and the callback are taken out before the reset, since `f` refers into
            // the flight being destroyed. The reset has to precede the callback, or a flight
            // started there would be wiped out.
            const QPointF target = f.to;
            std::function<void()> done = std::move(_flight->onComplete);
            _flight.reset();
            setPos(target);
            if (done) done(); // may start a new flight
        } else {
            const double p = f.controller.progress(nowMs);
            setPos(f.from + (f.to - f.from) * p);
        }
    }
    // Evaluated last, after a callback may have begun another flight.
    return moving();
}

// ---- drawing -----------------------------------------------------------------------------------

QRectF Card::boundingRect() const {
    // The side shadows stick out 3s on both sides.
    return QRectF(-3 * _s - 1, -1, 96 * _s + 2, 135 * _s + 2);
}

void Card::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!_visible) return;
    QPainter& p = *painter;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The body picture stands for the whole deck art: if it is missing, the body, face and back
    // layers are skipped and _fallbackFace draws over the rest.
    const bool art = !_sprites[cover].isNull();
    for (int i = 0; i < kLayers; ++i) {
        const LayerState& l = _layers[i];
        if (!l.present || l.opacity <= 0) continue;
        if (!art && (i == cover || i == face || i == backBase || i == back)) continue;
        const Sprite& sprite = _sprites[i];
        if (sprite.isNull()) continue;
        p.setOpacity(l.opacity);
        if (!l.mirrored) {
            sprite.draw(p, l.rect);
            continue;
        }
        p.save();
        const bool both = i == courtBottom;
        // Moving the origin to the right edge before flipping keeps the picture inside its own
        // rectangle. For the lower court half at scale 1, local (0, 0) lands on (83, 129) and (76,
        // 61) on (7, 68).
        p.translate(l.rect.right(), both ? l.rect.bottom() : l.rect.top());
        p.scale(-1, both ? -1 : 1);
        sprite.draw(p, QRectF(QPointF(0, 0), l.rect.size()));
        p.restore();
    }
    // The last layer drawn may have left a lower opacity, which would fade the fallback and the
    // scrim.
    p.setOpacity(1);
    if (!art) _fallbackFace(p);
    if (scrimShown()) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, 90 * _s, 135 * _s), kScrimRadius * _s, kScrimRadius * _s);
        p.fillPath(clip, kScrimColour);
    }
}

// Without art (the files could not be read) a card is still recognisable: a white body with its
// rank and suit, or a plain blue back.
void Card::_fallbackFace(QPainter& p) const {
    const QRectF body(0, 0, 90 * _s, 135 * _s);
    const double radius = kScrimRadius * _s;
    p.setPen(QPen(QColor(0xFF9E9E9E), 1));
    // Returns before the rank and suit are drawn, so the plain back does not give the card away.
    if (_backVisible) {
        p.setBrush(QColor(0xFF1E4FA0));
        p.drawRoundedRect(body, radius, radius);
        return;
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(body, radius, radius);
    static const char* const kRanks[] = {"7", "8", "9", "10", "J", "Q", "K", "A"};
    // Ranks start at 7, so 11 picks index 4, "J". A number or type outside its range leaves that
    // text empty instead of reading past the table.
    const QString rank = _num >= 7 && _num <= 14 ? QString::fromLatin1(kRanks[_num - 7]) : QString();
    const QString suit = _type >= 1 && _type <= 4 ? QString::fromUtf8(kSuitSymbols[_type - 1]) : QString();
    p.setPen(_type == kDiamonds || _type == kHearts ? QColor(0xFFC62828) : QColor(0xFF212121));
    QFont font = p.font();
    // The text grows with the card: at scale 1.5 it is 33 pixels high.
    font.setPixelSize(static_cast<int>(std::lround(22 * _s)));
    p.setFont(font);
    p.drawText(body.adjusted(6 * _s, 4 * _s, 0, 0), Qt::AlignLeft | Qt::AlignTop, rank + QLatin1Char('\n') + suit);
}

} // namespace dravel
