#pragma once
// The command line of dravel-server.

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <variant>

namespace dravel::server {

struct ServerOptions {
    QString address = QStringLiteral("0.0.0.0");
    quint16 port = 8443;          // 0: any free port (the log line names it)
    QString certFile;             // PEM certificate chain (wss)
    QString keyFile;              // PEM private key, unencrypted (wss)
    bool insecureLoopback = false;// plain ws, only on a loopback address
    int turnDeadlineMs = 30000;   // time a human has for a card
    int thinkMs = 800;            // computer players' pause before a card
    int readyTimeoutMs = 60000;   // wait between rounds for the humans to be ready
    int quickMatchWaitMs = 10000; // a quick-match room starts after this even when not full
    int lobbyGraceMs = 60000;     // a disconnected human keeps a lobby seat this long
    int stuckMs = 300000;         // no human acted this long: the game is ended
    int finishedLingerMs = 60000; // a finished game's room stays for late messages
    int idleUnseatedMs = 120000;  // a connection outside any room is closed after this
    int pingIntervalMs = 30000;   // seated connections are pinged; silent for two intervals: dropped
    int maxRooms = 2000;
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32; // 0: no limit
    int messagesPerSecond = 10;   // rate limit per connection (burst: three seconds' worth)
    QString modelFile;            // neural model for the "neural" difficulty
    bool quiet = false;           // no per-event log lines
};

struct HelpRequested {
    QString text;
};

// The options, the help text for --help, or an error text for anything invalid.
using ParsedOptions = std::variant<ServerOptions, HelpRequested, QString>;
ParsedOptions parseServerOptions(const QStringList& arguments);

} // namespace dravel::server
