#pragma once
// One hiredis connection, opened, authenticated and on its database: shared by the room store
// and the node bus, so every connection to Redis is opened the same way.

#include "redis_address.h"

#include <hiredis/hiredis.h>

#include <memory>
#include <string>

namespace dravel::server {

struct RedisContextFree {
    void operator()(redisContext* c) const { redisFree(c); }
};
using RedisContext = std::unique_ptr<redisContext, RedisContextFree>;

struct RedisReplyFree {
    void operator()(redisReply* r) const { freeReplyObject(r); }
};
using RedisReply = std::unique_ptr<redisReply, RedisReplyFree>;

// Connects with a two-second time-out on connecting and on every command, sends AUTH and
// SELECT as the address asks, and checks the connection with PING. Empty with `error` set (a
// text that never contains the password) when any of it fails.
RedisContext connectRedis(const RedisAddress& address, std::string* error);

} // namespace dravel::server
