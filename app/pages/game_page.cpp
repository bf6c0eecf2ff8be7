/*
 * Puts the offline game on screen and ties its widgets to the table controller. The page owns the
 * controller and a scaffold; the scaffold stacks the felt, the table view, the round buttons and
 * the overlays over one another. Input runs from the buttons and overlay callbacks into the
 * controller, whose signals come back to add, update or remove overlays. Each overlay has one
 * pointer in the scaffold, which is null while that overlay is closed and so also decides whether
 * it may be opened. The scaffold refers to the controller without owning it, so it has to be
 * destroyed first.
 */
#include "pages/game_page.h"

#include "texts/texts.h"
#include "engine/game_settings.h"
#include "table/background.h"
#include "table/game_audio.h"
#include "table/table_controller.h"
#include "table/table_view.h"

#include <QtGui/QAction>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace dravel {

// ---- DesktopMenuButton -------------------------------------------------------------------------

DesktopMenuButton::DesktopMenuButton(std::function<void()> action, QWidget* parent, Glyph glyph)
    : QAbstractButton(parent), _action(std::move(action)), _glyph(glyph) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    const S s = S::current();
    const QString name = glyph == Glyph::undo   ? s.undoButton()
                         : glyph == Glyph::hint ? s.hintButton()
                                                : s.menuTooltip();
    setToolTip(name);
    setAccessibleName(name);
    // The same rest values that _animate returns to when the button is neither hovered nor
    // pressed.
    _scale.setValue(1.0);
    _opacity.setValue(0.72);
    _scale.onTick([this] { update(); });
    _opacity.onTick([this] { update(); });
}

// Takes its targets from the two flags, so callers set those first. A press outranks a hover for
// the scale: 0.94 while held, 1.04 when only hovered. Opacity looks at the hover alone.
void DesktopMenuButton::_animate() {
    _scale.animateTo(_pressed ? 0.94 : _hovered ? 1.04 : 1.0, 90);
    _opacity.animateTo(_hovered ? 1.0 : 0.72, 160);
    update();
}

void DesktopMenuButton::changeEvent(QEvent* e) {
    QAbstractButton::changeEvent(e);
    if (e->type() != QEvent::EnabledChange) return;
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (!isEnabled()) {
        // Dropping the press here means that a button disabled while held does not act on a later
        // release, even if it has been enabled again by then.
        _hovered = _pressed = false;
        _animate();
    }
    update();
}

void DesktopMenuButton::enterEvent(QEnterEvent*) {
    _hovered = true;
    _animate();
}

void DesktopMenuButton::leaveEvent(QEvent*) {
    _hovered = false;
    // Leaving cancels a press, because the release handler does nothing once this flag is down.
    _pressed = false;
    _animate();
}

// The base class handler is not called, so a mouse click emits no clicked() signal; what the
// button does has to be given as its action.
void DesktopMenuButton::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _pressed = true;
    _animate();
    e->accept();
}

void DesktopMenuButton::mouseReleaseEvent(QMouseEvent* e) {
    if (!_pressed) return;
    _pressed = false;
    _animate();
    e->accept();
    // Releasing outside the button cancels the click. The action runs last and nothing of the
    // button is touched after it, as an action may leave the page.
    if (rect().contains(e->position().toPoint()) && _action) _action();
}

void DesktopMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // Moving the origin to the centre before scaling makes the button grow and shrink around its
    // middle, and lets all shapes below use coordinates around (0, 0).
    p.translate(c);
    p.scale(_scale.value(), _scale.value());
    // The factors multiply: a disabled button at rest is drawn at 0.72 * 0.45 = 0.324.
    p.setOpacity(_opacity.value() * (isEnabled() ? 1.0 : 0.45));
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 20, 20);
    if (_hovered) {
        p.save();
        p.translate(0, 3);
        p.setPen(Qt::NoPen);
        // A soft shadow from four faint discs of radius 26, 24.5, 23 and 21.5. They overlap, so
        // the darkness builds up towards the middle. The save and restore around them keep the
        // downward shift away from the disc and the icon.
        for (int i = 4; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawEllipse(QPointF(0, 0), 20 + i * 1.5, 20 + i * 1.5);
        }
        p.restore();
    }
    p.fillPath(circle, QColor(0, 0, 0, _hovered ? 128 : 102));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    paintIcon(p);
}

// Expects the painter as paintEvent leaves it: origin at the centre, scale and opacity applied,
// round white pen set.
void DesktopMenuButton::paintIcon(QPainter& p) {
    switch (_glyph) {
    case Glyph::menu:
        for (int i = -1; i <= 1; ++i) p.drawLine(QPointF(-8, i * 6.0), QPointF(8, i * 6.0));
        return;
    case Glyph::undo: {
        // An arrow turning back: an arc over the top from the right, its head at the left.
        QPainterPath arc;
        // Qt counts path angles in degrees counterclockwise from the right. The arc starts at -60,
        // lower right, and sweeps 230 to end at 170, near (-6.9, -0.2). The tip is placed from
        // that end point, at about (-7.4, 3.3), so the head follows if the ring changes.
        const QRectF ring(-7, -6, 15, 14);
        arc.arcMoveTo(ring, -60);
        arc.arcTo(ring, -60, 230);
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        const QPointF tip = arc.currentPosition() + QPointF(-0.5, 3.5);
        p.drawLine(tip, tip + QPointF(-4.5, -4));
        p.drawLine(tip, tip + QPointF(4.5, -3));
        return;
    }
    case Glyph::hint: {
        // A light bulb: the glass, its neck and the screw.
        p.setBrush(Qt::NoBrush);
        QPainterPath glass;
        // The arc runs from -50 over the top to 230, leaving an 80 degree gap at the bottom. It
        // ends at the lower left, so the neck must go to its left corner first; the other order
        // would cross the lines.
        const QRectF ring(-6.5, -11, 13, 13);
        glass.arcMoveTo(ring, -50);
        glass.arcTo(ring, -50, 280);
        glass.lineTo(-3, 5);
        glass.lineTo(3, 5);
        glass.closeSubpath();
        p.drawPath(glass);
        p.drawLine(QPointF(-3, 8.5), QPointF(3, 8.5));
        return;
    }
    }
}

// ---- SoundButton -------------------------------------------------------------------------------

SoundButton::SoundButton(QWidget* parent) : DesktopMenuButton([] { GameAudio::toggleSound(); }, parent) {
    setObjectName(QStringLiteral("soundButton"));
    // The icon and texts follow the setting rather than the click, so a change made by the M key
    // or elsewhere shows here too.
    connect(&GameSettings::instance(), &GameSettings::changed, this, &SoundButton::_follow);
    // The signal reports later changes only; this call sets the first state and replaces the texts
    // given by the base constructor.
    _follow();
}

bool SoundButton::muted() const { return !GameSettings::instance().soundOn(); }

void SoundButton::_follow() {
    const S s = S::current();
    const QString tip = muted() ? s.soundOffTooltip() : s.soundOnTooltip();
    setToolTip(tip);
    setAccessibleName(tip);
    update();
}

void SoundButton::paintIcon(QPainter& p) {
    // The speaker: a small box and its cone, pointing right.
    QPainterPath speaker;
    speaker.moveTo(-10, -3.5);
    speaker.lineTo(-6, -3.5);
    speaker.lineTo(-1, -8);
    speaker.lineTo(-1, 8);
    speaker.lineTo(-6, 3.5);
    speaker.lineTo(-10, 3.5);
    speaker.closeSubpath();
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    if (muted()) {
        p.drawLine(QPointF(3, -4.5), QPointF(11, 4.5));
        p.drawLine(QPointF(3, 4.5), QPointF(11, -4.5));
        return;
    }
    // drawArc takes sixteenths of a degree. Both waves span -50 to 50 degrees, open towards the
    // speaker, with their right edges at x = 5 and x = 13.
    p.drawArc(QRectF(-3, -5, 8, 10), -50 * 16, 100 * 16);
    p.drawArc(QRectF(-3, -10, 16, 20), -50 * 16, 100 * 16);
}

// ---- GameMenuAccess ----------------------------------------------------------------------------

GameMenuAccess::GameMenuAccess(TableController& table, bool online, QWidget* parent)
    : QWidget(parent), _online(online) {
    _view = new TableView(table, this);
    _button = new DesktopMenuButton([this] { _openMenu(); }, this);
    _button->raise();
}

void GameMenuAccess::_openMenu() {
    Navigator* navigator = Navigator::root();
    // Used only without a root navigator: climbs the parents until a page yields one. If none
    // does, the menu request is dropped.
    for (QWidget* w = parentWidget(); w && !navigator; w = w->parentWidget())
        if (auto* page = qobject_cast<Page*>(w)) navigator = page->navigator();
    if (!navigator) return;
    // An online game stays in the stack beneath the menu, while an offline one is cleared away
    // with every other route.
    if (_online)
        navigator->push(routes::menu);
    else
        navigator->pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
}

void GameMenuAccess::resizeEvent(QResizeEvent*) {
    _view->setGeometry(rect());
    // Still right after the scaffold has taken the button as its own child, since this widget
    // fills the scaffold from (0, 0) and both share coordinates.
    _button->move(10, 10);
}

// ---- GameBoardScaffold -------------------------------------------------------------------------

GameBoardScaffold::GameBoardScaffold(TableController& table, bool online, QWidget* parent)
    : QWidget(parent), _table(table) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(GameSettings::instance().feltBaseColor()));
    setPalette(palette);
    // Siblings stack in order of creation, so the felt has to come before the table view.
    _backdrop = new FeltBackdrop(this);
    _access = new GameMenuAccess(table, online, this);
    // The round menu button lies above everything the scaffold shows, overlays included.
    _access->menuButton()->setParent(this);
    _access->menuButton()->move(10, 10);
    // Changing the parent hides a widget, so it must be shown again.
    _access->menuButton()->show();
    _sound = new SoundButton(this);
    _sound->move(10 + _access->menuButton()->width(), 10);
    _sound->show();
    _soundAction = new QAction(this);
    _soundAction->setShortcut(QKeySequence(Qt::Key_M));
    // M works only while the focus is in the scaffold or one of its children.
    _soundAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(_soundAction, &QAction::triggered, this, [] { GameAudio::toggleSound(); });
    addAction(_soundAction);
    if (!online) {
        // A column under the round menu button: the top row beside it belongs to the left
        // opponent's cards, which reach it on a narrow window.
        const int step = _access->menuButton()->height() + 4;
        // For a button 44 high, step is 48, which puts undo at y = 58 and hint at y = 106.
        const int first = 10 + step;
        _undo = new DesktopMenuButton([this] { _table.undo(); }, this, DesktopMenuButton::Glyph::undo);
        _hint = new DesktopMenuButton([this] { _table.hint(); }, this, DesktopMenuButton::Glyph::hint);
        _undo->move(10, first);
        _hint->move(10, first + step);
        // The signals connected below report changes only, so the starting state is read here.
        _undo->setEnabled(table.undoAvailable());
        _hint->setEnabled(table.hintAvailable());
        connect(&table, &TableController::undoAvailableChanged, _undo, &QWidget::setEnabled);
        connect(&table, &TableController::hintAvailableChanged, _hint,
                [this] { _hint->setEnabled(_table.hintAvailable()); });
        _undo->show(); // neither takes the focus: the table keeps the keyboard
        _hint->show();
    }
    connect(&table, &TableController::overlayAdded, this, &GameBoardScaffold::_addOverlay);
    connect(&table, &TableController::overlayRemoved, this, &GameBoardScaffold::_removeOverlay);
    connect(&GameSettings::instance(), &GameSettings::changed, this, [this] {
        QPalette p = this->palette();
        p.setColor(QPalette::Window, QColor::fromRgba(GameSettings::instance().feltBaseColor()));
        setPalette(p);
    });
    connect(&table, &TableController::summaryChanged, this, [this] {
        // Only the round statistics are refreshed; the game over view keeps its own copy of the
        // summary from when it was opened.
        if (_roundStats && _table.summary()) _roundStats->setSummary(*_table.summary());
    });
    connect(&table, &TableController::waitingForRoundChanged, this, [this](bool waiting) {
        if (_roundStats) _roundStats->setWaitingForRound(waiting);
    });
    connect(&table, &TableController::tutorialRoundChanged, this, [this] {
        // A new round while the tutorial is open: show that round's.
        if (_tutorial && _table.tutorialRound() && *_table.tutorialRound() != _tutorial->round()) {
            // Removal must come first, because _addOverlay ignores the name while _tutorial is
            // still set.
            _removeOverlay(TableController::kTutorial);
            _addOverlay(TableController::kTutorial);
        }
    });
    // Catches up with overlays the controller opened before the connections above existed.
    for (const QString& name : table.overlays()) _addOverlay(name);
}

GameBoardScaffold::~GameBoardScaffold() = default;

// Opens an overlay only if it is not open yet and the controller has the data it shows. Otherwise,
// or for an unknown name, nothing happens, so a repeated name is harmless.
void GameBoardScaffold::_addOverlay(const QString& name) {
    QWidget* overlay = nullptr;
    if (name == TableController::kRoundStats && !_roundStats && _table.summary()) {
        _roundStats = new RoundStatsOverlay(*_table.summary(), [this] { _table.continueToNextRound(); }, this);
        _roundStats->setWaitingForRound(_table.waitingForRound());
        overlay = _roundStats;
    } else if (name == TableController::kTutorial && !_tutorial && _table.tutorialRound()) {
        _tutorial = new TutorialOverlay(*_table.tutorialRound(), [this] { _table.dismissTutorial(); }, this);
        overlay = _tutorial;
    } else if (name == TableController::kGameOver && !_gameOver && _table.summary()) {
        // The callback may outlive the scaffold, so it holds a guarded pointer and returns a
        // finished future when the scaffold is gone.
        QPointer<GameBoardScaffold> self(this);
        _gameOver = new GameOverOverlay(*_table.summary(), _table.seatNames(), [self]() -> QFuture<void> {
            if (!self) return QtFuture::makeReadyFuture();
            // Done before leaving and regardless of whether the overlay is still open, so the
            // finished game is not kept as a saved one.
            self->_table.clearSavedGame();
            // Still shown: to the menu with every other route cleared.
            if (self->_gameOver) {
                for (QWidget* w = self->parentWidget(); w; w = w->parentWidget())
                    if (auto* page = qobject_cast<Page*>(w)) {
                        if (page->isMounted())
                            page->navigator()->pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
                        // The nearest page decides, mounted or not; pages further out are not
                        // asked.
                        break;
                    }
            }
            return QtFuture::makeReadyFuture();
        }, this);
        overlay = _gameOver;
    }
    if (!overlay) return;
    // Layout otherwise runs only on a resize, so a new overlay needs its size now.
    overlay->setGeometry(rect());
    overlay->show();
    // The round menu button and the sound switch stay above the overlays.
    _access->menuButton()->raise();
    _sound->raise();
}

void GameBoardScaffold::_removeOverlay(const QString& name) {
    QWidget* overlay = name == TableController::kRoundStats ? static_cast<QWidget*>(_roundStats)
                       : name == TableController::kTutorial ? static_cast<QWidget*>(_tutorial)
                       : name == TableController::kGameOver ? static_cast<QWidget*>(_gameOver)
                                                   : nullptr;
    if (!overlay) return;
    overlay->hide();
    // Deletion is deferred because the removal can come from a callback of the overlay itself,
    // which must survive until that call returns.
    overlay->deleteLater();
    // The pointers are cleared at once, without waiting for the deletion, so the same overlay can
    // be opened again right away.
    if (name == TableController::kRoundStats) _roundStats = nullptr;
    if (name == TableController::kTutorial) _tutorial = nullptr;
    if (name == TableController::kGameOver) _gameOver = nullptr;
    // The focus may have been inside the overlay; without this the table would not get the
    // keyboard back.
    _access->view()->setFocus();
}

void GameBoardScaffold::_layout() {
    _backdrop->setGeometry(rect());
    _access->setGeometry(rect());
    for (QWidget* overlay : {static_cast<QWidget*>(_roundStats), static_cast<QWidget*>(_tutorial),
                             static_cast<QWidget*>(_gameOver)})
        if (overlay) overlay->setGeometry(rect());
}

void GameBoardScaffold::resizeEvent(QResizeEvent*) { _layout(); }

// ---- MainGamePage ------------------------------------------------------------------------------

GameArgs MainGamePage::argsFrom(const QVariant& argument) {
    // The type must match exactly: full arguments are taken as they are, a bare difficulty starts
    // a new game, and anything else, an empty variant included, gives a new game at normal
    // difficulty.
    if (argument.metaType() == QMetaType::fromType<GameArgs>()) return argument.value<GameArgs>();
    if (argument.metaType() == QMetaType::fromType<AiDifficulty>()) return {argument.value<AiDifficulty>(), false};
    return {AiDifficulty::normal, false};
}

// The controller is built from _args, and members are initialised in the order the class declares
// them, so _args has to be declared before _table.
MainGamePage::MainGamePage(const QVariant& argument, QWidget* parent)
    : Page(parent), _args(argsFrom(argument)),
      _table(std::make_unique<TableController>(_args.difficulty, _args.resume)) {
    _scaffold = new GameBoardScaffold(*_table, false, this);
    _scaffold->menuAccess()->view()->setFocus();
}

// Members are destroyed before the base class deletes child widgets. Left to that, the scaffold
// would outlive the controller it refers to.
MainGamePage::~MainGamePage() {
    // The view and the overlays go before the table they show.
    delete _scaffold;
}

// Going back does the same as the round menu button.
void MainGamePage::handleBack() { _scaffold->menuAccess()->_openMenu(); }

void MainGamePage::resizeEvent(QResizeEvent*) { _scaffold->setGeometry(rect()); }

} // namespace dravel
