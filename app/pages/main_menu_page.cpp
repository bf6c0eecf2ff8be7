/*
 * Builds the menu's controls from two stored values, the difficulty and whether a save exists, and
 * from the state of the online session. _loadPersistedState reads the stored values and calls
 * rebuild, which replaces the controls, places them and restores the keyboard focus. The layout
 * reads the icon buttons and footer links without a null check, so rebuild has to run before the
 * first resize; the constructor sees to that. The actions go through the navigator, and those that
 * wait for a dialog or another page check that this page still exists before they touch it.
 */
#include "pages/main_menu_page.h"

#include "art/asset_resolver.h"
#include "texts/texts.h"
#include "engine/game_settings.h"
#include "engine/storage.h"
#include "morvane/skin.h"
#include "morvane/table_strings.h"
#include "pages/ui/widgets.h"
#include "table/background.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <algorithm>
#include <cmath>

namespace dravel {

// ---- MenuButton --------------------------------------------------------------------------------

MenuButton::MenuButton(const QString& label, std::function<void()> action, QWidget* parent)
    : RaisedButton(label, false, parent), _action(std::move(action)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
}

morvane::RaisedButton::Look MenuButton::look() const {
    const morvane::GameSkin& s = skin();
    Look l{s.accentFace(), s.accentBase, QColor(0, 0, 0, 115), {6, 2}, {10, 4},
           s.display(22, 900, 1.5), 12};
    return l;
}

void MenuButton::fire() {
    // Calling an empty std::function throws, so a button made without an action does nothing
    // instead.
    if (_action) _action();
}

// ---- Wordmark ----------------------------------------------------------------------------------

Wordmark::Wordmark(QWidget* parent) : QWidget(parent) {
    // If the picture cannot be loaded, _image stays null and paintEvent draws nothing. The
    // accessible name still tells a screen reader what stands here.
    _image.load(AssetResolver::path(QStringLiteral("logo/logo.png")));
    setAccessibleName(QStringLiteral("DRAVEL"));
}

// Example: 160 requested at width 480 stays 160, since the width would allow 173.6; at width 300
// the result is 108.5.
double Wordmark::heightFor(double requested, double width, double availableHeight) {
    double h = std::min(requested, width / kAspect);
    // An infinite available height sets no limit.
    if (std::isfinite(availableHeight)) h = std::min(h, std::max(0.0, availableHeight));
    return std::max(0.0, h);
}

void Wordmark::paintEvent(QPaintEvent*) {
    if (_image.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // The largest rectangle of the logo's aspect that fits, centred. The page gives this widget
    // the full column width, so at 480 × 160 the picture is about 442 wide with some 19 px free on
    // each side.
    const double h = std::min<double>(height(), width() / kAspect);
    const double w = h * kAspect;
    p.drawImage(QRectF((width() - w) / 2, (height() - h) / 2, w, h), _image);
}

// ---- MainMenuPage ------------------------------------------------------------------------------

MainMenuPage::MainMenuPage(QWidget* parent) : Page(parent) {
    _background = new GradientNoiseBackground(this);
    _wordmark = new Wordmark(this);
    // The set of entries depends on the online session, so a change there reloads the page. The
    // connection is kept so that the destructor can end it.
    _sessionListener = connect(&MultiplayerSession::instance(), &MultiplayerSession::activeChanged,
                               this, [this] {
                                   if (isMounted()) _loadPersistedState();
                               });
    _loadPersistedState();
}

// QObject would drop the connection too, but only after this class's members are gone. Ending it
// here means the lambda cannot run on a half-destroyed page.
MainMenuPage::~MainMenuPage() { disconnect(_sessionListener); }

// Also called from the constructor, where the virtual rebuild resolves to this class's version.
void MainMenuPage::_loadPersistedState() {
    _difficulty = Storage::loadDifficulty();
    _hasSave = Storage::hasGameState();
    rebuild();
}

// The running game is asked for afresh on each call, while the save flag is the cached one. Code
// that changes _hasSave must therefore call rebuild itself if the page stays open.
MenuState MainMenuPage::menuState() const {
    return {MultiplayerSession::runningGame(), _hasSave};
}

QStringList MainMenuPage::entryLabels() const {
    QStringList labels;
    for (const MenuButton* button : _buttons) labels << button->text();
    return labels;
}

void MainMenuPage::rebuild() {
    // The old controls go after the current event (a rebuild may start inside one's handler).
    QList<QWidget*> old;
    for (MenuButton* button : _buttons) old << button;
    // These pointers are null on the first rebuild, hence the check in the loop.
    old << _rulesButton << _statisticsButton << _quitButton << _imprint << _website << _separator;
    for (QWidget* w : old)
        if (w) {
            // Hidden at once, so that old and new controls are not seen together until the
            // deferred deletion happens.
            w->hide();
            w->deleteLater();
        }
    _buttons.clear();

    const morvane::TableStrings& t = morvane::TableStrings::forLocale(S::defaultLocale());
    const MenuState state = menuState();
    // The order of the add calls is the order on screen and the order of entryLabels. A child
    // added to a visible parent stays hidden until it is shown, hence the show call.
    auto add = [this](const QString& label, void (MainMenuPage::*action)()) {
        auto* button = new MenuButton(label, [this, action] { (this->*action)(); }, this);
        button->show();
        _buttons << button;
    };
    // During an online game the list is resume, leave and settings; otherwise it is resume, new
    // game, play online and settings. Resume appears in either case only when canResume allows it.
    if (state.canResume()) add(t.resumeGame, &MainMenuPage::_resume);
    if (state.runningGame == RunningGame::online) add(t.leaveGame, &MainMenuPage::_leaveMultiplayerGame);
    if (state.runningGame != RunningGame::online) {
        add(t.newGame, &MainMenuPage::_newGame);
        add(t.playOnline, &MainMenuPage::_newRoom);
    }
    add(t.settings, &MainMenuPage::_openSettings);

    const S s = S::current();
    _rulesButton = new morvane::CircleIconButton(morvane::Glyph::question, QColor(0xFF9E9E9E), s.menuRules(),
                                                 [this] { _openRules(); }, this);
    _rulesButton->setToolTip(s.menuRules());
    _statisticsButton = new morvane::CircleIconButton(morvane::Glyph::chart, QColor(0xFF9E9E9E), s.statisticsTitle(),
                                                      [this] { _openStatistics(); }, this);
    _statisticsButton->setToolTip(s.statisticsTitle());
    _quitButton = new morvane::CircleIconButton(morvane::Glyph::close, QColor(0xFFE53935), s.quitConfirm(),
                                                [this] { _onQuitPressed(); }, this);
    _quitButton->setToolTip(s.quitConfirm());
    _imprint = new morvane::TextButton(QStringLiteral("Impressum"), [] { openUrl(imprintAddress()); },
                                       morvane::TextButton::Style::muted, this);
    _website = new morvane::TextButton(s.menuWebsite(), [] {
        openUrl(websiteFor(GameSettings::instance().effectiveLocale().left(2)));
    }, morvane::TextButton::Style::muted, this);
    for (morvane::TextButton* link : {_imprint, _website}) {
        QFont font = morvane::GameSkin::of(this).body(13);
        font.setUnderline(true);
        link->setFont(font);
        link->setCursor(Qt::PointingHandCursor);
    }
    _separator = makeLabel(QStringLiteral("|"), morvane::GameSkin::of(this).body(13), QColor(0xFF8A8A8A),
                           Qt::AlignCenter, false);
    // setParent leaves a widget hidden, so the label is shown with the others in the loop below.
    _separator->setParent(this);
    for (QWidget* w : {static_cast<QWidget*>(_rulesButton), static_cast<QWidget*>(_statisticsButton),
                       static_cast<QWidget*>(_quitButton),
                       static_cast<QWidget*>(_imprint), static_cast<QWidget*>(_website),
                       static_cast<QWidget*>(_separator)})
        w->show();
    _layoutContent();
    // Comes last because the new buttons must exist. It does nothing while the page is hidden, as
    // in the constructor; showEvent then tries again.
    _focusFirstEntry();
}

void MainMenuPage::resizeEvent(QResizeEvent*) { _layoutContent(); }

void MainMenuPage::showEvent(QShowEvent* e) {
    Page::showEvent(e);
    _focusFirstEntry();
}

// A player on the keyboard (back from a game with Escape, or after a rebuild made the entries
// anew) finds the focus, ringed, on the first entry rather than nowhere.
void MainMenuPage::_focusFirstEntry() {
    if (_buttons.isEmpty() || !isVisible() || !morvane::keyboardInUse()) return;
    const QWidget* focus = QApplication::focusWidget();
    // A visible control of this page that has the focus keeps it. The buttons a rebuild replaced
    // are already hidden, so they do not count.
    if (focus && focus->isVisible() && isAncestorOf(focus)) return;
    _buttons.first()->setFocus(Qt::TabFocusReason);
}

void MainMenuPage::_layoutContent() {
    _background->setGeometry(rect());
    const int available = std::max(0, height() - kBottomFree);
    _tall = tallFor(available);
    const int n = static_cast<int>(_buttons.size());
    constexpr int kButton = morvane::RaisedButton::kHeight;
    const QSize icon = _rulesButton->sizeHint();
    constexpr int kEdge = 16;

    if (_tall) {
        const int width = std::min(480, this->width() - 2 * kEdge);
        // Gaps lie between buttons, so there is one fewer than buttons: four of 62 px take 4 × 62
        // + 3 × 12 = 284.
        const int buttons = n * kButton + std::max(0, n - 1) * 12;
        const int rest = buttons + 32 + icon.height();
        // The wordmark shrinks first when the height runs out, and so does its gap.
        const double wordmark = Wordmark::heightFor(160, width, available - rest - 44);
        const int gap = wordmark > 0 ? 44 : 0;
        const int total = static_cast<int>(std::lround(wordmark)) + gap + rest;
        // Content taller than the space starts at the top edge instead of above it.
        int y = std::max(0, (available - total) / 2);
        const int x = (this->width() - width) / 2;
        _wordmark->setGeometry(x, y, width, static_cast<int>(std::lround(wordmark)));
        y += static_cast<int>(std::lround(wordmark)) + gap;
        for (MenuButton* button : _buttons) {
            button->setGeometry(x, y, width, kButton);
            y += kButton + 12;
        }
        // The loop has already added 12 below the last button; this makes the distance to the
        // icons 32.
        y += 32 - 12;
        _layoutIcons(y);
    } else {
        const int width = std::min(620, this->width() - 2 * kEdge);
        constexpr int kWrapButton = 270;
        // The last button of a line needs no gap, so one gap is added to the width before
        // dividing. Two buttons need 2 × 270 + 16 = 556: at 620 wide 636 / 286 gives 2, at 555
        // wide 571 / 286 gives 1.
        const int perLine = std::max(1, (width + 16) / (kWrapButton + 16));
        // Division rounded up: three entries at two per line give (3 + 1) / 2 = 2 lines.
        const int lines = (n + perLine - 1) / perLine;
        const int wrap = lines * kButton + std::max(0, lines - 1) * 10;
        const double wordmark = Wordmark::heightFor(0.12 * available, width, available);
        const int total = static_cast<int>(std::lround(wordmark)) + 18 + wrap + 18 + icon.height();
        int y = std::max(0, (available - total) / 2);
        _wordmark->setGeometry((this->width() - width) / 2, y, width, static_cast<int>(std::lround(wordmark)));
        y += static_cast<int>(std::lround(wordmark)) + 18;
        for (int line = 0; line < lines; ++line) {
            const int first = line * perLine;
            // The last line may hold fewer buttons and is centred by its own width, so a single
            // leftover stands in the middle.
            const int count = std::min(perLine, n - first);
            const int lineWidth = count * kWrapButton + (count - 1) * 16;
            int x = (this->width() - lineWidth) / 2;
            for (int i = 0; i < count; ++i) {
                _buttons[first + i]->setGeometry(x, y, kWrapButton, kButton);
                x += kWrapButton + 16;
            }
            y += kButton + 10;
        }
        // As in the tall arrangement: the loop left 10, the icons want 18.
        y += 18 - 10;
        _layoutIcons(y);
    }

    // The footer: 8 px above the bottom edge, centred.
    const QSize imprint = _imprint->sizeHint();
    const QSize website = _website->sizeHint();
    // The separator's text is centred in its label, so the extra 8 px become 4 on each side.
    const int sep = _separator->sizeHint().width() + 8;
    const int footerWidth = imprint.width() + sep + website.width();
    const int footerHeight = std::max(imprint.height(), website.height());
    // Measured from the full page height, not from available: the footer stands in the strip
    // kBottomFree keeps clear.
    const int fy = height() - 8 - footerHeight;
    int fx = (this->width() - footerWidth) / 2;
    _imprint->setGeometry(fx, fy, imprint.width(), footerHeight);
    fx += imprint.width();
    _separator->setGeometry(fx, fy, sep, footerHeight);
    fx += sep;
    _website->setGeometry(fx, fy, website.width(), footerHeight);
}

void MainMenuPage::_layoutIcons(int y) {
    const QList<QWidget*> icons{_rulesButton, _statisticsButton, _quitButton};
    const QSize icon = _rulesButton->sizeHint();
    constexpr int kGap = 16;
    // Each icon is counted with a gap and the surplus one is taken off: at 40 px wide, 3 × 56 - 16
    // = 152. All three take the rules button's size.
    int x = (width() - (static_cast<int>(icons.size()) * (icon.width() + kGap) - kGap)) / 2;
    for (QWidget* button : icons) {
        button->setGeometry(x, y, icon.width(), icon.height());
        x += icon.width() + kGap;
    }
}

// ---- Actions -----------------------------------------------------------------------------------

void MainMenuPage::_resume() {
    // During an online game the menu lies on top of the game page, so going back means taking the
    // menu off.
    if (MultiplayerSession::active()) {
        navigator()->pop();
        return;
    }
    // Storage is asked again instead of trusting _hasSave, which dates from the last load.
    if (Storage::hasGameState()) {
        navigator()->pushAndRemove(routes::game, QVariant::fromValue(GameArgs{_difficulty, true}),
                                   Navigator::Remove::keepFirst);
    } else {
        // The save has vanished (found corrupt, say): the entry goes.
        _hasSave = false;
        rebuild();
    }
}

void MainMenuPage::_newGame() {
    // Clears the old save before the game page opens, so the abandoned game cannot be resumed
    // later. The difficulty is read when this runs, so a choice made in the settings counts.
    auto start = [this] {
        Storage::clearGameState();
        _hasSave = false;
        navigator()->pushAndRemove(routes::game, QVariant::fromValue(GameArgs{_difficulty, false}),
                                   Navigator::Remove::keepFirst);
    };
    // The question is asked only when there is a save to lose and the player wants confirmations.
    if (_hasSave && GameSettings::instance().confirmQuit()) {
        const S s = S::current();
        QPointer<MainMenuPage> self(this);
        morvane::showAppConfirm(this, s.newGameTitle(), s.newGameBody(), s.menuNewGame())
            .then(this, [self, start](bool confirmed) {
                // start uses the raw this pointer, so the page must be checked before it is
                // called.
                if (confirmed && self && self->isMounted()) start();
            });
        return;
    }
    start();
}

void MainMenuPage::_newRoom() {
    // The local save is not touched here. MultiplayerPage clears it once an online game really
    // begins.
    navigator()->pushAndRemove(routes::multiplayer, {}, Navigator::Remove::keepFirst);
}

void MainMenuPage::_openSettings() {
    QPointer<MainMenuPage> self(this);
    navigator()->push(routes::options, QVariant::fromValue(_difficulty)).then(this, [self](const QVariant& result) {
        // canConvert alone would also accept types Qt can turn into the enum, such as a number, so
        // the exact type is required too. Leaving the settings without a result keeps the current
        // difficulty.
        if (self && result.canConvert<AiDifficulty>() && result.metaType() == QMetaType::fromType<AiDifficulty>())
            self->_difficulty = result.value<AiDifficulty>();
    });
}

void MainMenuPage::_openRules() { navigator()->push(routes::rules); }

void MainMenuPage::_openStatistics() { navigator()->push(routes::statistics); }

void MainMenuPage::_leaveMultiplayerGame() {
    const S s = S::current();
    QPointer<MainMenuPage> self(this);
    morvane::showAppConfirm(this, s.mpLeaveGame(), s.mpLeaveGameMessage(),
                            morvane::TableStrings::forLocale(S::defaultLocale()).leaveGame)
        .then(this, [self](bool confirmed) {
            // Nothing is sent to the server from here; MultiplayerPage's destructor sends
            // LeaveRoom if the player is in a room.
            if (confirmed && self && self->isMounted())
                self->navigator()->pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
        });
}

void MainMenuPage::_onQuitPressed() {
    if (!GameSettings::instance().confirmQuit()) {
        quitApp();
        return;
    }
    const S s = S::current();
    QPointer<MainMenuPage> self(this);
    morvane::showAppConfirm(this, s.quitTitle(), s.quitMessage(), s.quitConfirm())
        .then(this, [self](bool confirmed) {
            // Quitting uses no navigator, so it is enough that the page exists; it need not be
            // mounted.
            if (confirmed && self) quitApp();
        });
}

} // namespace dravel
