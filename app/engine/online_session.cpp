/*
 * Keeps one online session as a small JSON file beside the preferences, with server, room and
 * token as strings. load() returns a session only if all three are present and not empty, so
 * callers never get half of one. save() writes through a temporary file, and a failure at any step
 * leaves the earlier file in place.
 */
#include "engine/online_session.h"

#include "engine/engine_log.h"
#include "engine/storage.h"

#include <nlohmann/json.hpp>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

namespace dravel {

namespace {
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

QString OnlineSessionStore::fileName() {
    return QFileInfo(Storage::fileName()).dir().filePath(QStringLiteral("online_session.json"));
}

std::optional<OnlineSession> OnlineSessionStore::load() {
    QFile file(fileName());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Reads at most 8192 bytes; a longer document is cut off and then fails to parse, which counts
    // as no session.
    const QByteArray text = file.read(8192);
    const auto json = nlohmann::json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    // A missing key and a value that is not a string both become an empty string, which complete()
    // then rejects.
    auto field = [&json](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    OnlineSession session{field("server"), field("room"), field("token")};
    if (!session.complete()) return std::nullopt;
    return session;
}

void OnlineSessionStore::save(const OnlineSession& session) {
    const nlohmann::ordered_json json = {{"server", session.serverUrl.toStdString()},
                                         {"room", session.roomCode.toStdString()},
                                         {"token", session.token.toStdString()}};
    const std::string text = json.dump();
    // QSaveFile does not create folders, so the path must exist first.
    QDir().mkpath(QFileInfo(fileName()).path());
    QSaveFile file(fileName());
    bool ok = file.open(QIODevice::WriteOnly);
    // The temporary file gets the user-only rights before the secret goes in.
    ok = ok && file.setPermissions(kOwnerOnly);
    ok = ok && file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    ok = ok && file.commit();
    if (!ok) {
        file.cancelWriting();
        logFailure(engineLog(), "keep the online session", file.errorString());
        return;
    }
    QFile::setPermissions(fileName(), kOwnerOnly);
}

void OnlineSessionStore::clear() {
    // A file that is already gone counts as cleared and logs nothing.
    if (QFile::exists(fileName()) && !QFile::remove(fileName()))
        logFailure(engineLog(), "forget the online session", fileName());
}

} // namespace dravel
