#include "engine/storage.h"

#include "engine/engine_log.h"
#include "engine/save_writer.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>

namespace dravel {

namespace {

// Opened afresh on every call: QSettings shares one cached copy of the file per process, so this
// costs a lookup, and a test that moves the store with QSettings::setPath is picked up at once.
QSettings openStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Dravel"),
                     QStringLiteral("dravel"));
}

// QSettings guards its writes with "<file>.lock" (QLockFile). A writer killed between creating
// that file and writing its process id into it leaves an empty lock, which QLockFile takes for
// stale only after 30 s: the next save would block the interface thread that long. An empty lock
// older than a second is abandoned (a live writer fills it in microseconds) and is removed.
void removeAbandonedLock(const QString& storeFile) {
    const QFileInfo lock(storeFile + QStringLiteral(".lock"));
    if (!lock.exists() || lock.size() != 0) return;
    if (lock.lastModified().msecsTo(QDateTime::currentDateTime()) > 1000)
        QFile::remove(lock.filePath());
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void flush(QSettings& store) {
    removeAbandonedLock(store.fileName());
    // QSettings reads the file during sync() and reports a damaged one as FormatError, even when
    // the write that follows replaces it with a whole file. A write is judged by its own result:
    // with a format error, by whether the file changed.
    const QByteArray before = fileBytes(store.fileName());
    store.sync();
    const QSettings::Status status = store.status();
    const bool written = status == QSettings::NoError ||
                         (status == QSettings::FormatError && fileBytes(store.fileName()) != before);
    if (!written)
        throw StorageError("could not write the preferences store " +
                           store.fileName().toStdString());
}

// The keys the save writer owns.
bool isGameState(const QString& key) { return key == QLatin1String(keys::gameState); }
bool isUndoLog(const QString& key) { return key == QLatin1String(keys::gameUndo); }

} // namespace

std::optional<QString> Storage::getString(const QString& key) {
    if (isGameState(key)) {
        if (const auto pending = SaveWriter::instance().pending()) {
            if (!*pending) return std::nullopt;
            return QString::fromStdString(**pending);
        }
    }
    if (isUndoLog(key)) {
        if (const auto pending = SaveWriter::instance().pendingUndo()) {
            if (!*pending) return std::nullopt;
            return QString::fromStdString(**pending);
        }
    }
    QSettings store = openStore();
    const QVariant v = store.value(key);
    if (!v.isValid()) return std::nullopt;
    // An unquoted value with commas, as a person types it into the file, reads as a list.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void Storage::putString(const QString& key, const QString& value) {
    if (isGameState(key) || isUndoLog(key)) SaveWriter::instance().flush();
    QSettings store = openStore();
    store.setValue(key, value);
    flush(store);
}

std::optional<bool> Storage::getBool(const QString& key) {
    QSettings store = openStore();
    const QVariant v = store.value(key);
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

void Storage::putBool(const QString& key, bool value) {
    QSettings store = openStore();
    store.setValue(key, value);
    flush(store);
}

void Storage::remove(const QString& key) {
    if (isGameState(key) || isUndoLog(key)) SaveWriter::instance().flush();
    QSettings store = openStore();
    store.remove(key);
    flush(store);
}

void Storage::putStrings(const QList<std::pair<QString, std::optional<QString>>>& entries) {
    for (const auto& entry : entries)
        if (isGameState(entry.first)) throw StorageError("the saved game is written by the save writer");
    QSettings store = openStore();
    for (const auto& [key, value] : entries) {
        if (value)
            store.setValue(key, *value);
        else
            store.remove(key);
    }
    flush(store);
}

void Storage::saveDifficulty(AiDifficulty difficulty) {
    putString(QString::fromLatin1(keys::aiDifficulty), enumName(difficulty));
}

AiDifficulty Storage::loadDifficulty() {
    const auto name = getString(QString::fromLatin1(keys::aiDifficulty));
    return name ? enumFromName(*name, AiDifficulty::normal) : AiDifficulty::normal;
}

std::uint64_t Storage::saveGameState(const nlohmann::ordered_json& state,
                                     const std::optional<nlohmann::ordered_json>& undo) {
    return SaveWriter::instance().save(state.dump(),
                                       undo ? std::optional<std::string>(undo->dump()) : std::nullopt);
}

void Storage::clearGameState() { SaveWriter::instance().clear(); }

void Storage::writeGameState(const std::optional<std::string>& text,
                             const std::optional<std::string>& undo) {
    QSettings store = openStore();
    const auto put = [&store](const char* key, const std::optional<std::string>& value) {
        if (value)
            store.setValue(QLatin1String(key), QString::fromStdString(*value));
        else
            store.remove(QLatin1String(key));
    };
    put(keys::gameState, text);
    put(keys::gameUndo, undo);
    flush(store); // one file written: the log never outlives or trails its game
}

std::optional<nlohmann::ordered_json> Storage::loadUndoLog() {
    const auto text = getString(QString::fromLatin1(keys::gameUndo));
    if (!text) return std::nullopt;
    try {
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text->toStdString());
        if (doc.is_object()) return doc;
    } catch (const nlohmann::ordered_json::exception&) {
    }
    qDebug().noquote() << "Discarding an unreadable undo log";
    return std::nullopt;
}

std::optional<nlohmann::ordered_json> Storage::loadGameState() {
    const auto text = getString(QString::fromLatin1(keys::gameState));
    if (!text) return std::nullopt;
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(text->toStdString());
    } catch (const nlohmann::ordered_json::exception& e) {
        // A syntax error, or a number beyond a double ("1e999", reported as out_of_range).
        qCDebug(engineLog).noquote() << "Discarding corrupted game state: " + QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (!doc.is_object()) {
        qCDebug(engineLog).noquote() << "Discarding corrupted game state: the saved game is a JSON " +
                                          QString::fromUtf8(doc.type_name()) + ", not an object";
        return std::nullopt;
    }
    return doc;
}

QString Storage::fileName() { return openStore().fileName(); }

} // namespace dravel
