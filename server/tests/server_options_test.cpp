/*
 * Feeds command lines to parseServerOptions and checks which of three outcomes comes back: usable
 * ServerOptions, HelpRequested with its text, or an error string. The helpers build the argument
 * vector and reduce an outcome to its error text. The single test goes through accepted command
 * lines first, then a table of refused ones. Paths in the arguments point into a temporary
 * directory that lives as long as the test, so one file is known to be readable and another name
 * is known to be missing.
 */
#include "server_options.h"

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

namespace dravel::server {
namespace {

// Puts the program name in front, as a real argv has it, so callers pass only what a user would
// type. An empty list gives a vector with one element.
ParsedOptions parse(const QStringList& args) {
    std::vector<std::string> argv{"dravel-server"};
    for (const QString& a : args) argv.push_back(a.toStdString());
    return parseServerOptions(argv);
}

QString errorOf(const QStringList& args) {
    const auto parsed = parse(args);
    // get_if yields null when options or help came back. The result is then a null QString, which
    // contains none of the expected fragments, so a wrongly accepted command line fails its table
    // row instead of throwing.
    const auto* error = std::get_if<std::string>(&parsed);
    return error ? QString::fromStdString(*error) : QString();
}

TEST(ServerOptions, ParsesAndRefusesAsDocumented) {
    QTemporaryDir dir;
    // One file serves as both certificate and key. It holds just three letters, so the accepted
    // command line below shows that parsing does not depend on valid PEM content.
    const QString pem = dir.filePath(QStringLiteral("x.pem"));
    QFile f(pem);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pem");
    f.close();

    const auto ok = parse({QStringLiteral("--cert"), pem,
                                        QStringLiteral("--key"), pem, QStringLiteral("--port"),
                                        QStringLiteral("9000"), QStringLiteral("--turn-deadline-ms"),
                                        QStringLiteral("15000"), QStringLiteral("--think-ms"),
                                        QStringLiteral("0")});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(ok));
    // std::get throws on the wrong alternative, hence the ASSERT before it.
    const auto& o = std::get<ServerOptions>(ok);
    EXPECT_EQ(o.port, 9000);
    EXPECT_EQ(o.turnDeadlineMs, 15000);
    // Zero is a legal thinking time and must not be taken for a missing value.
    EXPECT_EQ(o.thinkMs, 0);
    EXPECT_FALSE(o.insecureLoopback);

    // Without --address the insecure mode must fall back to the IPv4 loopback; the next case shows
    // that the IPv6 one is accepted too.
    const auto ws = parse({QStringLiteral("--insecure-loopback")});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(ws));
    EXPECT_EQ(std::get<ServerOptions>(ws).address, "127.0.0.1");
    const auto ws6 = parse({QStringLiteral("--insecure-loopback"),
                                         QStringLiteral("--address"), QStringLiteral("::1")});
    EXPECT_TRUE(std::holds_alternative<ServerOptions>(ws6));

    // Help needs neither certificate nor loopback flag, although an empty command line is refused.
    const auto help = parse({QStringLiteral("--help")});
    ASSERT_TRUE(std::holds_alternative<HelpRequested>(help));
    EXPECT_NE(std::get<HelpRequested>(help).text.find("--turn-deadline-ms"), std::string::npos);

    // Fragments are matched as substrings, so the wording around them may change. Rows that are
    // not about certificates start with --insecure-loopback, because without it the missing
    // certificate pair would be an error of its own.
    struct Case {
        QStringList args;
        const char* fragment;
    } cases[] = {
        {{}, "wss needs both --cert and --key"},
        {{QStringLiteral("--cert"), pem}, "wss needs both --cert and --key"},
        {{QStringLiteral("--cert"), pem, QStringLiteral("--key"), dir.filePath(QStringLiteral("none"))}, "Cannot read"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--address"), QStringLiteral("0.0.0.0")}, "only allowed on a loopback address"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--address"), QStringLiteral("192.168.1.5")}, "only allowed on a loopback address"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--cert"), pem}, "exclude each other"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--port"), QStringLiteral("70000")}, "--port must be a whole number from 0 to 65535"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--think-ms"), QStringLiteral("fast")}, "--think-ms must be a whole number"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--address"), QStringLiteral("localhost:1")}, "is not an IP address"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--bogus")}, "Unknown option"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("extra")}, "Unexpected argument"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--model"), dir.filePath(QStringLiteral("none"))}, "Cannot read the model file"},
        // The node's name goes into Redis keys, channels and lease values.
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--node-id"), QStringLiteral("game 1")}, "--node-id must be"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--node-id"), QStringLiteral("a*")}, "--node-id must be"},
        {{QStringLiteral("--insecure-loopback"), QStringLiteral("--lease-ms"), QStringLiteral("100")}, "--lease-ms must be a whole number from 300"},
    };
    // Counterpart to the refused names: letters, digits, hyphen, dot and colon pass, while a space
    // or an asterisk does not.
    const auto node = parse({QStringLiteral("--insecure-loopback"), QStringLiteral("--node-id"),
                             QStringLiteral("game-1.eu:8443"), QStringLiteral("--lease-ms"), QStringLiteral("3000")});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(node));
    EXPECT_EQ(std::get<ServerOptions>(node).nodeId, "game-1.eu:8443");
    EXPECT_EQ(std::get<ServerOptions>(node).leaseMs, 3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // EXPECT lets the remaining rows run after a failure.
        EXPECT_TRUE(errorOf(c.args).contains(QString::fromLatin1(c.fragment)))
            << errorOf(c.args).toStdString();
    }
}

} // namespace
} // namespace dravel::server
