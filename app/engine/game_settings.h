#pragma once
// The player's preferences: one shared, change-notifying object that the whole program observes.
//
// Every change goes through a setter: an equal value does nothing at all; a new value is kept,
// written to the store at once (a failed write is not reported; the in-memory value stays) and
// announced by the signal changed(), synchronously (connect to it for every change). `load()` reads all
// fields once at start-up and notifies once. The derived timings and felt colours are
// computed from the fields on every call.

#include "engine/settings_enums.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <functional>
#include <utility>

namespace dravel {

class GameSettings : public QObject {
    Q_OBJECT

public:
    static GameSettings& instance();

    void load();
    void resetToDefaults();

    AnimationSpeed animationSpeed() const { return _animationSpeed; }
    TableFelt tableFelt() const { return _tableFelt; }
    AppLanguage language() const { return _language; }
    FirstDealer firstDealer() const { return _firstDealer; }
    HandOrder handOrder() const { return _handOrder; }
    bool alternateSuitColours() const { return _alternateSuitColours; }
    bool soundOn() const { return _soundOn; }
    // The sound effects' volume in percent, 0..100 (100 until changed).
    int soundVolume() const { return _soundVolume; }
    CardSize cardSize() const { return _cardSize; }
    // The player's own name: on their badge at the table and their display name online (the
    // multiplayer page's stored name). Empty until chosen: the badge says "You".
    QString playerName() const { return _playerName; }
    static constexpr int kMaxPlayerName = 24; // characters, as the game server keeps them
    bool hapticsOn() const { return _hapticsOn; }
    bool highlightPlayable() const { return _highlightPlayable; }
    bool confirmQuit() const { return _confirmQuit; }
    bool tutorialMode() const { return _tutorialMode; }
    // When the player has exactly one legal card, the table plays it for them after the turn
    // pause (off by default).
    bool autoPlaySingleCard() const { return _autoPlaySingleCard; }
    bool crashReportsOn() const { return _crashReportsOn; }
    // The game server (a wss:// address; the build's default until changed) and an extra CA
    // file (PEM) trusted for it besides the system's; empty: the system's CAs only.
    QString serverUrl() const { return _serverUrl; }
    QString serverCaFile() const { return _serverCaFile; }
    static QString defaultServerUrl();

    void setAnimationSpeed(AnimationSpeed v);
    void setTableFelt(TableFelt v);
    void setLanguage(AppLanguage v);
    void setFirstDealer(FirstDealer v);
    void setHandOrder(HandOrder v);
    void setAlternateSuitColours(bool v);
    void setSoundOn(bool v);
    void setSoundVolume(int percent); // kept within 0..100
    void setCardSize(CardSize v);
    // Trimmed and cut to kMaxPlayerName characters; empty forgets the name.
    void setPlayerName(const QString& v);
    void setHapticsOn(bool v);
    void setHighlightPlayable(bool v);
    void setConfirmQuit(bool v);
    void setTutorialMode(bool v);
    void setAutoPlaySingleCard(bool v);
    void setCrashReportsOn(bool v);
    void setServerUrl(const QString& v);    // trimmed; empty goes back to the default
    void setServerCaFile(const QString& v); // trimmed

    // Derived values.
    double speedFactor() const;      // slow 1.6, normal 1.0, fast 0.6, instant 0.05
    double animDelay() const;        // seconds: a swept card's flight, a card's scale effect
    double animDelayLong() const;    // seconds: a card's flight to its table slot
    double collectStagger() const;   // seconds between the cards of a swept trick
    int turnPause() const;           // ms: slow 550, normal 350, fast 200, instant 120
    // ms a finished trick lies settled on the table before it is swept: 1 s at normal speed,
    // scaled like the animations (a tap or key cuts it short).
    int trickHold() const;
    std::pair<quint32, quint32> feltColors() const; // (centre, edge) as 0xAARRGGBB
    static std::pair<quint32, quint32> feltColorsOf(TableFelt felt);
    quint32 feltBaseColor() const { return feltColors().second; }

    // "en" or "ru_RU". `language` english/russian decide alone; `system` looks at the first
    // preferred locale only (deprecated language codes replaced), Russian when it is "ru".
    QString resolveLocale(const QStringList& preferredLocales) const;
    QString effectiveLocale() const; // resolveLocale over the platform's preferred locales

    void notifyListeners() { emit changed(); }

    // Where the crash-report consent goes (the crash reporter's process-wide flag). Called by
    // load() and at once by the crashReportsOn setter.
    void setCrashConsentSink(std::function<void(bool)> sink);

signals:
    void changed();

private:
    GameSettings() = default;
    template <typename T> void assign(T& field, T value, const char* key);
    void writeConsent();

    AnimationSpeed _animationSpeed = AnimationSpeed::normal;
    TableFelt _tableFelt = TableFelt::green;
    AppLanguage _language = AppLanguage::system;
    FirstDealer _firstDealer = FirstDealer::random;
    HandOrder _handOrder = HandOrder::ascending;
    bool _alternateSuitColours = false;
    bool _soundOn = true;
    int _soundVolume = 100;
    CardSize _cardSize = CardSize::medium;
    QString _playerName;
    bool _hapticsOn = true;
    bool _highlightPlayable = false;
    bool _confirmQuit = true;
    bool _tutorialMode = true;
    bool _autoPlaySingleCard = false;
    bool _crashReportsOn = true;
    QString _serverUrl = defaultServerUrl();
    QString _serverCaFile;

    std::function<void(bool)> _consentSink;
};

// A replaced language code for a deprecated one ("iw" -> "he", "in" -> "id"); else the code.
QString canonicalLanguageCode(const QString& code);

} // namespace dravel
