#pragma once
// The multiplayer page ("/multiplayer"): the form (display name, difficulty of the server's
// computer players, create a room, quick match, join by code), the lobby while seated (the room
// code to share, the seats, Start for the host) and, once the game has begun, the networked
// table under the connection banner. The page owns the one GameClient of the screen for its
// whole life and turns the server's messages and the connection's status into the face shown
// and short notices at the bottom.
//
// A failure says what failed (the server could not be reached, its certificate was refused, the
// CA file could not be read, the address is not wss://) and offers Retry; no failure is shown
// for something that was not tried.

#include "pages/navigator.h"

#include "engine/game_client.h"
#include "engine/settings_enums.h"

#include "clock/clock.h"
#include "dravel/protocol/messages.h"

#include <QtCore/QMetaType>
#include <QtCore/QPointer>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QAbstractButton;

namespace dravel {

class TopBar;
class TableController;
class NetworkSession;
class GameBoardScaffold;

// The argument of "/multiplayer": a room to join at once (`dravel --join CODE`), or the online
// game kept from an earlier run to take back.
struct MultiplayerArgs {
    QString joinCode;
    bool resume = false;
};

class MultiplayerPage : public Page {
    Q_OBJECT
public:
    enum class Face { form, lobby, table };

    explicit MultiplayerPage(const QVariant& argument = {}, QWidget* parent = nullptr);
    ~MultiplayerPage() override;

    void rebuild() override;
    void handleBack() override;

    Face face() const;
    GameClient& client() { return *_client; }
    bool busy() const { return _busy; }
    bool inRoom() const { return _inRoom; }
    bool gameEnded() const { return _gameEnded; }
    int yourSeat() const { return _yourSeat; }
    int hostSeat() const { return _hostSeat; }
    QString roomCode() const { return _roomCode; }
    AiDifficulty difficulty() const { return _difficulty; }
    QString nameText() const { return _name; }
    // The notice at the bottom (empty when none) and whether it offers Retry.
    QString notice() const { return _notice; }
    bool noticeOffersRetry() const { return _noticeRetry; }
    // The line the lobby's copy button puts on the clipboard.
    QString inviteLine() const;
    // The seat's label in the lobby ("Open", "Computer 3", a name; " (you)" for this client).
    QString seatLabel(const protocol::SeatDto& seat) const;
    const std::vector<protocol::SeatDto>& seats() const { return _seats; }

    // The networked table once the game has begun (nullptr before).
    TableController* table() const { return _table.get(); }
    NetworkSession* session() const { return _session; }
    GameBoardScaffold* board() const { return _board; }

    // The widgets the player uses (tests drive them as a player would).
    QLineEdit* nameField() const { return _nameField; }
    QLineEdit* codeField() const { return _codeField; }
    QAbstractButton* button(const QString& objectName) const;

    // ---- actions ----
    void setName(const QString& name);
    void setCode(const QString& code);
    void chooseDifficulty(AiDifficulty difficulty);
    void createRoom();
    void quickMatch();
    void joinRoom();
    void startGame();
    void retry();
    void cancelConnecting();
    void leaveRoom();
    void leaveGame();
    void copyCode();

signals:
    // The face or anything on it changed (tests and screenshots wait for it).
    void changed();

private:
    void _start(const protocol::ClientMessage& message);
    void _onOpenFinished(bool connected);
    void _onMessage(const protocol::ServerMessage& message);
    void _onStatus(ConnStatus status);
    void _onError(const protocol::ErrorMsg& error);
    void _enterGame();
    void _dropToForm();
    void _rememberName();
    QString _playerName() const;
    void _snack(const QString& text, bool offerRetry = false);
    QString _failureText() const;
    void _build();
    QWidget* _buildForm();
    QWidget* _buildLobby();
    QWidget* _buildTable();
    void _placeNotice();
    void _buildTableFace();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:

    QPointer<GameClient> _client;
    QString _name;
    QString _code;
    bool _nameEdited = false;
    AiDifficulty _difficulty = AiDifficulty::normal;
    bool _busy = false;
    bool _inRoom = false;
    bool _gameStarted = false;
    bool _gameEnded = false;
    QString _roomCode;
    int _yourSeat = 1;
    int _hostSeat = 1;
    std::vector<protocol::SeatDto> _seats;
    std::optional<protocol::RoomStateMsg> _lastRoomState;
    std::optional<protocol::ClientMessage> _pending;     // sent once the connection opens
    std::optional<protocol::ClientMessage> _lastAttempt; // what Retry sends again
    QString _notice;
    bool _noticeRetry = false;
    morvane::ClockTimer _noticeTimer;

    std::unique_ptr<TableController> _table;
    NetworkSession* _session = nullptr; // owned by _table
    GameBoardScaffold* _board = nullptr;
    QWidget* _banner = nullptr;
    TopBar* _bar = nullptr;
    QLineEdit* _nameField = nullptr;
    QLineEdit* _codeField = nullptr;
    QWidget* _noticeBox = nullptr;
};

} // namespace dravel

Q_DECLARE_METATYPE(dravel::MultiplayerArgs)
