/*
 * Turns a Redis URL into host, port, credentials and database number, and turns the result back
 * into text fit for logs. Parsing peels the URL from the outside in: the scheme, the credentials
 * before the last '@', the database after the slash, then the port, and what is left is the host.
 * Parts the URL leaves out keep the defaults of the struct, and malformed ones throw
 * std::invalid_argument.
 */
#include "redis_address.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace dravel::server {

namespace {

// -1 marks a character that is no hex digit, so the caller can test for a sign; 'f' gives 'f' -
// 'a' + 10 = 15.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes of the user and password parts.
std::optional<std::string> percentDecoded(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must exist: in "a%4" the '%' is at 1 and 1 + 2 equals the size 3, so the
        // text is refused instead of read past its end.
        if (i + 2 >= s.size()) return std::nullopt;
        const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%40" becomes 4 * 16 + 0 = 64, which is '@'.
        out += static_cast<char>(hi * 16 + lo);
        // Steps over the digits, so decoded text is not decoded again: "%2541" gives "%41", not
        // "A".
        i += 2;
    }
    return out;
}

// The number must fill the whole text: from_chars stops at the first character that does not fit,
// so "6379x" fails on `end`, and a value too big for int fails on `err`. "-5" does parse, and is
// refused by `lo`.
std::optional<int> wholeNumber(std::string_view s, int lo, int hi) {
    int n = 0;
    const auto [end, err] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (s.empty() || err != std::errc() || end != s.data() + s.size() || n < lo || n > hi) return std::nullopt;
    return n;
}

} // namespace

std::string RedisAddress::redacted() const {
    std::string out = "redis://";
    if (!user.empty() || !password.empty()) out += user + (password.empty() ? "" : ":***") + "@";
    // A host with colons is bracketed to keep its port apart: "::1" prints as "[::1]:6379".
    const bool v6 = host.find(':') != std::string::npos;
    out += (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    if (database != 0) out += "/" + std::to_string(database);
    return out;
}

RedisAddress RedisAddress::parse(std::string_view url) {
    constexpr std::string_view kScheme = "redis://";
    if (url.substr(0, kScheme.size()) != kScheme) {
        // Say which scheme was given, not the rest (it may hold a password).
        const auto colon = url.find(':');
        const std::string scheme(colon == std::string_view::npos ? std::string_view("(none)") : url.substr(0, colon));
        throw std::invalid_argument(scheme == "rediss" ? "TLS to Redis (rediss://) is not supported; use redis:// on a trusted network"
                                                       : "a Redis URL starts with redis://, not " + scheme);
    }
    std::string_view rest = url.substr(kScheme.size());
    RedisAddress a;
    // The last '@' ends the credentials, so "u:p@q@h" gives the credentials "u:p@q" and the rest
    // "h".
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The first colon splits, so a password may hold more of them. Escapes are decoded after
        // the split, which lets a user name carry a colon as %3A.
        const auto colon = credentials.find(':');
        const auto user = percentDecoded(credentials.substr(0, colon));
        const auto password = colon == std::string_view::npos ? std::optional<std::string>(std::string())
                                                              : percentDecoded(credentials.substr(colon + 1));
        if (!user || !password) throw std::invalid_argument("the Redis URL's user or password has a bad % escape");
        a.user = *user;
        a.password = *password;
    }
    std::string_view hostPort = rest;
    if (const auto slash = rest.find('/'); slash != std::string_view::npos) {
        hostPort = rest.substr(0, slash);
        const std::string_view db = rest.substr(slash + 1);
        // A trailing slash with nothing after it leaves database 0.
        if (!db.empty()) {
            const auto n = wholeNumber(db, 0, 1 << 20);
            if (!n) throw std::invalid_argument("the Redis database must be a whole number, not '" + std::string(db) + "'");
            a.database = *n;
        }
    }
    std::string_view portText;
    if (!hostPort.empty() && hostPort.front() == '[') {
        const auto close = hostPort.find(']');
        if (close == std::string_view::npos) throw std::invalid_argument("the Redis host has an unclosed '['");
        // In "[::1]:6380" the ']' is at 4, so 3 characters from 1 on give "::1", and ":6380"
        // follows.
        a.host = std::string(hostPort.substr(1, close - 1));
        const std::string_view after = hostPort.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw std::invalid_argument("the Redis URL has text after its host");
            portText = after.substr(1);
        }
    } else if (const auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
        // An IPv6 address has to come in brackets, since here its own last colon would be taken
        // for the port's.
        a.host = std::string(hostPort.substr(0, colon));
        portText = hostPort.substr(colon + 1);
    } else {
        a.host = std::string(hostPort);
    }
    if (a.host.empty()) throw std::invalid_argument("the Redis URL names no host");
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold.
    for (char c : a.host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '_')
            throw std::invalid_argument("the Redis host '" + a.host + "' is not a host name or address");
    // "host:" with nothing after the colon keeps the default port.
    if (!portText.empty()) {
        const auto port = wholeNumber(portText, 1, 65535);
        if (!port) throw std::invalid_argument("the Redis port must be from 1 to 65535, not '" + std::string(portText) + "'");
        a.port = *port;
    }
    return a;
}

} // namespace dravel::server
