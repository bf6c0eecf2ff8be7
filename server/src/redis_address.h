#pragma once
// Where Redis is, from the --redis URL. Kept apart from the store so that the options can be
// checked without a Redis client.

#include <string>
#include <string_view>

namespace dravel::server {

// redis://[[user]:password@]host[:port][/db]
struct RedisAddress {
    std::string host;
    int port = 6379;
    std::string user;
    std::string password;
    int database = 0;

    // The address without its password, for logs and errors.
    std::string redacted() const;
    // Throws std::invalid_argument with a text that never contains the password.
    static RedisAddress parse(std::string_view url);
};

} // namespace dravel::server
