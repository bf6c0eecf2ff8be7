#pragma once
// A real redis-server for one test: started on a free loopback port in a temporary folder, with
// nothing saved to disk, and killed at the end (or by the kernel when the test process dies
// first, so a crashed test leaves no server behind). Ready once it says it accepts connections.

#include <hiredis/hiredis.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <sys/prctl.h>

#include <csignal>
#include <memory>
#include <optional>
#include <string>

namespace dravel::server::testing {

class RedisProcess {
public:
    ~RedisProcess() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }

    // False with `error` when redis-server is missing or does not come up.
    bool start(std::string* error) {
        QTcpServer probe; // a free port: taken and given back at once
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            *error = "no free port";
            return false;
        }
        _port = probe.serverPort();
        probe.close();
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        _process.start(QStringLiteral("redis-server"),
                       {QStringLiteral("--port"), QString::number(_port), QStringLiteral("--bind"),
                        QStringLiteral("127.0.0.1"), QStringLiteral("--save"), QString(),
                        QStringLiteral("--appendonly"), QStringLiteral("no"), QStringLiteral("--dir"),
                        _dir.path()});
        if (!_process.waitForStarted(10000)) {
            *error = "redis-server did not start (is the redis-server package installed?)";
            return false;
        }
        QByteArray output;
        while (!output.contains("Ready to accept connections")) {
            if (!_process.waitForReadyRead(20000)) {
                *error = "redis-server did not become ready: " + output.toStdString();
                return false;
            }
            output += _process.readAll();
        }
        return true;
    }

    int port() const { return _port; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(_port); }

    // GET key through a fresh connection; none when the key is absent.
    std::optional<std::string> get(const std::string& key) const {
        std::unique_ptr<redisContext, void (*)(redisContext*)> c(redisConnect("127.0.0.1", _port), redisFree);
        if (!c || c->err) return std::nullopt;
        auto* reply = static_cast<redisReply*>(redisCommand(c.get(), "GET %b", key.data(), key.size()));
        std::optional<std::string> out;
        if (reply && reply->type == REDIS_REPLY_STRING) out.emplace(reply->str, reply->len);
        if (reply) freeReplyObject(reply);
        return out;
    }
    // HGET key field; none when either is absent.
    std::optional<std::string> hget(const std::string& key, const std::string& field) const {
        std::unique_ptr<redisContext, void (*)(redisContext*)> c(redisConnect("127.0.0.1", _port), redisFree);
        if (!c || c->err) return std::nullopt;
        auto* reply = static_cast<redisReply*>(
            redisCommand(c.get(), "HGET %b %b", key.data(), key.size(), field.data(), field.size()));
        std::optional<std::string> out;
        if (reply && reply->type == REDIS_REPLY_STRING) out.emplace(reply->str, reply->len);
        if (reply) freeReplyObject(reply);
        return out;
    }
    void set(const std::string& key, const std::string& value) const {
        std::unique_ptr<redisContext, void (*)(redisContext*)> c(redisConnect("127.0.0.1", _port), redisFree);
        if (!c || c->err) return;
        if (auto* reply = redisCommand(c.get(), "SET %b %b", key.data(), key.size(), value.data(), value.size()))
            freeReplyObject(reply);
    }

    // Redis holds every write (scripts included) for `ms` while it still answers reads.
    void pauseWrites(int ms) const {
        std::unique_ptr<redisContext, void (*)(redisContext*)> c(redisConnect("127.0.0.1", _port), redisFree);
        if (!c || c->err) return;
        if (auto* reply = redisCommand(c.get(), "CLIENT PAUSE %d WRITE", ms)) freeReplyObject(reply);
    }

private:
    QTemporaryDir _dir;
    QProcess _process;
    int _port = 0;
};

} // namespace dravel::server::testing
