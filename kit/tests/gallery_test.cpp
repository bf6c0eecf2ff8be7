// Renders every kit component, in English and in Russian, to PNG files under
// <build>/kit_gallery/ for review by eye.

#include "kit_test_support.h"
#include "morvane/boot_splash.h"
#include "morvane/buttons.h"
#include "morvane/dialogs.h"
#include "morvane/hinted_scroll_view.h"
#include "morvane/label_and_value.h"
#include "morvane/line_chart.h"
#include "morvane/panels.h"
#include "morvane/table_strings.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

using namespace morvane;

namespace {

// The screen background of the skin: a radial gradient centred a little above the middle.
class Felt : public QWidget {
protected:
    // The skin gives the centre as an offset from the middle in half-sizes: 0 is the middle and -1
    // the left or top edge. In a window 760 high, a y of -0.2 gives 380 * 0.8 = 304. The radius is
    // a fraction of the shorter side, and beyond it the gradient continues in its second colour.
    void paintEvent(QPaintEvent*) override {
        const GameSkin& s = GameSkin::of(this);
        QPainter p(this);
        const QPointF c(width() / 2.0 * (1 + s.backgroundCenter.x()),
                        height() / 2.0 * (1 + s.backgroundCenter.y()));
        QRadialGradient g(c, s.backgroundRadius * std::min(width(), height()));
        g.setColorAt(0, s.backgroundGradient[0]);
        g.setColorAt(1, s.backgroundGradient[1]);
        p.fillRect(rect(), g);
    }
};

// Filled by position in textsFor(), and nearly all fields are strings, so the compiler will not
// notice two swapped values. A new field has to be added at the same place in both languages. The
// locale also becomes the suffix of the picture names.
struct Texts {
    QString locale, gameplay, difficulty, hard, firstPlayer, rotate, sound, soundFx, longLabel,
        longValue, infoTitle, infoBody, play, running, choiceTitle;
    QList<AppChoiceOption> options;
};

Texts textsFor(bool russian) {
    if (russian)
        return {"ru", "Игра", "Сложность ИИ", "Сложный", "Ходит первым", "По кругу", "Звук",
                "Звуковые эффекты", "Подсвечивать доступные карты", "Затемнять недоступные",
                "Выйти из Дравела?", "Вы уверены, что хотите закрыть игру?", "Играть",
                "Подключение…", "Сложность ИИ",
                {{"easy", "Лёгкий", "Базовая стратегия и редкие ошибки", std::nullopt},
                 {"normal", "Обычный", "Оценивает каждую карту с учётом позиции", std::nullopt},
                 {"hard", "Сложный", "Считает карты, следит за мастями и планирует наперёд", std::nullopt},
                 {"neural", "Нейросеть", "На основе обученной нейросети", std::nullopt},
                 {"classicDos", "DOS-версия", "Оригинальная DOS-версия, автор Толваран", std::nullopt}}};
    // The option ids are the same in both languages, since the choice dialog below selects one by
    // id; only the titles and descriptions are translated.
    return {"en", "Gameplay", "AI difficulty", "Hard", "First to play", "Rotate", "Sound",
            "Sound effects", "Highlight playable cards", "Dim cards you can't legally play",
            "Quit Dravel?", "Are you sure you want to close the game?", "Play", "Connecting…",
            "AI difficulty",
            {{"easy", "Easy", "Basic strategy and occasional mistakes", std::nullopt},
             {"normal", "Normal", "Evaluates each card with position awareness", std::nullopt},
             {"hard", "Hard", "Counts cards, tracks suits, and plans ahead", std::nullopt},
             {"neural", "Neural", "Powered by a trained neural network", std::nullopt},
             {"classicDos", "DOS Version", "Original DOS version by Tolvaran", std::nullopt}}};
}

// The label has no parent yet; the layout it is added to gives it one, and with that an owner.
// Note that TextLabel takes the font before the colour.
QLabel* text(const QString& s, const QColor& c, const QFont& f) { return new TextLabel(s, f, c); }

// A choice row as the options page builds it: label and gold value with a chevron.
QWidget* choiceRow(const QString& label, const QString& value) {
    // The row is built before it belongs to a window, so colours and fonts come from a default
    // skin and are not looked up through a widget.
    const GameSkin skin;
    auto* valueBox = new QWidget;
    auto* h = new QHBoxLayout(valueBox);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(text(value, skin.accent, skin.body(16, 600)));
    auto* chevron = new QLabel;
    QPixmap pm(18, 18);
    // A new QPixmap has undefined contents, so it is cleared first; otherwise rubbish could show
    // around the glyph.
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label. A pixmap
        // should not be copied while a painter is still active on it.
        QPainter p(&pm);
        paintGlyph(p, Glyph::chevronRight, QRectF(0, 0, 18, 18), skin.mutedText);
    }
    chevron->setPixmap(pm);
    h->addWidget(chevron);
    auto* row = new LabelAndValue(text(label, skin.textColor, skin.body(16, 500)), valueBox);
    row->labelAndValueLayout()->setCrossAxisAlignment(CrossAxisAlignment::center);
    // Values are pushed to the end of the row, so the chevrons of stacked rows line up whatever
    // the length of the label.
    row->labelAndValueLayout()->setValueAlignment(ValueAlignment::end);
    row->labelAndValueLayout()->setContentsMargins(18, 14, 18, 14);
    return row;
}

// The build directory is a string literal from the build system, joined to the folder name at
// compile time. mkpath() also creates missing parents and succeeds if the folder exists, so
// calling this for each picture is fine.
QString outDir() {
    const QString dir = QStringLiteral(DRAVEL_BINARY_DIR "/kit_gallery");
    QDir().mkpath(dir);
    return dir;
}

// Takes the name without its extension and replaces a picture of that name from an earlier run.
// Pending layout work is processed first, or the grab could show widgets at stale positions. A
// failed write is reported with its path but does not stop the remaining pictures.
void save(QWidget* w, const QString& name) {
    kittest::KitTest::pump();
    const QString path = outDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

} // namespace

// The parameter is true for Russian. WithParamInterface is used because KitTest already derives
// from testing::Test; TestWithParam would bring in a second copy of that base.
class Gallery : public kittest::KitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(Gallery, RendersEveryComponent) {
    const bool russian = GetParam();
    const Texts t = textsFor(russian);
    // This has to come before the first widget is made: rows that are given no text, such as
    // RestoreDefaultsRow, and the dialogs choose their own wording by locale.
    QLocale::setDefault(russian ? QLocale(QLocale::Russian, QLocale::Russia)
                                : QLocale(QLocale::English, QLocale::UnitedStates));
    const TableStrings& ts = TableStrings::forLocale(QLocale());
    const GameSkin skin;

    // Sheet 1: panels and rows.
    {
        // Each sheet lives in its own block, so its window and child widgets are gone before the
        // next sheet is built.
        Felt win;
        win.resize(440, 760);
        auto* column = new QVBoxLayout(&win);
        column->setContentsMargins(0, 8, 0, 8);
        column->setSpacing(0);
        column->addWidget(new PanelSection(
            t.gameplay, {choiceRow(t.difficulty, t.hard), choiceRow(t.firstPlayer, t.rotate),
                         choiceRow(t.longLabel, t.longValue)}));
        column->addWidget(new PanelSection(t.sound, {choiceRow(t.soundFx, "On")}));
        column->addWidget(new PanelSection(
            ts.data, {new SettingsLinkRow(ts.resetSettings + " (link)", Glyph::chevronRight, {}),
                      new RestoreDefaultsRow({})}));
        column->addWidget(new ApplicationPanel({}));
        // The stretch takes the spare height, so the panels stay at the top at their natural size.
        column->addStretch(1);
        win.show();
        save(&win, "panels_" + t.locale);
    }
    // Sheet 2: buttons, released, pressed, running, destructive, circle icons.
    {
        Felt win;
        win.resize(440, 560);
        auto* grid = new QVBoxLayout(&win);
        grid->setContentsMargins(28, 24, 28, 24);
        grid->setSpacing(14);
        auto* pill = new PillButton(ts.resumeGame, {});
        auto* pressedPill = new PillButton(ts.newGame, {});
        // The third argument selects the destructive look.
        auto* danger = new PillButton(ts.reset, {}, true);
        auto* accent = new AccentButton(t.play, [] { return QFuture<void>(); });
        auto* running = new AccentButton(t.running, [] {
            QPromise<void> never;
            never.start();
            return never.future();
        });
        // The casts give the list a single element type; the loop cannot deduce one from a mix of
        // button classes.
        for (QWidget* w : {static_cast<QWidget*>(pill), static_cast<QWidget*>(pressedPill),
                           static_cast<QWidget*>(danger), static_cast<QWidget*>(accent),
                           static_cast<QWidget*>(running)})
            grid->addWidget(w);
        auto* icons = new QHBoxLayout;
        // This stretch and the matching one after the last icon share the free width, which
        // centres the icons.
        icons->addStretch(1);
        icons->addWidget(new CircleIconButton(Glyph::settings, QColor(0x55, 0x55, 0x55),
                                              ts.settings, {}));
        icons->addSpacing(16);
        icons->addWidget(new CircleIconButton(Glyph::rules, QColor(0x55, 0x55, 0x55), "Rules", {}));
        icons->addSpacing(16);
        icons->addWidget(new CircleIconButton(Glyph::website, QColor(0x55, 0x55, 0x55), "Web", {}));
        icons->addSpacing(16);
        icons->addWidget(new CircleIconButton(Glyph::chart, QColor(0x55, 0x55, 0x55), "Chart", {}));
        icons->addStretch(1);
        // The icon row has been built without a parent; adding it here hands it to the grid's
        // layout.
        grid->addLayout(icons);
        grid->addWidget(new TextButton(ts.cancel, {}));
        grid->addStretch(1);
        win.show();
        // Lets the arm delay pass, which the dialog tests also wait out, so that the press below
        // is not ignored.
        advance(500);
        // Only the press is sent, so the pill is still held down when the picture is taken; the
        // release follows after save().
        QTest::mousePress(pressedPill, Qt::LeftButton, {}, QPoint(50, 20));
        kittest::tap(running);
        advance(60);
        save(&win, "buttons_" + t.locale);
        QTest::mouseRelease(pressedPill, Qt::LeftButton, {}, QPoint(50, 20));
    }
    // Sheet 3: line charts, four running lines with a legend and one series of dots.
    {
        Felt win;
        win.resize(440, 520);
        auto* column = new QVBoxLayout(&win);
        column->setContentsMargins(0, 8, 0, 8);
        auto* lines = new LineChart;
        lines->setFirstStep(0);
        // The four values at each step add up to zero, for instance 28 - 30 + 10 - 8 at the last
        // one, so the chart has lines on both sides of zero. Each series has seven values, for
        // steps 0 to 6.
        lines->setSeries({{russian ? "Вы" : "You", skin.accent, {0, -4, -12, -12, 4, 20, 28}, true},
                          {russian ? "Игрок 2" : "Player 2", QColor(0xFF6FB7FF), {0, -8, -8, -20, -24, -20, -30}, false},
                          {russian ? "Игрок 3" : "Player 3", QColor(0xFFE58AD6), {0, 8, 16, 24, 20, 12, 10}, false},
                          {russian ? "Игрок 4" : "Player 4", QColor(0xFF7FD8C8), {0, 4, 4, 8, 0, -12, -8}, false}});
        column->addWidget(new AppPanel(lines, {12, 10, 12, 10}, {16, 4, 16, 12}));
        auto* dots = new LineChart;
        dots->setMarkers(true);
        // Six values starting at step 7 run to step 12, which shows an axis that does not begin at
        // zero.
        dots->setFirstStep(7);
        dots->setSeries({{"Total", skin.accent, {12, -30, 44, 8, -2, 61}, true}});
        column->addWidget(new AppPanel(dots, {12, 10, 12, 10}, {16, 4, 16, 12}));
        win.show();
        save(&win, "charts_" + t.locale);
    }
    // Dialogs over a menu-like window.
    auto dialogShot = [&](const QString& name, const std::function<void(QWidget*)>& open) {
        // The order matters: the menu is shown and laid out before the dialog opens over it, so
        // the scrim has a finished window to cover. After the picture the dialog is dismissed and
        // pumped away while the window still exists.
        Felt win;
        win.resize(480, 640);
        auto* column = new QVBoxLayout(&win);
        column->setContentsMargins(40, 60, 40, 60);
        column->setSpacing(16);
        column->addWidget(text("DRAVEL", skin.accent, skin.display(44, 900, 3)), 0,
                          Qt::AlignHCenter);
        column->addStretch(1);
        for (const QString& s : {ts.resumeGame, ts.newGame, ts.playOnline, ts.settings})
            column->addWidget(new PillButton(s, {}));
        win.show();
        pump();
        open(&win);
        save(&win, name + "_" + t.locale);
        // The check keeps this helper usable with a callback that opens no dialog.
        if (DialogScrim* scrim = DialogScrim::top(&win)) scrim->dismiss();
        pump();
    };
    // The returned futures are dropped in these calls: only the look matters, and dialogShot()
    // closes the dialog itself.
    dialogShot("dialog_info", [&](QWidget* w) { showAppInfo(w, t.infoTitle, t.infoBody); });
    dialogShot("dialog_confirm", [&](QWidget* w) {
        showAppConfirm(w, ts.resetSettingsTitle, ts.resetSettingsMessage, ts.reset);
    });
    // The save flag has no effect here, as a network game leads to the information dialog. The
    // next call, with a save and no running game, gives the question about ending it.
    dialogShot("dialog_network", [&](QWidget* w) {
        confirmGameplayChange(w, true, RunningGame::online);
    });
    dialogShot("dialog_end_game", [&](QWidget* w) {
        confirmGameplayChange(w, true, RunningGame::none);
    });
    dialogShot("dialog_choice", [&](QWidget* w) {
        // "hard" is the id of the third option in both languages, so that tile is drawn as
        // selected.
        showAppChoice(w, t.choiceTitle, t.options, QStringLiteral("hard"));
    });
    dialogShot("dialog_about", [&](QWidget* w) {
        // The icon is read from the source tree. QImage does not throw for a file it cannot load;
        // it just becomes a null image.
        QImage icon(QStringLiteral(DRAVEL_SOURCE_DIR "/assets/icon/dravel_splash_icon.png"));
        showAboutGame(w, icon, russian ? "Карточная игра «Дравел»" : "Dravel Card Game", {},
                      (russian ? "Версия " : "Version ") + QStringLiteral("0.1.0 (1)"),
                      "dravel.example");
    });
    // Hinted scroll view with its chevron.
    {
        Felt win;
        win.resize(400, 420);
        auto* content = new QWidget;
        auto* v = new QVBoxLayout(content);
        // Thirty rows in a window 420 high would leave 14 units each, too little for text of size
        // 17, so the content overflows and the chevron appears.
        for (int i = 1; i <= 30; ++i)
            v->addWidget(text(QString::number(i) + ". " + t.longLabel, skin.textColor,
                              skin.body(17)));
        auto* view = new HintedScrollView(content, QMargins(24, 16, 24, 16), &win);
        // The view is a plain child without a layout, so it has to be sized by hand to fill the
        // window.
        view->setGeometry(win.rect());
        win.show();
        pump();
        // The view decides about the chevron after its first frame, so a moment has to pass before
        // the pulse can be timed.
        advance(1);
        advance(HintedScrollView::kPulseMs);
        save(&win, "scroll_view_" + t.locale);
    }
    // Boot splash: holding, and halfway through the fade.
    {
        auto* under = new Felt;
        auto* label = text(ts.newGame, skin.textColor, skin.display(30));
        auto* l = new QVBoxLayout(under);
        l->addWidget(label, 0, Qt::AlignCenter);
        BootSplash::Options o;
        o.imagePath = QStringLiteral(DRAVEL_SOURCE_DIR "/assets/icon/dravel_splash_icon.png");
        BootSplash splash(under, o);
        splash.resize(480, 640);
        splash.show();
        // Runs work that is due now without moving time.
        advance(0);
        // repaint() draws immediately, while update() would only queue the drawing, so the splash
        // has had a painted frame before time moves on.
        splash.layer()->repaint();
        advance(10);
        save(&splash, "splash_hold_" + t.locale);
        // The sum separates the holding time from the part of the fade that has passed: 900 ms,
        // then 300 ms. With the 10 ms above, the clock has moved 1210 ms in all.
        advance(900 + 300);
        save(&splash, "splash_fade_" + t.locale);
    }
    // The default locale belongs to the whole process, so English is put back for tests that run
    // later in the same program.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Runs the test once per value, English first. The last argument turns the value into a readable
// suffix for the test name, which has to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Languages, Gallery, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Russian" : "English"; });
