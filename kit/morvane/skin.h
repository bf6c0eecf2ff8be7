#pragma once
// The skin: the one record of colours, fonts and corner radius that every kit component and every
// screen draws with. `AppSkin` holds it at the root of a widget tree; `GameSkin::of(widget)` finds
// it from anywhere below.

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QWidget>

#include <array>

namespace morvane {

struct GameSkin {
    QString skinName = QStringLiteral("dravel");
    std::array<QColor, 2> backgroundGradient{QColor(0xFF25362E), QColor(0xFF121A16)};
    QPointF backgroundCenter{0.0, -0.45};   // alignment: (-1,-1) top left .. (1,1) bottom right
    double backgroundRadius = 1.25;          // relative to the shorter side
    std::array<QColor, 2> panelGradient{QColor(0xFF2A3B32), QColor(0xFF18231D)};
    QColor dialogColor{0xFF1E2A24};
    QColor borderColor{0xFF41594C};
    QColor accent{0xFFFFC940};
    QColor accentDeep{0xFFF9A825};
    QColor accentMid{0xFFFFB300};
    QColor accentBase{0xFF9E6B0A};
    QColor onAccent{Qt::white};
    QColor textShadow{QColor::fromRgba(0x88000000)};
    QColor textColor{0xFFF3F1E9};
    QColor mutedText{0xFF9DB0A6};
    QColor danger{0xFFEF7A7A};
    QColor positive{0xFF8FD9A8};
    // The modal overlays: their panel's border (the fill is dialogColor), the dark disc behind an
    // emblem, the places 1st..4th, and the curtain drawn behind a full-screen result (centre, edge).
    QColor overlayBorder{0xFF2E4038};
    QColor emblemFill{0xFF15201B};
    std::array<QColor, 4> placeColors{QColor(0xFFFFCA3A), QColor(0xFFC9CDD3), QColor(0xFFCE8E5B),
                                      QColor(0xFF6D7A72)};
    std::array<QColor, 2> curtain{QColor::fromRgba(0xF01B2C24), QColor::fromRgba(0xF7080D0B)};
    QString displayFont = QStringLiteral("Aeromatics");
    QString bodyFont = QStringLiteral("Ropa");
    double cornerRadius = 18.0;

    // The raised face, top to bottom: accent, accentMid, accentDeep.
    std::array<QColor, 3> accentFace() const { return {accent, accentMid, accentDeep}; }
    // `danger` blended towards black by t.
    QColor darken(double t) const;

    // Fonts at a pixel size, CSS-like weight (100..900) and letter spacing in pixels. A family
    // that is not installed falls back to the system's sans serif.
    QFont display(double pixelSize, int weight = 900, double letterSpacing = 0.0) const;
    QFont body(double pixelSize, int weight = 400, double letterSpacing = 0.0) const;

    // A dark palette in the skin's colours for the application's standard widgets.
    QPalette palette() const;

    // The skin of the nearest AppSkin above `widget`, else the installed default.
    static const GameSkin& of(const QWidget* widget);
    // The default used where no AppSkin is above (initially the values above).
    static void setDefault(const GameSkin& skin);
};

// Holds the skin for the widgets below it. The skin is constant for its life; nothing rebuilds.
class AppSkin : public QWidget {
    Q_OBJECT
public:
    explicit AppSkin(const GameSkin& skin, QWidget* child = nullptr, QWidget* parent = nullptr);
    const GameSkin& skin() const { return _skin; }
    void setChild(QWidget* child);
    QWidget* child() const { return _child; }

private:
    GameSkin _skin;
    QWidget* _child = nullptr;
};

// Adds the font files under `directory` (recursively: .ttf, .otf) to the application. Returns the
// families that were registered; a missing directory registers nothing.
QStringList registerFontsIn(const QString& directory);

} // namespace morvane
