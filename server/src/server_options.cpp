/*
 * Turns the command line into a ServerOptions, a help text or an error text. Three tables, for
 * whole numbers, strings and flags, tie option names to ServerOptions members; the help text and
 * the parser both walk them, so a plain option needs just a member and a table row. The parser's
 * loop stores values and checks number ranges. Checks that combine options or look at files run
 * after the loop, so they do not depend on the order of the arguments. The first problem found
 * ends the parse. The search for the shipped model stands apart and is not called by the parser.
 */
#include "server_options.h"

#include "redis_address.h"

#include <boost/asio/ip/address.hpp>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

namespace dravel::server {

namespace {

// A whole-number option. The pointer to member says where the parsed value goes, and both min and
// max are themselves allowed. The name is stored without its dashes.
struct IntOption {
    const char* name;
    const char* text;
    int ServerOptions::*field;
    int min;
    int max;
};

// Defaults are read from a default-constructed ServerOptions, so the help text cannot drift.
const std::vector<IntOption>& intOptions() {
    // Built once, on the first call, then shared by the help text and the parser. A limit must fit
    // an int; the largest here is 1 << 30.
    static const std::vector<IntOption> list = {
        {"port", "Port to listen on; 0 picks a free one", &ServerOptions::port, 0, 65535},
        {"threads", "Network and room threads; 0 for one per core", &ServerOptions::threads, 0, 256},
        {"turn-deadline-ms", "Milliseconds a human has for a card before a computer player plays it",
         &ServerOptions::turnDeadlineMs, 1, 3600000},
        {"think-ms", "Computer players' pause before each card, in milliseconds",
         &ServerOptions::thinkMs, 0, 60000},
        {"ready-timeout-ms", "Longest wait for the humans between rounds, in milliseconds",
         &ServerOptions::readyTimeoutMs, 0, 3600000},
        {"quick-match-wait-ms", "Wait before a quick match starts with computer players, in milliseconds",
         &ServerOptions::quickMatchWaitMs, 0, 3600000},
        {"lobby-grace-ms", "How long a disconnected player keeps a lobby seat, in milliseconds",
         &ServerOptions::lobbyGraceMs, 0, 3600000},
        {"lobby-expiry-ms", "A lobby that is not started within this is closed, in milliseconds",
         &ServerOptions::lobbyExpiryMs, 1000, 86400000},
        {"stuck-ms", "A game in which no human acts this long is ended, in milliseconds",
         &ServerOptions::stuckMs, 1000, 86400000},
        {"handshake-timeout-ms", "Time a new connection has for its TLS and WebSocket handshakes, in milliseconds",
         &ServerOptions::handshakeTimeoutMs, 100, 600000},
        {"idle-ms", "A connection that sits in no room this long is closed, in milliseconds",
         &ServerOptions::idleUnseatedMs, 1000, 86400000},
        {"ping-interval-ms", "Seated connections are pinged this often and dropped after two silent intervals",
         &ServerOptions::pingIntervalMs, 1000, 3600000},
        {"max-rooms", "Most rooms at once", &ServerOptions::maxRooms, 1, 1000000},
        {"max-rooms-per-address", "Most open rooms created from one address; 0 for no limit",
         &ServerOptions::maxRoomsPerAddress, 0, 1000000},
        {"max-connections", "Most connections at once (handshakes included)",
         &ServerOptions::maxConnections, 1, 1000000},
        {"max-connections-per-address", "Most connections from one address; 0 for no limit",
         &ServerOptions::maxConnectionsPerAddress, 0, 1000000},
        {"connections-per-second-per-address",
         "New connections one address may open per second (bursts of twice that); 0 for no limit",
         &ServerOptions::connectionsPerSecondPerAddress, 0, 1000000},
        {"failed-joins-per-minute", "Joins or rejoins by code that find no seat, per address and minute; 0 for no limit",
         &ServerOptions::failedJoinsPerMinute, 0, 1000000},
        {"messages-per-second", "Messages a connection may send per second",
         &ServerOptions::messagesPerSecond, 1, 10000},
        {"max-unread-bytes", "Bytes of our messages a client may leave unread before it is dropped",
         &ServerOptions::maxUnreadBytes, 4096, 1 << 30},
        {"max-message-bytes", "Largest WebSocket message accepted; larger ones close the connection",
         &ServerOptions::maxMessageBytes, 4096, 1 << 20},
        {"metrics-port", "Port of /healthz and /metrics (plain HTTP); -1 for none, 0 picks a free one",
         &ServerOptions::metricsPort, -1, 65535},
        {"drain-timeout-ms", "On SIGTERM, longest wait for running tricks to finish, in milliseconds",
         &ServerOptions::drainTimeoutMs, 0, 3600000},
        {"lease-ms", "With --redis: a room whose node has not renewed its lease within this many milliseconds "
                     "is taken over by the next node a player of it reaches",
         &ServerOptions::leaseMs, 300, 600000},
    };
    return list;
}

// A string option. The parser stores the value just as given, so whatever it has to satisfy is
// tested after the loop. arg is the placeholder that the help shows in angle brackets.
struct StringOption {
    const char* name;
    const char* arg;
    const char* text;
    std::string ServerOptions::*field;
};

const std::vector<StringOption>& stringOptions() {
    static const std::vector<StringOption> list = {
        {"address", "ip", "Address to listen on (default 0.0.0.0; 127.0.0.1 with --insecure-loopback)",
         &ServerOptions::address},
        {"cert", "file", "PEM certificate (chain) for wss", &ServerOptions::certFile},
        {"key", "file", "PEM private key for wss (RSA or EC, unencrypted)", &ServerOptions::keyFile},
        {"model", "file", "Neural model for the \"neural\" difficulty (default: the shipped assets/neural_model.json)",
         &ServerOptions::modelFile},
        {"metrics-address", "ip", "Address of /healthz and /metrics (default 127.0.0.1)",
         &ServerOptions::metricsAddress},
        {"redis", "url", "Keep rooms in Redis (redis://[[user]:password@]host[:port][/db]), so a restarted server "
                         "takes its rooms back; by default they live in this process only",
         &ServerOptions::redisUrl},
        {"node-id", "name", "With --redis: this node's name among the nodes sharing the Redis (letters, digits, "
                            ". _ : -; default: host name and port); a node restarted under its name takes its "
                            "rooms back at once",
         &ServerOptions::nodeId},
    };
    return list;
}

// An option that is on when named. Parsing can set the member to true but not back to false, so
// its default has to be false for the flag to have an effect.
struct FlagOption {
    const char* name;
    const char* text;
    bool ServerOptions::*field;
};

const std::vector<FlagOption>& flagOptions() {
    static const std::vector<FlagOption> list = {
        {"insecure-loopback", "Serve plain ws instead of wss. Refused unless the address is a loopback "
                              "address; for local testing only.",
         &ServerOptions::insecureLoopback},
        {"no-model", "Start without a neural model: \"neural\" rooms are refused", &ServerOptions::noModel},
        {"limit-loopback", "Apply the per-address limits to loopback peers too (by default a local proxy "
                           "or test is not limited per address)",
         &ServerOptions::limitLoopback},
        {"quiet", "Log only start-up and failures, not every event", &ServerOptions::quiet},
    };
    return list;
}

std::string helpText() {
    const ServerOptions d;
    std::ostringstream out;
    out << "Usage: dravel-server [options]\n"
           "Dravel game server: rooms, quick matches and whole games over secure WebSockets.\n\n"
           "Options:\n"
           "  -h, --help\n      Show this help and exit.\n";
    // String and number texts get their full stop here, so their table rows end without one; flag
    // texts are printed as they stand.
    for (const StringOption& s : stringOptions())
        out << "  --" << s.name << " <" << s.arg << ">\n      " << s.text << ".\n";
    for (const FlagOption& f : flagOptions()) out << "  --" << f.name << "\n      " << f.text << "\n";
    for (const IntOption& i : intOptions())
        out << "  --" << i.name << " <n>\n      " << i.text << " (default " << d.*(i.field) << ").\n";
    out << "\nSignals: SIGTERM drains (no new connections, running tricks finish, clients are told to\n"
           "go away); SIGHUP reloads the certificate and key for new connections; SIGUSR1 returns free\n"
           "heap pages to the system (for reading the resident size).\n";
    return out.str();
}

bool readable(const std::string& path) {
    // access() also succeeds on a directory, which cannot serve as a certificate, key or model
    // file, hence the separate test.
    return !path.empty() && ::access(path.c_str(), R_OK) == 0 && !std::filesystem::is_directory(path);
}

} // namespace

std::string findShippedModel(const std::string& executablePath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Symbolic links are resolved, so an executable started through a link is searched for from
    // its real place. An error here merely drops the candidates near the executable.
    const fs::path exe = fs::weakly_canonical(fs::path(executablePath), ec);
    std::vector<fs::path> candidates;
    if (!ec && exe.has_parent_path()) {
        fs::path dir = exe.parent_path();
        // Nearest directory first, four at most: for /opt/dravel/bin/server these are
        // /opt/dravel/bin, /opt/dravel, /opt and /. A relative path can run out sooner, which the
        // empty() test catches.
        for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path())
            candidates.push_back(dir / "assets" / "neural_model.json");
    }
#ifdef DRAVEL_SOURCE_DIR
    // Comes last, so a model near the executable wins over the one in the source tree.
    candidates.push_back(fs::path(DRAVEL_SOURCE_DIR) / "assets" / "neural_model.json");
#endif
    for (const fs::path& p : candidates)
        if (readable(p.string())) return p.string();
    // Empty means that no candidate was readable; the caller decides whether that matters.
    return {};
}

ParsedOptions parseServerOptions(const std::vector<std::string>& arguments) {
    ServerOptions o;
    bool addressGiven = false;
    // Starts at 1 because the first argument is the program name.
    for (std::size_t k = 1; k < arguments.size(); ++k) {
        std::string arg = arguments[k];
        // Help ends the parse at once: later arguments are not looked at, but an error in an
        // earlier one has already been returned.
        if (arg == "-h" || arg == "--help" || arg == "-help") return HelpRequested{helpText()};
        // rfind with position 0 is a prefix test. One dash works like two, so -port equals --port,
        // while a bare word or a lone dash is refused.
        if (arg.rfind("--", 0) != 0 && !(arg.size() > 1 && arg[0] == '-'))
            return "Unexpected argument '" + arg + "'.";
        std::string name = arg.substr(arg.rfind("--", 0) == 0 ? 2 : 1);
        std::optional<std::string> inlineValue;
        // Splits at the first equals sign, so the value may contain more of them: --key=a=b.pem
        // gives the name key and the value a=b.pem.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // Yields the text after the equals sign, or else the next argument, moving k forward so
        // that the loop does not read that argument as an option. Call it once per option, since
        // each such call uses up an argument. The next argument is taken even if it begins with a
        // dash, which is what lets --metrics-port -1 work.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (k + 1 >= arguments.size()) return std::nullopt;
            return arguments[++k];
        };
        // All three tables are searched without stopping at a match, so a name must be unique
        // across them: a second match could take another argument as its value.
        bool known = false;
        for (const FlagOption& f : flagOptions())
            if (name == f.name) {
                o.*(f.field) = true;
                known = true;
            }
        for (const StringOption& s : stringOptions())
            if (name == s.name) {
                const auto v = value();
                if (!v) return "Missing value for option '" + name + "'.";
                // A repeated option overwrites the earlier value, so the last one counts.
                o.*(s.field) = *v;
                if (s.field == &ServerOptions::address) addressGiven = true;
                known = true;
            }
        for (const IntOption& i : intOptions())
            if (name == i.name) {
                const auto v = value();
                if (!v) return "Missing value for option '" + name + "'.";
                int n = 0;
                const auto [end, err] = std::from_chars(v->data(), v->data() + v->size(), n);
                // The whole text must be a number: 80x stops at the x and fails the end test. An
                // empty text, a leading space or plus sign, and a value too large for an int are
                // reported through err.
                if (err != std::errc() || end != v->data() + v->size() || n < i.min || n > i.max)
                    return "--" + name + " must be a whole number from " + std::to_string(i.min) +
                           " to " + std::to_string(i.max) + ", not '" + *v + "'.";
                o.*(i.field) = n;
                known = true;
            }
        if (!known) return "Unknown option '" + name + "'.";
    }

    // Waits until the loop is done so that --address may come before or after the flag. An address
    // given explicitly is kept, even if the loopback test below then refuses it.
    if (o.insecureLoopback && !addressGiven) o.address = "127.0.0.1";
    boost::system::error_code ec;
    // Parses a literal address without any name lookup, so localhost is refused here. The result
    // is kept for the loopback test.
    const auto host = boost::asio::ip::make_address(o.address, ec);
    if (ec) return "--address '" + o.address + "' is not an IP address.";
    // Called just for its error code; the parsed address is not needed.
    boost::asio::ip::make_address(o.metricsAddress, ec);
    if (ec) return "--metrics-address '" + o.metricsAddress + "' is not an IP address.";

    if (o.insecureLoopback) {
        if (!host.is_loopback())
            return "--insecure-loopback serves plain ws and is only allowed on a loopback address, not " +
                   o.address + ".";
        // Plain ws would leave a certificate or key unused, so giving either one is reported
        // instead of being ignored.
        if (!o.certFile.empty() || !o.keyFile.empty())
            return "--insecure-loopback and --cert/--key exclude each other.";
    } else {
        if (o.certFile.empty() || o.keyFile.empty())
            return "wss needs both --cert and --key (see --help; plain ws only with --insecure-loopback).";
        // Tested now so that a wrong path is reported by name as a command-line error.
        for (const std::string& f : {o.certFile, o.keyFile})
            if (!readable(f)) return "Cannot read '" + f + "'.";
    }
    // An empty model path is no error, as it means that none was named.
    if (!o.modelFile.empty() && !readable(o.modelFile))
        return "Cannot read the model file '" + o.modelFile + "'.";
    if (!o.modelFile.empty() && o.noModel) return "--model and --no-model exclude each other.";
    if (!o.redisUrl.empty()) {
        try {
            // The parsed address is dropped: the call is here to have a malformed URL reported
            // with the other option errors, using the exception's own text.
            RedisAddress::parse(o.redisUrl);
        } catch (const std::invalid_argument& e) {
            return std::string("--redis: ") + e.what() + ".";
        }
    }
    // The name goes into Redis keys, channel names and lease values: a plain name only.
    if (o.nodeId.size() > 64 || std::any_of(o.nodeId.begin(), o.nodeId.end(), [](char c) {
            // The cast matters because isalnum is undefined for negative values, which a plain
            // char can hold for bytes above 127. An empty name has no characters to fail and
            // passes.
            return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == ':' || c == '-');
        }))
        return "--node-id must be at most 64 letters, digits and . _ : -, not '" + o.nodeId + "'.";
    return o;
}

} // namespace dravel::server
