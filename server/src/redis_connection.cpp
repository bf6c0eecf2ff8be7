/*
 * Brings a new connection to a usable state step by step and stops at the first step that fails;
 * the half-opened context is then freed by its unique_ptr, so a caller gets a working connection
 * or none.
 */
#include "redis_connection.h"

namespace dravel::server {

RedisContext connectRedis(const RedisAddress& address, std::string* error) {
    constexpr timeval kTimeout{2, 0};
    RedisContext c(redisConnectWithTimeout(address.host.c_str(), address.port, kTimeout));
    if (!c || c->err) {
        *error = c ? c->errstr : "out of memory";
        return nullptr;
    }
    redisSetTimeout(c.get(), kTimeout);
    const auto ok = [&](RedisReply reply) {
        // No reply means the connection itself failed, and the reason is on the context; an error
        // reply comes over a connection that still works.
        if (!reply) {
            *error = c->errstr;
            return false;
        }
        if (reply->type == REDIS_REPLY_ERROR) {
            // Redis's own text; it does not repeat the password.
            *error = std::string(reply->str, reply->len);
            return false;
        }
        return true;
    };
    if (!address.password.empty()) {
        // %b takes a pointer and a length, so spaces in a password do not split the argument.
        RedisReply reply(static_cast<redisReply*>(
            address.user.empty()
                ? redisCommand(c.get(), "AUTH %b", address.password.data(), address.password.size())
                : redisCommand(c.get(), "AUTH %b %b", address.user.data(), address.user.size(),
                               address.password.data(), address.password.size())));
        if (!ok(std::move(reply))) return nullptr;
    }
    if (address.database != 0) {
        if (!ok(RedisReply(static_cast<redisReply*>(redisCommand(c.get(), "SELECT %d", address.database)))))
            return nullptr;
    }
    // Also finds a server that wants a password when the address has none.
    if (!ok(RedisReply(static_cast<redisReply*>(redisCommand(c.get(), "PING"))))) return nullptr;
    return c;
}

} // namespace dravel::server
