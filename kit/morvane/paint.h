#pragma once
// Drawing helpers shared by the kit's components: blurred drop shadows, text with a soft shadow,
// the backdrop filter of the dialog scrim, and a small set of vector glyphs.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

class QWidget;

namespace morvane {

// Converts a shadow's blur radius to the Gaussian sigma it stands for.
double blurSigma(double blurRadius);
// In-place Gaussian blur (three box passes per direction) of a premultiplied ARGB image.
void gaussianBlur(QImage& image, double sigma);
// Applies a 4x5 colour matrix (rows R, G, B, A; columns R, G, B, A, offset 0..255).
void applyColorMatrix(QImage& image, const float (&m)[20]);
// The scrim's saturation matrix (0.45 with luminance weights 0.213, 0.715, 0.072).
extern const float kScrimColorMatrix[20];

// Draws the shape's drop shadow: the path filled in `color`, blurred by `blurRadius`, moved down
// by `offsetY`.
void drawShadow(QPainter& p, const QPainterPath& shape, const QColor& color, double offsetY,
                double blurRadius);
// Draws `text` centred in `rect` with a shadow in `shadowColor` offset `dy` down and blurred.
void drawShadowedText(QPainter& p, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color, const QColor& shadowColor, double dy, double blur,
                      int flags = Qt::AlignCenter);

// True while `widget` has the focus and got it from the keyboard (Tab, Backtab, a shortcut):
// the kit draws focus rings only then, not after a click or when a window opens.
bool hasKeyboardFocus(const QWidget* widget);
// True when the player's last press was a key rather than a mouse button or a touch: what opens
// next may put its focus (and ring) where the keyboard will want it.
bool keyboardInUse();
// Clears a widget's own background (scroll viewports over the skin's backgrounds).
void makeTransparent(QWidget* widget);
// Starts watching focus changes (kit widgets do this when they are made).
void installKeyboardFocusWatch();

enum class Glyph {
    none,
    info,
    close,
    restore,
    chevronRight,
    chevronDown,
    radioChecked,
    radioUnchecked,
    settings,
    rules,
    website,
    play,
    question,
    chart,
};
// Paints a glyph filling `rect` (a square) in `color`.
void paintGlyph(QPainter& p, Glyph glyph, const QRectF& rect, const QColor& color);

} // namespace morvane
