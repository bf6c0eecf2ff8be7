#pragma once
// One playing card on the table: a scene item that carries the card's identity and draws itself
// from stacked image layers (side shadows, the white body, the court figures, the face, the back
// over a second body, and a dimming scrim). Its looks are three independent flags (shown, back
// up, dimmed) and two sizes (full in the human's hand and on the table, 30 % in the opponents'
// stacks). It moves in one way only: a flight along a straight line with a curve, an optional
// start delay and a completion callback. A small card that goes to the table also grows back to
// full size with a slight overshoot.
//
// Motion is sampled, not timed: the table calls step(now) once per frame with the shared clock's
// time, and the card works out where it is. A card in flight ignores layout moves (layoutX,
// setUp), so a re-layout never pulls a card out of the air.
//
// The deck decides where a card goes; the card never decides anything about the game.

#include "art/card_art_utils.h"

#include "clock/animation.h"
#include "dravel/game_card.h"

#include <QtWidgets/QGraphicsItem>

#include <array>
#include <functional>
#include <optional>

namespace dravel {

namespace curves {
inline constexpr morvane::Cubic easeOutCubic = morvane::curves::easeOutCubic;
inline constexpr morvane::Cubic easeInCubic{0.55, 0.055, 0.675, 0.19};
inline constexpr morvane::Cubic easeOutBack{0.175, 0.885, 0.32, 1.275};
} // namespace curves

// A curve over a duration, optionally behind a start delay, started at a clock time.
struct EffectController {
    qint64 startMs = 0;
    double durationS = 0;
    double delayS = 0;
    morvane::Cubic curve = curves::easeOutCubic;

    // The curved progress at `nowMs`: 0 until the delay has passed, 1 from the end on.
    double progress(qint64 nowMs) const;
    bool finished(qint64 nowMs) const;
    qint64 endMs() const;
};

// A flight from one point to another; on every frame the card is put at
// from + (to - from) × progress.
struct CardFlightEffect {
    QPointF from;
    QPointF to;
    EffectController controller;
    std::function<void()> onComplete;
};

// The face key of a card: "12h" for the queen of hearts.
QString cardFaceKey(int num, int type);

class Card : public QGraphicsItem {
public:
    // The layers in drawing order.
    enum Layer { shadowLeft, shadowRight, cover, courtTop, courtBottom, face, backBase, back, kLayers };

    struct LayerState {
        QRectF rect;           // in card units (before the small-size scale)
        double opacity = 1;
        bool mirrored = false; // flipped about its anchor (the right shadow, the lower court figure)
        bool present = true;   // court figures exist on jacks, queens and kings only
    };

    Card(const SpriteMap& deckArt, const SpriteMap& deckSprites, int num, int type, double scale);

    int num() const { return _num; }
    int type() const { return _type; }
    CardId id() const { return {_num, _type}; }

    // Looks.
    bool cardVisible() const { return _visible; }
    bool backVisible() const { return _backVisible; }
    bool dimmed() const { return _dimmed; }
    void setCardVisible(bool visible);
    void setBackVisible(bool visible);
    void setDimmed(bool dimmed);
    bool scrimShown() const { return _visible && _dimmed; }
    const LayerState& layer(Layer which) const { return _layers[which]; }
    const Sprite& sprite(Layer which) const { return _sprites[which]; }

    // Sizes.
    double unit() const { return _s; }
    bool fullSize() const { return _fullSize; }
    void setCardSize(bool full);
    // Re-applies the table scale `s` to every size and place, then the current card size.
    void applyCardScale(double s);

    // Layout.
    double baseY = 0;
    double hitWidth = 0;
    void setLayoutX(double x);
    void setUp(bool up);
    bool isUp() const;

    // Motion.
    void flyTo(QPointF target, std::function<void()> onComplete, double durationS,
               const morvane::Cubic& curve = curves::easeOutCubic, double delayS = 0,
               std::optional<QPointF> from = std::nullopt);
    void cancelFlight(bool snapToEnd = false);
    bool inFlight() const { return _flight.has_value(); }
    const std::optional<CardFlightEffect>& flight() const { return _flight; }
    void effectsStop();
    // Grows a small card to full size over `durationS` (ease-out-back), face up, undimmed, its
    // shadows hidden until the growth ends.
    void addCardSizeEffect(double durationS);
    bool growing() const { return _sizeEffect.has_value() && !_sizeEffectDone; }
    // Advances the flight and the growth to `nowMs`. True while either still runs.
    bool step(qint64 nowMs);
    bool moving() const { return inFlight() || growing(); }

    // Puts new art on the card: a face for a change of language, and the body and the back too
    // when the map has them (art drawn for a larger card).
    void setFaceArt(const SpriteMap& deckArt);

    QString toString() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void _applyVisibility();
    void _layoutLayers();
    void _finishSizeEffect();
    void _fallbackFace(QPainter& p) const;

    int _num;
    int _type;
    double _s;
    bool _visible = true;
    bool _backVisible = false;
    bool _dimmed = false;
    bool _fullSize = true;
    std::array<LayerState, kLayers> _layers;
    std::array<Sprite, kLayers> _sprites;
    std::optional<CardFlightEffect> _flight;
    std::optional<EffectController> _sizeEffect;
    double _sizeEffectFrom = 1;
    bool _sizeEffectDone = false;
};

} // namespace dravel
