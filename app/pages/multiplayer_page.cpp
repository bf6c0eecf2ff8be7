/*
 * Leads the player from a form through a room's lobby to an online game, all on one page whose
 * face follows from _inRoom and _gameStarted. Player actions send messages through _client; the
 * answers reach _onMessage, which updates the fields and calls _build to make the widgets match
 * them. When a game starts, _enterGame creates the session and the table controller, and from then
 * on server messages are passed to the session as well. The board refers to the table, so it has
 * to be deleted before the table. _dropToForm is the common way back from a room or game to the
 * form.
 */
#include "pages/multiplayer_page.h"

#include "texts/texts.h"
#include "engine/game_settings.h"
#include "engine/network_session.h"
#include "engine/online_session.h"
#include "engine/storage.h"
#include "morvane/buttons.h"
#include "morvane/panels.h"
#include "morvane/skin.h"
#include "pages/game_page.h"
#include "pages/pages_log.h"
#include "pages/routes.h"
#include "table/table_controller.h"
#include "pages/ui/widgets.h"
#include "table/background.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QFontMetrics>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QValidator>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace dravel {

using namespace protocol;

namespace {

constexpr int kPanelWidth = 420;
// Applies to notices without a Retry button; one that offers Retry stays until it is replaced or
// cleared.
constexpr qint64 kNoticeMs = 4000;
constexpr int kRoomCodeMaxLength = 8; // our server's codes have 5; a little room for others

// For button callbacks that must return a future but have nothing to wait for.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Room codes as they are typed: letters and digits, upper case, spaces dropped.
class RoomCodeValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Cleans the text in place and moves the cursor with it: it ends up behind as many kept
    // characters as stood before it. Typing "ab c" with the cursor at 4 gives "ABC" with the
    // cursor at 3.
    State validate(QString& input, int& pos) const override {
        QString cleaned;
        int cursor = 0;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // isLetterOrNumber also accepts letters such as é, so the limit of 128 narrows it to
            // ASCII.
            if (c.isLetterOrNumber() && c.unicode() < 128) {
                cleaned += c.toUpper();
                if (i < pos) ++cursor;
            }
        }
        // Invalid makes the line edit refuse the change. The length is checked after cleaning, so
        // a pasted "abc de fg h" passes with 8 characters although 11 were typed.
        if (cleaned.size() > kRoomCodeMaxLength) return Invalid;
        input = cleaned;
        pos = cursor;
        // An empty field is acceptable too. Otherwise returnPressed would not fire for it, and
        // joinRoom could not ask for a code.
        return Acceptable;
    }
};

QString fieldStyle(const morvane::GameSkin& skin) {
    return QStringLiteral("QLineEdit{background:rgba(0,0,0,0.28);color:%1;border:1.5px solid %2;"
                          "border-radius:12px;padding:9px 12px;selection-background-color:%3;}"
                          "QLineEdit:focus{border-color:%3;}")
        .arg(skin.textColor.name(), skin.borderColor.name(), skin.accentDeep.name());
}

// A labelled text field: the caption above, the field below.
QWidget* labelledField(const QString& caption, QLineEdit* field, const morvane::GameSkin& skin) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(makeLabel(caption, skin.body(13, 700), skin.mutedText));
    field->setFont(skin.body(16));
    field->setStyleSheet(fieldStyle(skin));
    col->addWidget(field);
    return box;
}

// A rounded chip that can be selected (filled with the accent colour).
QPushButton* chip(const QString& text, bool selected, const morvane::GameSkin& skin) {
    auto* b = new QPushButton(text);
    b->setCheckable(true);
    b->setChecked(selected);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(skin.body(14, 700));
    b->setStyleSheet(QStringLiteral("QPushButton{background:rgba(0,0,0,0.22);color:%1;border:1.5px solid %2;"
                                    "border-radius:15px;padding:6px 14px;}"
                                    "QPushButton:checked{background:%3;color:#2A1A00;border-color:%3;}"
                                    "QPushButton:hover{border-color:%3;}")
                         .arg(skin.textColor.name(), skin.borderColor.name(), skin.accent.name()));
    // Padding of 14 and a border of 1.5 on both sides make 31 px; 34 leaves a little to spare.
    b->setMinimumWidth(QFontMetrics(b->font()).horizontalAdvance(text) + 34);
    return b;
}

// Two overlapping sheets: the copy mark beside the room code.
QIcon copyIcon(const QColor& color) {
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(6, 6, 24, 28), 5, 5);
    // The front sheet is filled with a dark colour so that it hides the corner of the sheet behind
    // it.
    p.setBrush(QColor(0x18, 0x23, 0x1D));
    p.drawRoundedRect(QRectF(18, 15, 24, 28), 5, 5);
    return QIcon(pixmap);
}

// One seat of the lobby: number in a circle, label, computer and host marks; the player's own
// row has an accent border.
class SeatRow : public QWidget {
public:
    SeatRow(int number, const QString& label, bool computer, bool host, bool mine, const morvane::GameSkin& skin)
        : _number(number), _mine(mine), _skin(skin) {
        auto* row = new QHBoxLayout(this);
        // The number circle is painted, not laid out: it covers 12 to 40 from the left, and the
        // margin of 52 keeps the label 12 px clear of it.
        row->setContentsMargins(52, 8, 14, 8);
        row->setSpacing(8);
        auto* text = makeLabel(label, skin.body(16, mine ? 700 : 400), skin.textColor);
        text->setObjectName(QStringLiteral("seatLabel"));
        row->addWidget(text, 1);
        if (computer) row->addWidget(makeLabel(QStringLiteral("🤖"), skin.body(15), skin.mutedText));
        if (host) row->addWidget(makeLabel(QStringLiteral("★"), skin.body(17), skin.accent));
        setMinimumHeight(44);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half of the 1.5 px pen falls outside the rectangle, so an inset of 1 keeps the border
        // from being cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(_mine ? _skin.accent : _skin.borderColor, 1.5));
        p.setBrush(QColor(0, 0, 0, 50));
        p.drawRoundedRect(box, 12, 12);
        const QRectF circle(12, (height() - 28) / 2.0, 28, 28);
        p.setPen(Qt::NoPen);
        p.setBrush(_skin.accentBase);
        p.drawEllipse(circle);
        p.setPen(_skin.onAccent);
        p.setFont(_skin.body(14, 800));
        p.drawText(circle, Qt::AlignCenter, QString::number(_number));
    }

private:
    int _number;
    bool _mine;
    // A copy, so painting does not depend on how long the skin passed to the constructor lives.
    morvane::GameSkin _skin;
};

// The notice at the bottom of the page: dark, rounded, an optional Retry.
class NoticeBox : public QWidget {
public:
    NoticeBox(const QString& text, std::function<void()> retry, const morvane::GameSkin& skin, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("notice"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 12, 12, 12);
        row->setSpacing(12);
        auto* label = makeLabel(text, skin.body(15), skin.textColor);
        label->setObjectName(QStringLiteral("noticeText"));
        row->addWidget(label, 1);
        // An empty function means a notice without a button.
        if (retry) {
            auto* b = new morvane::TextButton(S::current().mpRetry(), std::move(retry), morvane::TextButton::Style::link);
            b->setObjectName(QStringLiteral("retry"));
            row->addWidget(b, 0, Qt::AlignVCenter);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x20, 0x26, 0x23, 240));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// ---- Life ---------------------------------------------------------------------------------------

MultiplayerPage::MultiplayerPage(const QVariant& argument, QWidget* parent)
    : Page(parent), _client(new GameClient(this)) {
    _name = S::current().mpDefaultName();
    connect(_client, &GameClient::messageReceived, this, &MultiplayerPage::_onMessage);
    connect(_client, &GameClient::statusChanged, this, &MultiplayerPage::_onStatus);
    connect(_client, &GameClient::openFinished, this, &MultiplayerPage::_onOpenFinished);

    // The stored name and difficulty (a stored name of spaces leaves the default).
    const QString stored = GameSettings::instance().playerName();
    // _name already holds the default, so a first visit shows that.
    if (!stored.isEmpty()) _name = stored;
    // A difficulty that is missing or has an unknown name leaves the member's initial value.
    if (const auto d = Storage::getString(QString::fromLatin1(keys::mpAiDifficulty)))
        if (const auto parsed = difficultyFromName(d->toStdString())) _difficulty = *parsed;

    // The form must exist before the argument is handled, because setCode fills the code field if
    // there is one.
    _build();

    // An argument of another type yields a default MultiplayerArgs. joinCode is looked at only
    // when resume is off.
    const MultiplayerArgs args = argument.value<MultiplayerArgs>();
    if (args.resume) {
        if (const auto kept = OnlineSessionStore::load()) {
            _busy = true;
            // No _pending message is set on this path, so _onOpenFinished sends nothing once the
            // connection stands. If no session was kept, the plain form stays.
            _client->resumeSession(*kept);
            _client->open();
            _build();
        }
    } else if (!args.joinCode.trimmed().isEmpty()) {
        setCode(args.joinCode);
        joinRoom();
    }
}

MultiplayerPage::~MultiplayerPage() {
    MultiplayerSession::setActive(false);
    // Left to QWidget's own destructor, the board would go after _table, which is a member and is
    // destroyed earlier.
    delete _board; // the view and its overlays go before the table they show
    _board = nullptr;
    if (!_client) return;
    // Cut off before the client is sent to or disposed of, so that its signals no longer call into
    // a page being destroyed.
    _client->disconnect(this);
    if (quitting()) {
        // The app is closing in the middle of a game: the seat and the kept session stay, so
        // the next start takes the seat back.
        _client->dispose();
        return;
    }
    if (_inRoom) _client->send(LeaveRoom{});
    // The kept session is forgotten on a deliberate exit, so the next start does not try to return
    // to it. _gameStarted counts as well, since a deal can start the game before a room state has
    // set _inRoom.
    if (_inRoom || _gameStarted) OnlineSessionStore::clear();
    _client->dispose();
}

// The game is tested first because _inRoom usually stays true while it runs.
MultiplayerPage::Face MultiplayerPage::face() const {
    if (_gameStarted) return Face::table;
    if (_inRoom) return Face::lobby;
    return Face::form;
}

void MultiplayerPage::rebuild() { _build(); }

// From a lobby or game, Back leads to the form and the page stays open; a further Back leaves the
// page. A connection attempt is cancelled before the page goes.
void MultiplayerPage::handleBack() {
    if (_inRoom || _gameStarted) {
        leaveRoom();
        return;
    }
    if (_busy) cancelConnecting();
    navigator()->pop();
}

QAbstractButton* MultiplayerPage::button(const QString& objectName) const {
    return findChild<QAbstractButton*>(objectName);
}

// ---- Name, difficulty, code ---------------------------------------------------------------------

void MultiplayerPage::setName(const QString& name) {
    _name = name;
    _nameEdited = true;
    // setText does not emit textEdited, so _name is set directly above. The comparison avoids
    // resetting the cursor when the text is already the same.
    if (_nameField && _nameField->text() != name) _nameField->setText(name);
}

void MultiplayerPage::setCode(const QString& code) {
    _code = code;
    if (_codeField && _codeField->text() != code) _codeField->setText(code);
}

void MultiplayerPage::chooseDifficulty(AiDifficulty difficulty) {
    _difficulty = difficulty;
    try {
        Storage::putString(QString::fromLatin1(keys::mpAiDifficulty), q(difficultyName(difficulty)));
    } catch (const StorageError&) {
        // Not kept: the choice still holds for this visit.
    }
    // The chips belong to no exclusive group, so the rebuild is what unchecks the previous one. It
    // also restores the mark when the selected chip was clicked off.
    _build();
}

void MultiplayerPage::_rememberName() {
    const QString trimmed = _name.trimmed();
    // A blank name is not stored, so the name kept earlier survives.
    if (trimmed.isEmpty()) return;
    GameSettings::instance().setPlayerName(trimmed); // also the name on the table's badge
}

QString MultiplayerPage::_playerName() const {
    const QString trimmed = _name.trimmed();
    return trimmed.isEmpty() ? S::current().mpDefaultName() : trimmed;
}

// ---- Into a room --------------------------------------------------------------------------------

void MultiplayerPage::createRoom() { _start(CreateRoom{_playerName().toStdString(), _difficulty}); }

void MultiplayerPage::quickMatch() { _start(QuickMatch{_playerName().toStdString(), _difficulty}); }

void MultiplayerPage::joinRoom() {
    // The code may come from the page's argument and not from the field, so it is cleaned here
    // too: " ab cde" becomes "ABCDE".
    const QString code = _code.trimmed().remove(QLatin1Char(' ')).toUpper();
    if (code.isEmpty()) {
        _snack(S::current().mpEnterCode());
        return;
    }
    _start(JoinRoom{code.toStdString(), _playerName().toStdString()});
}

// The common way in for create, quick match, join and retry. The message is kept twice: _pending
// waits for the connection and is dropped once sent, while _lastAttempt stays for the Retry
// button. _busy remains set until a room state, an error, a failed connection or a cancel clears
// it.
void MultiplayerPage::_start(const ClientMessage& message) {
    _rememberName();
    _busy = true;
    _pending = message;
    _lastAttempt = message;
    _notice.clear();
    _build();
    if (_client->status() == ConnStatus::connected) {
        // Still connected (after "room_full", say): no new connection needed.
        _pending.reset();
        _client->send(message);
        return;
    }
    _client->open();
}

void MultiplayerPage::_onOpenFinished(bool connected) {
    // The attempt was cancelled or settled in the meantime, so its outcome no longer matters.
    if (!_busy) return;
    if (connected) {
        // Empty when a kept session is being resumed: there is nothing to ask for then.
        if (_pending) _client->send(*_pending);
        _pending.reset();
        return;
    }
    if (_client->status() == ConnStatus::reconnecting) return; // a kept session retries by itself
    _busy = false;
    _pending.reset();
    _build();
    _snack(_failureText(), true);
}

// The bad address and CA file cases return at once with the detail included. The others set a
// headline and append the detail only if there is one, so no text ends in a bare colon.
QString MultiplayerPage::_failureText() const {
    const S s = S::current();
    const QString detail = _client->failureDetail();
    QString head;
    switch (_client->lastFailure()) {
    case ConnFailure::badAddress: return s.mpErrBadAddress() + QStringLiteral(" (") + detail + QStringLiteral(")");
    case ConnFailure::caFile: return s.mpErrCaFile() + QStringLiteral(": ") + detail;
    case ConnFailure::certificate: head = s.mpErrCertificate(); break;
    case ConnFailure::lost: head = s.mpErrDisconnected(); break;
    default: head = s.mpErrUnreachable(); break;
    }
    return detail.isEmpty() ? head : head + QStringLiteral(": ") + detail;
}

void MultiplayerPage::retry() {
    // Sends the stored message unchanged, with the name and difficulty of the first try, even if
    // the form has been edited since.
    if (_lastAttempt) _start(*_lastAttempt);
}

void MultiplayerPage::cancelConnecting() {
    _client->abort();
    _busy = false;
    _inRoom = false;
    // With no pending message and _busy off, a late openFinished sends nothing and shows no error.
    _pending.reset();
    _build();
}

// ---- The server ---------------------------------------------------------------------------------

void MultiplayerPage::_onMessage(const ServerMessage& message) {
    // A page with a navigator that is no longer mounted ignores messages. A page without any
    // navigator still handles them.
    if (!isMounted() && navigator()) return;
    if (const auto* room = message.get<RoomStateMsg>()) {
        // Stored before _enterGame, which hands it to the new session.
        _lastRoomState = *room;
        _inRoom = true;
        _busy = false;
        _notice.clear();
        _roomCode = q(room->code);
        _yourSeat = room->yourSeat;
        _hostSeat = room->hostSeat;
        _seats = room->seats;
        // Covers both the host starting the game and a return to one already running. _gameStarted
        // keeps a later room state from creating a second table.
        if (room->started && !_gameStarted) _enterGame();
        _build();
    } else if (const auto* token = message.get<SessionTokenMsg>()) {
        _yourSeat = token->seat;
    } else if (message.is<DealHandMsg>()) {
        // A deal can arrive before a room state marked as started, so it opens the table as well.
        // Whichever comes first does it.
        if (!_gameStarted) {
            _enterGame();
            _build();
        }
    } else if (message.is<GameOverMsg>()) {
        // From here on _onError ignores errors and _buildTableFace shows no connection banner, so
        // the finished game stays in view even if the connection ends.
        _gameEnded = true;
        _client->finishSession();
        MultiplayerSession::setActive(false);
        _build();
    } else if (const auto* error = message.get<ErrorMsg>()) {
        _onError(*error);
    }
    // The table hears every message (after the room state _enterGame handed it).
    if (_session) _session->deliver(message);
}

// The errors fall into groups: those that end the room or the seat drop to the form, a full room
// only ends the waiting, and rejected moves are left to the table. Unknown codes are logged and
// shown as a general error.
void MultiplayerPage::_onError(const ErrorMsg& error) {
    if (_gameEnded) return;
    const S s = S::current();
    const std::string& code = error.code;
    if (code == errors::roomNotFound || code == errors::notInRoom) {
        // Read before _dropToForm clears the flag; it decides whether the text speaks of an ended
        // game or of a room not found.
        const bool hadGame = _gameStarted;
        _dropToForm();
        _snack(hadGame ? s.mpGameEnded() : s.mpErrRoomNotFound());
    } else if (code == errors::tableStuck) {
        _dropToForm();
        _snack(s.mpTableStuck());
    } else if (code == errors::roomFull) {
        // The connection is kept, so _start can send the next request over it without opening a
        // new one.
        _busy = false;
        _build();
        _snack(s.mpErrRoomFull());
    } else if (code == errors::invalidToken) {
        _dropToForm();
        _snack(s.mpErrRejoin());
    } else if (code == errors::illegalMove || code == errors::notYourTurn) {
        // The table takes the card back.
    } else if (code == errors::badRequest) {
        qCWarning(pagesLog).noquote() << "Multiplayer: server rejected a frame:" << q(error.message);
    } else {
        qCWarning(pagesLog).noquote() << "Multiplayer:" << q(code) << q(error.message);
        _busy = false;
        _build();
        _snack(s.mpErrGeneric());
    }
}

void MultiplayerPage::_onStatus(ConnStatus status) {
    if (!isMounted() && navigator()) return;
    if (_gameStarted) {
        _build(); // the connection banner follows the status
        return;
    }
    // The open's own failure is reported by _onOpenFinished; this is a drop while waiting.
    if (_busy && !_inRoom && status == ConnStatus::disconnected && !_pending) {
        _busy = false;
        _build();
        _snack(S::current().mpErrDisconnected(), true);
    }
}

// Creates the session and table but no widgets, so the caller has to call _build afterwards. The
// caller also makes sure that _gameStarted is still false.
void MultiplayerPage::_enterGame() {
    auto session = std::make_unique<NetworkSession>(*_client, _yourSeat);
    // The pointer is taken before the move. The table controller owns the session from the next
    // line on, and _session merely refers to it.
    _session = session.get();
    _table = std::make_unique<TableController>(std::move(session));
    // A stall is shown by the banner, which is made anew in _build.
    connect(_session, &GameSession::stalledChanged, this, [this] { _build(); });
    // The last room state first (names, history); the message being handled follows it.
    if (_lastRoomState) _session->deliver(ServerMessage(*_lastRoomState));
    _gameStarted = true;
    _busy = false;
    MultiplayerSession::setActive(true);
    // An online game replaces the saved local one.
    try {
        Storage::clearGameState();
    } catch (const StorageError&) {
    }
}

// ---- Leaving ------------------------------------------------------------------------------------

void MultiplayerPage::_dropToForm() {
    _client->abort();
    _busy = false;
    _inRoom = false;
    _gameStarted = false;
    _roomCode.clear();
    _seats.clear();
    _lastRoomState.reset();
    _pending.reset();
    MultiplayerSession::setActive(false);
    delete _board;
    _board = nullptr;
    // The banner is a child of the page and goes with the other children in _build; here just the
    // pointer is dropped.
    _banner = nullptr;
    // Cleared before the table, which owns the session, is destroyed.
    _session = nullptr;
    _table.reset();
    _build();
}

void MultiplayerPage::leaveRoom() {
    // Sent before _dropToForm aborts the connection.
    if (_inRoom) _client->send(LeaveRoom{});
    _dropToForm();
}

// The banner's way out, used while the connection is lost or the game stalled. The room and game
// flags stay set, so the destructor still clears the kept session.
void MultiplayerPage::leaveGame() {
    _client->abort();
    MultiplayerSession::setActive(false);
    if (navigator()) navigator()->pushAndRemove(routes::menu, {}, Navigator::Remove::clear);
}

// Changes nothing locally: the table opens when the server answers with a started room state or a
// deal.
void MultiplayerPage::startGame() { _client->send(StartGame{}); }

QString MultiplayerPage::inviteLine() const {
    // Both values go into one arg call. With chained calls, a percent code such as %20 in the
    // address could be taken for a placeholder.
    return QStringLiteral("dravel --server %1 --join %2").arg(_client->serverUrl().toString(), _roomCode);
}

void MultiplayerPage::copyCode() {
    if (_roomCode.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(inviteLine());
    _snack(S::current().mpInviteCopied());
}

// The server's computer names are English, so they are recognised by pattern and replaced with a
// text in the player's language. The number comes from the seat, not the name: "Computer 3" in
// seat 2 is labelled 2. A name such as "Computer 3b" does not match and is shown as it is.
QString MultiplayerPage::seatLabel(const SeatDto& seat) const {
    const S s = S::current();
    static const QRegularExpression computerName(QStringLiteral("^Computer \\d+$"));
    const QString name = q(seat.name);
    QString label;
    // The word "Open" counts as a free seat only if nobody is connected there and it is no
    // computer, so a connected player of that name keeps it.
    if (seat.isOpen || name.isEmpty() || (name == QLatin1String("Open") && !seat.connected && !seat.isAi))
        label = s.mpSeatOpen();
    else if (computerName.match(name).hasMatch())
        label = s.mpSeatComputer(QString::number(seat.seat));
    else
        label = name;
    if (seat.seat == _yourSeat) label += s.mpYouSuffix();
    return label;
}

// ---- Notices ------------------------------------------------------------------------------------

void MultiplayerPage::_snack(const QString& text, bool offerRetry) {
    _notice = text;
    // A resumed session has no earlier attempt to repeat, so no Retry is offered for it.
    _noticeRetry = offerRetry && _lastAttempt.has_value();
    // Without the stop, an older timer would remove the new notice early: after a notice at 0 s,
    // one set at 3 s would be gone at 4 s.
    _noticeTimer.stop();
    if (!_noticeRetry)
        _noticeTimer.start(kNoticeMs, [this] {
            _notice.clear();
            _placeNotice();
            emit changed();
        });
    _placeNotice();
    emit changed();
}

// Makes the box anew from _notice and _noticeRetry each time, so it can be called after any change
// of text, size or face. An empty text just removes the box.
void MultiplayerPage::_placeNotice() {
    delete _noticeBox;
    _noticeBox = nullptr;
    if (_notice.isEmpty()) return;
    std::function<void()> retryAction;
    if (_noticeRetry) retryAction = [this] { retry(); };
    _noticeBox = new NoticeBox(_notice, retryAction, morvane::GameSkin::of(this), this);
    // 16 px free on each side, up to a width of 560: a page 400 wide gives 368.
    const int w = std::min(width() - 32, 560);
    // Wrapped text needs a height that suits the width. If the layout reports none, the size hint
    // is used.
    const int h = _noticeBox->heightForWidth(w) > 0 ? _noticeBox->heightForWidth(w) : _noticeBox->sizeHint().height();
    _noticeBox->setGeometry((width() - w) / 2, height() - h - 24, w, h);
    _noticeBox->show();
    _noticeBox->raise();
}

// ---- Faces --------------------------------------------------------------------------------------

void MultiplayerPage::_build() {
    if (face() == Face::table) {
        _buildTableFace();
        return;
    }
    const S s = S::current();
    // Cleared before the old widgets go, so that setName, setCode and the notice code do not reach
    // deleted fields. The builders set the fields again where the new face has them.
    _nameField = nullptr;
    _codeField = nullptr;
    _noticeBox = nullptr; // freshPageColumn clears every child
    QVBoxLayout* outer = freshPageColumn(this);
    const QString title = face() == Face::form ? s.mpTitle() : s.mpRoomTitle(_roomCode);
    _bar = new TopBar(title, [this] { handleBack(); });
    outer->addWidget(_bar);

    QWidget* content = face() == Face::table ? _buildTable() : face() == Face::lobby ? _buildLobby() : _buildForm();
    auto* panel = new morvane::AppPanel(content, {20, 20, 20, 20});
    panel->setMaximumWidth(kPanelWidth);
    auto* body = new QWidget;
    auto* centre = new QVBoxLayout(body);
    // One part of the free height goes above the panel and two below, so it sits a little above
    // the middle.
    centre->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The large stretch gives the panel nearly the whole width until it reaches its maximum of
    // 420; the rest then goes to both sides equally.
    row->addWidget(panel, 100);
    row->addStretch(1);
    centre->addLayout(row);
    centre->addStretch(2);
    outer->addWidget(new FeltBackground(body), 1);
    // The notice was cleared with the other children, so it is put back over the new face.
    _placeNotice();
    emit changed();
}

QWidget* MultiplayerPage::_buildForm() {
    const S s = S::current();
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    auto* form = new QWidget;
    auto* col = new QVBoxLayout(form);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);

    _nameField = new QLineEdit(_name);
    _nameField->setObjectName(QStringLiteral("nameField"));
    _nameField->setMaxLength(24);
    // textEdited reports typing but not setText, so filling the field from code does not mark the
    // name as edited.
    connect(_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        _name = text;
        _nameEdited = true;
    });
    col->addWidget(labelledField(s.mpDisplayName(), _nameField, skin));

    // The chips in a centred wrap: three, then two.
    auto* chips = new QWidget;
    auto* chipRows = new QVBoxLayout(chips);
    chipRows->setContentsMargins(0, 0, 0, 0);
    chipRows->setSpacing(6);
    const std::vector<std::vector<AiDifficulty>> wrap = {
        {AiDifficulty::easy, AiDifficulty::normal, AiDifficulty::hard}, {AiDifficulty::neural, AiDifficulty::classicDos}};
    for (const auto& line : wrap) {
        auto* chipRow = new QHBoxLayout;
        chipRow->setSpacing(6);
        chipRow->addStretch(1);
        for (const AiDifficulty d : line) {
            QPushButton* c = chip(difficultyLabel(d), d == _difficulty, skin);
            c->setObjectName(QStringLiteral("chip_") + q(difficultyName(d)));
            connect(c, &QPushButton::clicked, this, [this, d] { chooseDifficulty(d); });
            chipRow->addWidget(c);
        }
        chipRow->addStretch(1);
        chipRows->addLayout(chipRow);
    }
    col->addWidget(chips);

    // While connecting, the form ends here: with no create, match or join button, no second
    // attempt can be started. _codeField stays null on this path.
    if (_busy) {
        col->addSpacing(6);
        auto* connecting = makeLabel(s.mpConnecting(), skin.body(15), skin.textColor, Qt::AlignCenter);
        connecting->setObjectName(QStringLiteral("connecting"));
        col->addWidget(connecting);
        auto* where = makeLabel(_client->serverUrl().toString(), skin.body(12), skin.mutedText, Qt::AlignCenter);
        col->addWidget(where);
        auto* cancel = new morvane::TextButton(s.mpCancel(), [this] { cancelConnecting(); });
        cancel->setObjectName(QStringLiteral("cancel"));
        col->addWidget(cancel, 0, Qt::AlignHCenter);
        return form;
    }

    auto* create = new morvane::AccentButton(s.mpCreateRoom(), [this] {
        createRoom();
        return done();
    });
    create->setObjectName(QStringLiteral("createRoom"));
    col->addWidget(create);
    auto* quick = new morvane::PillButton(QStringLiteral("⚡ ") + s.mpQuickMatch(), [this] { quickMatch(); });
    quick->setObjectName(QStringLiteral("quickMatch"));
    col->addWidget(quick);
    col->addWidget(new morvane::PanelDivider);

    auto* joinRow = new QHBoxLayout;
    joinRow->setSpacing(10);
    _codeField = new QLineEdit(_code);
    _codeField->setObjectName(QStringLiteral("codeField"));
    // The field is the validator's parent, so both are deleted together.
    _codeField->setValidator(new RoomCodeValidator(_codeField));
    _codeField->setPlaceholderText(QStringLiteral("ABCDE"));
    // textChanged, unlike textEdited, also reports text set by code, so _code follows the field in
    // both cases.
    connect(_codeField, &QLineEdit::textChanged, this, [this](const QString& text) { _code = text; });
    connect(_codeField, &QLineEdit::returnPressed, this, [this] { joinRoom(); });
    joinRow->addWidget(labelledField(s.mpRoomCode(), _codeField, skin), 1);
    auto* join = new morvane::PillButton(s.mpJoin(), [this] { joinRoom(); });
    join->setObjectName(QStringLiteral("join"));
    joinRow->addWidget(join, 0, Qt::AlignBottom);
    col->addLayout(joinRow);
    return form;
}

QWidget* MultiplayerPage::_buildLobby() {
    const S s = S::current();
    const morvane::GameSkin& skin = morvane::GameSkin::of(this);
    auto* lobby = new QWidget;
    auto* col = new QVBoxLayout(lobby);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(makeLabel(s.mpShareCode(), skin.body(14), skin.mutedText, Qt::AlignCenter));
    auto* code = new QPushButton(_roomCode);
    code->setIcon(copyIcon(skin.accent));
    code->setIconSize(QSize(26, 26));
    code->setLayoutDirection(Qt::RightToLeft); // the mark after the code
    code->setObjectName(QStringLiteral("copyCode"));
    code->setCursor(Qt::PointingHandCursor);
    code->setFont(skin.display(34, 900, 8));
    code->setToolTip(inviteLine());
    code->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:%1;padding:4px;}"
                                       "QPushButton:hover{color:%2;}")
                            .arg(skin.accent.name(), skin.textColor.name()));
    connect(code, &QPushButton::clicked, this, [this] { copyCode(); });
    col->addWidget(code, 0, Qt::AlignHCenter);

    for (const SeatDto& seat : _seats) {
        // An open seat gets no computer mark, even if the server flags it as one.
        const bool open = seat.isOpen || seat.name.empty();
        col->addWidget(new SeatRow(seat.seat, seatLabel(seat), seat.isAi && !open, seat.seat == _hostSeat,
                                   seat.seat == _yourSeat, skin));
    }
    col->addSpacing(4);
    // The host gets the start button; the other players see that they are waiting.
    if (_yourSeat == _hostSeat) {
        auto* start = new morvane::AccentButton(s.mpStartGame(), [this] {
            startGame();
            return done();
        });
        start->setObjectName(QStringLiteral("startGame"));
        col->addWidget(start);
        col->addWidget(makeLabel(s.mpStartGameHint(), skin.body(13), skin.mutedText, Qt::AlignCenter));
    } else {
        auto* waiting = makeLabel(s.mpWaitingHost(), skin.body(15), skin.textColor, Qt::AlignCenter);
        waiting->setObjectName(QStringLiteral("waitingHost"));
        col->addWidget(waiting);
    }
    auto* leave = new morvane::TextButton(s.mpLeaveRoom(), [this] { leaveRoom(); });
    leave->setObjectName(QStringLiteral("leaveRoom"));
    col->addWidget(leave, 0, Qt::AlignHCenter);
    return lobby;
}

// Called on each change during a game, so it must not disturb a board that is already there.
void MultiplayerPage::_buildTableFace() {
    // The board is made once and kept; only the banner over it follows the connection.
    if (!_board) {
        // Runs before the board is created, so it meets just the widgets of the previous face.
        // They are hidden now because their deletion waits for the event loop.
        for (QWidget* old : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            old->hide();
            old->deleteLater();
        }
        // The old layout would go on managing this page, while the board is placed by hand over
        // its whole area.
        delete layout();
        _noticeBox = nullptr;
        _nameField = _codeField = nullptr;
        _board = new GameBoardScaffold(*_table, true, this);
        _board->setGeometry(rect());
        _board->show();
    }
    // Made anew each time, so its text fits the present cause, and it disappears once the
    // connection is back and the game moves on.
    delete _banner;
    _banner = nullptr;
    const ConnStatus status = _client->status();
    const bool lost = status == ConnStatus::reconnecting || status == ConnStatus::disconnected;
    const bool stalled = _session && _session->stalled();
    if (!_gameEnded && (lost || stalled)) {
        _banner = _buildTable();
        _banner->setGeometry(rect());
        _banner->show();
        _banner->raise();
    }
    // After the banner, so that a notice is raised above it.
    _placeNotice();
    emit changed();
}

// The board, banner and notice are in no layout, so they are sized here. The notice is made anew
// because its height depends on the width.
void MultiplayerPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    if (_board) _board->setGeometry(rect());
    if (_banner) _banner->setGeometry(rect());
    if (_noticeBox) _placeNotice();
}

namespace {

// The connection banner: the table under black at 70 %, a panel with the title, the description
// and Leave game.
class ConnectionBanner : public QWidget {
public:
    ConnectionBanner(const QString& title, const QString& description, std::function<void()> leave, QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("connectionBanner"));
        const morvane::GameSkin& skin = morvane::GameSkin::of(parent);
        auto* box = new QWidget;
        auto* col = new QVBoxLayout(box);
        col->setSpacing(10);
        col->addWidget(makeLabel(title, skin.display(20, 900), skin.accent, Qt::AlignCenter));
        col->addWidget(makeLabel(description, skin.body(15), skin.textColor, Qt::AlignCenter));
        auto* button = new morvane::TextButton(S::current().mpLeaveGame(), std::move(leave));
        button->setObjectName(QStringLiteral("leaveGame"));
        col->addWidget(button, 0, Qt::AlignHCenter);
        auto* panel = new morvane::AppPanel(box, {20, 20, 20, 20});
        panel->setMaximumWidth(360);
        auto* outer = new QVBoxLayout(this);
        outer->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(panel, 100);
        row->addStretch(1);
        outer->addLayout(row);
        outer->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // 178 of 255 is about 70 % black.
        p.fillRect(rect(), QColor(0, 0, 0, 178));
    }
};

} // namespace

// A lost connection takes precedence over a stall when both are true. The caller sets the size and
// shows the result.
QWidget* MultiplayerPage::_buildTable() {
    const S s = S::current();
    const ConnStatus status = _client->status();
    const bool lost = status == ConnStatus::reconnecting || status == ConnStatus::disconnected;
    return new ConnectionBanner(lost ? s.mpReconnecting() : s.mpStalled(),
                                lost ? s.mpReconnectingDesc() : s.mpStalledDesc(), [this] { leaveGame(); }, this);
}

} // namespace dravel
