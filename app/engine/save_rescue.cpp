/*
 * Sets damaged preferences and saved games aside in copies, so that the program can go on without
 * losing their content. Preferences are checked line by line: readable lines are written back, and
 * the whole original is kept first. A saved game is copied when its text is not a JSON object, or
 * when the caller reports that it could not be restored. When a saved game is affected,
 * _announce() signals the copy's path and holds it for takePendingNotice().
 */
#include "engine/save_rescue.h"

#include "engine/engine_log.h"
#include "engine/storage.h"

#include <QtCore/QDateTime>
#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>

#include <nlohmann/json.hpp>

namespace dravel {

namespace {

void logLine(const QString& line) { qCDebug(engineLog).noquote() << line; }

bool isSectionHeader(const QByteArray& line) { return line.startsWith('['); }

// A line QSettings reads by itself, without taking the next line along or guessing.
bool readsOnItsOwn(const QByteArray& line) {
    // Decoding replaces bytes that are not UTF-8, so encoding the result again gives different
    // bytes and reveals them.
    if (QString::fromUtf8(line).toUtf8() != line) return false; // not UTF-8
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t') return false;
        if (u == 0x7F) return false;
    }
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#')) return true;
    if (isSectionHeader(trimmed)) return trimmed.endsWith(']') && trimmed.count('[') == 1 && trimmed.count(']') == 1;
    const qsizetype equals = trimmed.indexOf('=');
    // A key is required: "=5" and a line with no equals sign are both refused.
    if (equals <= 0 || trimmed.left(equals).trimmed().isEmpty()) return false;
    bool quoted = false;
    // Counts quotes, skipping the character after each backslash. In a="x\"y" the middle quote is
    // skipped and the last one closes the value; a="x stays open and is refused, as it would run
    // into the next line.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed.at(i);
        if (c == '\\') {
            if (i + 1 == trimmed.size()) return false; // a continuation into the next line
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        }
    }
    return !quoted;
}

bool namesSavedGame(const QByteArray& line) {
    const QByteArray trimmed = line.trimmed();
    // The name has 10 characters, so the one at index 10 must end the key. "game_state=1" matches,
    // but "game_state_old=1" has an underscore there and does not.
    return trimmed.startsWith(QByteArrayLiteral("game_state")) &&
           (trimmed.size() == 10 || trimmed.at(10) == '=' || trimmed.at(10) == ' ');
}

} // namespace

PreferencesSalvage salvagePreferences(const QByteArray& text) {
    PreferencesSalvage salvage;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r')) line.chop(1);
        // Splitting "a=1\n" gives "a=1" and an empty piece, which would otherwise add a blank line
        // to the text.
        if (i == lines.size() - 1 && line.isEmpty()) break; // after the last newline
        if (readsOnItsOwn(line)) {
            salvage.text += line;
            // Kept lines end in a plain newline, even where the original had a carriage return
            // before it.
            salvage.text += '\n';
        } else {
            salvage.dropped.append(line);
            if (namesSavedGame(line)) salvage.savedGameDropped = true;
        }
    }
    return salvage;
}

SaveRescue& SaveRescue::instance() {
    static SaveRescue rescue;
    return rescue;
}

std::optional<QString> SaveRescue::keepCopy(const QByteArray& content, const QString& what,
                                            const QString& suffix) {
    const QFileInfo store(Storage::fileName());
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = store.absolutePath() + QStringLiteral("/dravel-damaged-") + what +
                         QLatin1Char('-') + stamp;
    QString path = base + QLatin1Char('.') + suffix;
    // The stamp is only exact to the second, so a second copy of the same kind in that second ends
    // in -2 and a third in -3, and no earlier copy is overwritten.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QLatin1Char('-') + QString::number(n) + QLatin1Char('.') + suffix;
    QDir().mkpath(store.absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        logFailure(engineLog(), QStringLiteral("keep a copy of the damaged %1 in %2").arg(what, path),
                   file.errorString());
        return std::nullopt;
    }
    return path;
}

std::optional<QString> SaveRescue::repairPreferences() {
    const QString path = Storage::fileName();
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = file.readAll();
    // Closed before the same path is replaced, since Windows can refuse to replace an open file.
    file.close();
    const PreferencesSalvage salvage = salvagePreferences(text);
    if (!salvage.damaged()) return std::nullopt;

    // The whole file first: if anything below fails, nothing has been lost.
    const std::optional<QString> copy = keepCopy(text, QStringLiteral("preferences"), QStringLiteral("ini"));
    if (!copy) return std::nullopt;
    QSaveFile mended(path);
    if (!mended.open(QIODevice::WriteOnly) || mended.write(salvage.text) != salvage.text.size() ||
        !mended.commit()) {
        // The damaged file stays as it was, and the copy made above stays too.
        logFailure(engineLog(), QStringLiteral("mend the preferences file ") + path, mended.errorString());
        return std::nullopt;
    }
    logLine(QStringLiteral("Mended the preferences file: %1 unreadable line(s) set aside in %2")
                .arg(salvage.dropped.size())
                .arg(*copy));
    // Other lost lines are only logged; the notice is for a lost saved game.
    if (salvage.savedGameDropped) _announce(*copy);
    return copy;
}

std::optional<QString> SaveRescue::rescueUnreadableSave() {
    const std::optional<QString> text = Storage::getString(QString::fromLatin1(keys::gameState));
    if (!text) return std::nullopt;
    // What Storage::loadGameState accepts, asked without logging the discard a second time.
    const auto doc = nlohmann::ordered_json::parse(text->toStdString(), nullptr, /*allow_exceptions=*/false);
    // Valid JSON of another kind, such as a number or a list, also counts as unreadable.
    if (!doc.is_discarded() && doc.is_object()) return std::nullopt;
    const std::optional<QString> copy = keepCopy(text->toUtf8(), QStringLiteral("save"), QStringLiteral("json"));
    if (!copy) return std::nullopt; // left in place: nothing is lost
    logLine(QStringLiteral("Kept the saved game that could not be read in ") + *copy);
    // Without this, the next call would find the same text and make another copy.
    Storage::clearGameState(); // the save writer logs a failed write itself
    _announce(*copy);
    return copy;
}

// Works on the text it is given and leaves the stored game alone; removing that is up to the
// caller.
std::optional<QString> SaveRescue::rescueUnrestorableSave(const QByteArray& text, const QString& why) {
    const std::optional<QString> copy = keepCopy(text, QStringLiteral("save"), QStringLiteral("json"));
    if (!copy) return std::nullopt;
    logLine(QStringLiteral("Kept the saved game that could not be restored (%1) in %2").arg(why, *copy));
    _announce(*copy);
    return copy;
}

// Hands the path out once and empties the notice, so a second call returns nothing.
std::optional<QString> SaveRescue::takePendingNotice() { return std::exchange(_pending, std::nullopt); }

void SaveRescue::_announce(const QString& copyPath) {
    // Stored as well as signalled, so a screen that connects later can still fetch it. A newer
    // path replaces one not yet taken.
    _pending = copyPath;
    emit saveSetAside(copyPath);
}

} // namespace dravel
