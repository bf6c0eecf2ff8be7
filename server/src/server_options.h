#pragma once
// The command line of dravel-server. Every limit the server applies to its peers is an option
// here, with a default that is safe on the open internet.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dravel::server {

struct ServerOptions {
    std::string address = "0.0.0.0";
    int port = 8443;              // 0: any free port (the log line names it)
    std::string certFile;         // PEM certificate chain (wss)
    std::string keyFile;          // PEM private key, unencrypted (wss)
    bool insecureLoopback = false;// plain ws, only on a loopback address
    int threads = 0;              // network and room threads; 0: one per core

    // Rooms and games.
    int turnDeadlineMs = 30000;   // time a human has for a card
    int thinkMs = 800;            // computer players' pause before a card
    int readyTimeoutMs = 60000;   // wait between rounds for the humans to be ready
    int quickMatchWaitMs = 10000; // a quick-match room starts after this even when not full
    int lobbyGraceMs = 60000;     // a disconnected human keeps a lobby seat this long
    int lobbyExpiryMs = 600000;   // a lobby nobody starts is closed after this
    int stuckMs = 300000;         // no human acted this long: the game is ended
    int finishedLingerMs = 60000; // a finished game's room stays for late messages

    // Limits on peers.
    int handshakeTimeoutMs = 10000;  // TCP accepted -> TLS and WebSocket handshakes done
    int idleUnseatedMs = 120000;     // a connection outside any room is closed after this
    int pingIntervalMs = 30000;      // seated connections are pinged; silent for two intervals: dropped
    int maxRooms = 2000;
    int maxRoomsPerAddress = 8;      // rooms opened from one address and still open
    int maxConnections = 10000;
    int maxConnectionsPerAddress = 32;   // 0: no limit
    int connectionsPerSecondPerAddress = 10; // new connections (bursts of twice this); 0: no limit
    int failedJoinsPerMinute = 20;   // joins and rejoins by code that find no seat, per address
    int messagesPerSecond = 10;      // rate limit per connection (burst: three seconds' worth)
    // Loopback peers are this machine: a local proxy (whose own limits apply per client) or tests.
    bool limitLoopback = false;      // apply the per-address limits to loopback peers too
    int maxUnreadBytes = 1024 * 1024;   // our messages a client leaves unread before it is dropped
    int maxMessageBytes = 16 * 1024;    // larger WebSocket messages close the connection

    // Operations.
    std::string metricsAddress = "127.0.0.1";
    int metricsPort = -1;        // /healthz and /metrics over plain HTTP; -1: off, 0: any free port
    int drainTimeoutMs = 30000;  // SIGTERM: longest wait for running tricks before closing
    std::string modelFile;       // neural model; empty: the shipped one, if it is found
    bool noModel = false;        // start without a neural model (neural rooms are refused)
    bool quiet = false;          // no per-event log lines
    // redis://[[user]:password@]host[:port][/db]: rooms kept in Redis; empty: in this process.
    // The password is never logged.
    std::string redisUrl;
    // With --redis, the rooms are shared by every node on the same Redis: each is owned by one
    // node at a time, through a lease that node renews. A node restarted under the same name
    // takes its own rooms back at once; the default name is the host name and the port.
    std::string nodeId;
    int leaseMs = 10000;         // a lease not renewed within this passes to the next node that asks
};

struct HelpRequested {
    std::string text;
};

// The options, the help text for --help, or an error text for anything invalid.
// `arguments` starts with the program name.
using ParsedOptions = std::variant<ServerOptions, HelpRequested, std::string>;
ParsedOptions parseServerOptions(const std::vector<std::string>& arguments);

// Where the shipped neural model is looked for: assets/ beside the executable, one level up
// (a build tree), then the source tree this binary was built from.
std::string findShippedModel(const std::string& executablePath);

} // namespace dravel::server
