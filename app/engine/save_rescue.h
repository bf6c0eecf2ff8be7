#pragma once
// Nothing the player kept is thrown away unseen. A saved game that cannot be restored, and a
// preferences file that was torn (a crash or a full disk in the middle of a write, an edit by
// hand), are copied beside the preferences file before anything is cleared or rewritten, and the
// player is told once (`SaveRescue::notices`).
//
// A torn file is mended line by line: QSettings reads a line with an unbalanced quote on into
// the following lines, so one damaged saved game used to take every setting stored after it
// along. Each line that still reads on its own is kept; the rest are set aside with the copy.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

namespace dravel {

// What is left of a preferences file: the lines that read on their own, in order, and the ones
// that do not.
struct PreferencesSalvage {
    QByteArray text;
    QList<QByteArray> dropped;
    bool savedGameDropped = false; // a "game_state" line was among the dropped
    bool damaged() const { return !dropped.isEmpty(); }
};

// Splits an ini text into lines and keeps those that are whole: a section header closed by ']',
// a comment, or "key=value" with a key, balanced quotes, no control characters, valid UTF-8 and
// no line continuation. Pure; never throws.
PreferencesSalvage salvagePreferences(const QByteArray& text);

class SaveRescue : public QObject {
    Q_OBJECT
public:
    static SaveRescue& instance();

    // Copies `content` to "<preferences dir>/dravel-damaged-<what>-<UTC time>.<suffix>" (a free
    // name: "-2", "-3" ... when taken). Returns the path, or nothing when it could not be written
    // (logged as "Failed to keep a copy of ...").
    static std::optional<QString> keepCopy(const QByteArray& content, const QString& what,
                                           const QString& suffix);

    // At start-up, before the settings are read: mends a torn preferences file (the whole file is
    // copied aside first). Returns the copy's path when there was something to mend.
    std::optional<QString> repairPreferences();
    // A stored saved game that is not a JSON object is copied aside and cleared, so it is neither
    // silently ignored nor silently overwritten by the next game. Returns the copy's path.
    std::optional<QString> rescueUnreadableSave();
    // A saved game that was read but could not be restored (`text` is what was stored, `why`
    // the reason): copied aside; the caller clears it and starts over.
    std::optional<QString> rescueUnrestorableSave(const QByteArray& text, const QString& why);

    // The notice waiting to be shown (the path of the copy), taken once.
    std::optional<QString> takePendingNotice();

signals:
    // A saved game was set aside; the window shows the notice (then takes it).
    void saveSetAside(const QString& copyPath);

private:
    void _announce(const QString& copyPath);
    std::optional<QString> _pending;
};

} // namespace dravel
