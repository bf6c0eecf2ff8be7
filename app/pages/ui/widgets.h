#pragma once
// Small pieces the screens share: labels in the skin's fonts, the top bar of the secondary pages,
// the round texts of the game core's keys, the score format and the scroll-area look.

#include "dravel/difficulty.h"
#include "morvane/skin.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <functional>

namespace dravel {

// A plain-text label in a font and colour.
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter, bool wrap = true);
void setLabelColor(QWidget* label, const QColor& color);

// The title of a deal ("No Tricks") and its rule sentence, in the current language (the table's,
// defined with its deck).
QString roundTitleFor(int round);
QString roundRuleFor(int round);

// The name of a computer players' strength ("Hard"), in the current language.
QString difficultyLabel(AiDifficulty difficulty);

// Scores: "+16" for 1 and more, "0", "-8".
QString formatScore(int value);
// Round cells by sign, in the skin's colours: danger below zero, muted at zero, positive above.
QColor scoreColor(int value);

// A transparent scroll area with a slim scroll bar in the skin's muted colour.
void styleScrollArea(QScrollArea* area, bool alwaysShowBar = false);

// A scroll area's content: `list` centred at most `maxWidth` wide, so it keeps a readable width
// on a wide window.
QWidget* centredColumn(QWidget* list, int maxWidth);

// Clears a page that rebuilds itself (its old widgets go after the current event, which may be
// one of theirs) and gives it a fresh margin-less column.
QVBoxLayout* freshPageColumn(QWidget* page);

// The bar at the top of the rules, options and multiplayer pages: a back arrow and a title in
// white "Aeromatics" 22.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    TopBar(const QString& title, std::function<void()> onBack, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QAbstractButton* backButton() const { return _back; }
    QSize sizeHint() const override { return {320, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* _back;
    QLabel* _title;
};

} // namespace dravel
