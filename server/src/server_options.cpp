#include "server_options.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QFileInfo>
#include <QtNetwork/QHostAddress>

#include <functional>
#include <vector>

namespace dravel::server {

namespace {

struct IntOption {
    QCommandLineOption option;
    int min;
    int max;
    std::function<void(ServerOptions&, int)> apply;
};

} // namespace

ParsedOptions parseServerOptions(const QStringList& arguments) {
    ServerOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dravel game server: rooms, quick matches and whole games over secure "
                       "WebSockets."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption address(QStringLiteral("address"),
                                     QStringLiteral("Address to listen on (default 0.0.0.0; "
                                                    "127.0.0.1 with --insecure-loopback)."),
                                     QStringLiteral("ip"));
    const QCommandLineOption cert(QStringLiteral("cert"),
                                  QStringLiteral("PEM certificate (chain) for wss."),
                                  QStringLiteral("file"));
    const QCommandLineOption key(QStringLiteral("key"),
                                 QStringLiteral("PEM private key for wss (RSA or EC, unencrypted)."),
                                 QStringLiteral("file"));
    const QCommandLineOption insecure(
        QStringLiteral("insecure-loopback"),
        QStringLiteral("Serve plain ws instead of wss. Refused unless the address is a loopback "
                       "address; for local testing only."));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Neural model file for the \"neural\" difficulty "
                                                  "(without one, neural seats play Hard)."),
                                   QStringLiteral("file"));
    const QCommandLineOption quiet(QStringLiteral("quiet"),
                                   QStringLiteral("Log only start-up and failures, not every event."));

    std::vector<IntOption> ints;
    auto addInt = [&](const char* name, const char* text, int def, int min, int max,
                      std::function<void(ServerOptions&, int)> apply) {
        ints.push_back({QCommandLineOption(QString::fromLatin1(name),
                                           QString::fromLatin1(text) +
                                               QStringLiteral(" (default %1).").arg(def),
                                           QStringLiteral("n")),
                        min, max, std::move(apply)});
    };
    addInt("port", "Port to listen on; 0 picks a free one", o.port, 0, 65535,
           [](ServerOptions& s, int v) { s.port = static_cast<quint16>(v); });
    addInt("turn-deadline-ms", "Milliseconds a human has for a card before a computer player "
                               "plays it", o.turnDeadlineMs, 1, 3600000,
           [](ServerOptions& s, int v) { s.turnDeadlineMs = v; });
    addInt("think-ms", "Computer players' pause before each card, in milliseconds", o.thinkMs, 0,
           60000, [](ServerOptions& s, int v) { s.thinkMs = v; });
    addInt("ready-timeout-ms", "Longest wait for the humans between rounds, in milliseconds",
           o.readyTimeoutMs, 0, 3600000, [](ServerOptions& s, int v) { s.readyTimeoutMs = v; });
    addInt("quick-match-wait-ms", "Wait before a quick match starts with computer players, in "
                                  "milliseconds", o.quickMatchWaitMs, 0, 3600000,
           [](ServerOptions& s, int v) { s.quickMatchWaitMs = v; });
    addInt("lobby-grace-ms", "How long a disconnected player keeps a lobby seat, in milliseconds",
           o.lobbyGraceMs, 0, 3600000, [](ServerOptions& s, int v) { s.lobbyGraceMs = v; });
    addInt("stuck-ms", "A game in which no human acts this long is ended, in milliseconds",
           o.stuckMs, 1000, 86400000, [](ServerOptions& s, int v) { s.stuckMs = v; });
    addInt("max-rooms", "Most rooms at once", o.maxRooms, 1, 1000000,
           [](ServerOptions& s, int v) { s.maxRooms = v; });
    addInt("max-connections", "Most connections at once", o.maxConnections, 1, 1000000,
           [](ServerOptions& s, int v) { s.maxConnections = v; });
    addInt("max-connections-per-address", "Most connections from one address; 0 for no limit",
           o.maxConnectionsPerAddress, 0, 1000000,
           [](ServerOptions& s, int v) { s.maxConnectionsPerAddress = v; });
    addInt("messages-per-second", "Messages a connection may send per second", o.messagesPerSecond,
           1, 10000, [](ServerOptions& s, int v) { s.messagesPerSecond = v; });

    parser.addOption(help);
    parser.addOption(address);
    parser.addOption(cert);
    parser.addOption(key);
    parser.addOption(insecure);
    for (const IntOption& i : ints) parser.addOption(i.option);
    parser.addOption(model);
    parser.addOption(quiet);

    if (!parser.parse(arguments)) return parser.errorText();
    if (parser.isSet(help)) return HelpRequested{parser.helpText()};
    if (!parser.positionalArguments().isEmpty())
        return QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first());

    for (const IntOption& i : ints) {
        if (!parser.isSet(i.option)) continue;
        const QString name = i.option.names().first();
        bool ok = false;
        const int v = parser.value(i.option).toInt(&ok);
        if (!ok || v < i.min || v > i.max)
            return QStringLiteral("--%1 must be a whole number from %2 to %3, not '%4'.")
                .arg(name)
                .arg(i.min)
                .arg(i.max)
                .arg(parser.value(i.option));
        i.apply(o, v);
    }

    o.insecureLoopback = parser.isSet(insecure);
    o.quiet = parser.isSet(quiet);
    if (o.insecureLoopback) o.address = QStringLiteral("127.0.0.1");
    if (parser.isSet(address)) o.address = parser.value(address);
    const QHostAddress host(o.address);
    if (host.isNull())
        return QStringLiteral("--address '%1' is not an IP address.").arg(o.address);

    o.certFile = parser.value(cert);
    o.keyFile = parser.value(key);
    o.modelFile = parser.value(model);
    if (o.insecureLoopback) {
        if (!host.isLoopback())
            return QStringLiteral("--insecure-loopback serves plain ws and is only allowed on a "
                                  "loopback address, not %1.")
                .arg(o.address);
        if (!o.certFile.isEmpty() || !o.keyFile.isEmpty())
            return QStringLiteral("--insecure-loopback and --cert/--key exclude each other.");
    } else {
        if (o.certFile.isEmpty() || o.keyFile.isEmpty())
            return QStringLiteral("wss needs both --cert and --key (see --help; plain ws only "
                                  "with --insecure-loopback).");
        for (const QString& f : {o.certFile, o.keyFile})
            if (!QFileInfo(f).isReadable())
                return QStringLiteral("Cannot read '%1'.").arg(f);
    }
    if (!o.modelFile.isEmpty() && !QFileInfo(o.modelFile).isReadable())
        return QStringLiteral("Cannot read the model file '%1'.").arg(o.modelFile);
    return o;
}

} // namespace dravel::server
