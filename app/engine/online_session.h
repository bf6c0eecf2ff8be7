#pragma once
// The online game a player sits in, kept between runs: an app closed or killed in the middle of
// an online game takes its seat back on the next start with the same server, room and token.
//
// The session token is a secret (it gives the seat to whoever holds it), so it is not kept in
// the preferences store: it has a file of its own beside it, readable and writable by the user
// only, written atomically, and it never reaches the log.

#include <QtCore/QString>

#include <optional>

namespace dravel {

struct OnlineSession {
    QString serverUrl;
    QString roomCode;
    QString token;
    bool complete() const { return !serverUrl.isEmpty() && !roomCode.isEmpty() && !token.isEmpty(); }
    friend bool operator==(const OnlineSession&, const OnlineSession&) = default;
};

class OnlineSessionStore {
public:
    // The kept session, or nothing (no file, or one that does not hold a complete session).
    static std::optional<OnlineSession> load();
    // Replaces the kept session. A failed write is logged and otherwise ignored: the game goes
    // on, only a restart could not rejoin.
    static void save(const OnlineSession& session);
    static void clear();
    // Beside the preferences file (so tests that move the store move this too).
    static QString fileName();
};

} // namespace dravel
