/*
 * Keeps the user's choices in memory, mirrors them to Storage, and derives from them the timings,
 * table colours and locale that other code asks for. load() fills the fields from Storage, putting
 * a fallback in place of what is absent or unusable, then tells the consent sink and the listeners
 * once. After that a setter changes the field first, then the stored copy, then notifies, so
 * listeners already read the new value. The derived values are computed from the fields on each
 * call, so there is no cached copy to refresh.
 */
#include "engine/game_settings.h"

#include "engine/storage.h"

#include <QtCore/QHash>
#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>

namespace dravel {

// Built on the first call and never deleted, so code that runs while the program exits can still
// use it.
GameSettings& GameSettings::instance() {
    static GameSettings* settings = new GameSettings; // lives for the whole run
    return *settings;
}

namespace {

// A missing key gives the fallback directly; a stored name goes to enumFromName together with the
// same fallback.
template <typename E> E readEnum(const char* key, E fallback) {
    const auto name = Storage::getString(QString::fromLatin1(key));
    return name ? enumFromName(*name, fallback) : fallback;
}

bool readBool(const char* key, bool fallback) {
    return Storage::getBool(QString::fromLatin1(key)).value_or(fallback);
}

// A whole number within [lo, hi]; anything else reads as the fallback.
int readInt(const char* key, int fallback, int lo, int hi) {
    const auto text = Storage::getString(QString::fromLatin1(key));
    // Stays false when the key is missing, so the placeholder 0 is not taken for a stored value
    // even where 0 lies in the range.
    bool ok = false;
    const int value = text ? text->trimmed().toInt(&ok) : 0;
    // With the range 0 to 100 and fallback 100, " 40 " gives 40, while "101", "-1" and "loud" all
    // give 100.
    return ok && value >= lo && value <= hi ? value : fallback;
}

// Runs both on names read from storage and on names being set, so both obey the same limit. An
// input of blanks only comes out empty.
QString cleanPlayerName(const QString& name) {
    QString out = name.simplified();
    // Whole characters only: a surrogate pair is one character.
    qsizetype cut = 0;
    // `cut` counts UTF-16 units and `chars` counts characters: for a letter followed by an emoji
    // outside the basic plane, cut goes 0, 1, 3 while chars reaches 2. The test of cut + 1 keeps a
    // lone high surrogate at the end from pushing cut past the string.
    for (int chars = 0; cut < out.size() && chars < GameSettings::kMaxPlayerName; ++chars)
        cut += out.at(cut).isHighSurrogate() && cut + 1 < out.size() ? 2 : 1;
    out.truncate(cut);
    // The cut can fall just after a space between two words, which simplified() had rightly kept;
    // this removes it.
    return out.trimmed();
}

// The stored form must match what load() reads: a bool through putBool, an int as decimal text for
// readInt, an enum by its name for readEnum. The branches are constexpr so that enumName is only
// compiled for the types that reach the last one.
template <typename T> void write(const char* key, T value) {
    try {
        if constexpr (std::is_same_v<T, bool>)
            Storage::putBool(QString::fromLatin1(key), value);
        else if constexpr (std::is_same_v<T, QString>)
            Storage::putString(QString::fromLatin1(key), value);
        else if constexpr (std::is_same_v<T, int>)
            Storage::putString(QString::fromLatin1(key), QString::number(value));
        else
            Storage::putString(QString::fromLatin1(key), enumName(value));
    } catch (const StorageError&) {
        // A failed settings write is not reported; the in-memory value stays changed.
    }
}

} // namespace

// Assigns the fields directly instead of through the setters, so loading writes nothing back and
// listeners hear of it once, when every field is in place. The fallbacks here are repeated in
// resetToDefaults(); change both together.
void GameSettings::load() {
    _animationSpeed = readEnum(keys::animationSpeed, AnimationSpeed::normal);
    _tableFelt = readEnum(keys::tableFelt, TableFelt::green);
    _language = readEnum(keys::language, AppLanguage::system);
    _firstDealer = readEnum(keys::firstDealer, FirstDealer::random);
    _handOrder = readEnum(keys::handOrder, HandOrder::ascending);
    _alternateSuitColours = readBool(keys::alternateSuitColours, false);
    _soundOn = readBool(keys::soundOn, true);
    _soundVolume = readInt(keys::soundVolume, 100, 0, 100);
    _cardSize = readEnum(keys::cardSize, CardSize::medium);
    _playerName = cleanPlayerName(Storage::getString(QString::fromLatin1(keys::mpDisplayName)).value_or(QString()));
    _hapticsOn = readBool(keys::hapticsOn, true);
    _highlightPlayable = readBool(keys::highlightPlayable, false);
    _confirmQuit = readBool(keys::confirmQuit, true);
    _tutorialMode = readBool(keys::tutorialMode, true);
    _autoPlaySingleCard = readBool(keys::autoPlaySingleCard, false);
    _crashReportsOn = readBool(keys::crashReports, true);
    _serverUrl = Storage::getString(QString::fromLatin1(keys::serverUrl)).value_or(QString()).trimmed();
    if (_serverUrl.isEmpty()) _serverUrl = defaultServerUrl();
    _serverCaFile = Storage::getString(QString::fromLatin1(keys::serverCaFile)).value_or(QString()).trimmed();
    // Must follow the read of _crashReportsOn, whose value it passes on.
    writeConsent();
    notifyListeners();
}

// An unchanged value returns early, with no write and no notification, so a listener that sets the
// same value again does not start a loop. A failed write does not stop the notification, because
// write() absorbs the StorageError.
template <typename T> void GameSettings::assign(T& field, T value, const char* key) {
    if (field == value) return;
    field = value;
    write(key, value);
    // Compares addresses, not values, to recognise the one field the consent sink follows; the
    // cast to void* lets the comparison compile for every T.
    if (&field == static_cast<void*>(&_crashReportsOn)) writeConsent();
    notifyListeners();
}

void GameSettings::setAnimationSpeed(AnimationSpeed v) { assign(_animationSpeed, v, keys::animationSpeed); }
void GameSettings::setTableFelt(TableFelt v) { assign(_tableFelt, v, keys::tableFelt); }
void GameSettings::setLanguage(AppLanguage v) { assign(_language, v, keys::language); }
void GameSettings::setFirstDealer(FirstDealer v) { assign(_firstDealer, v, keys::firstDealer); }
void GameSettings::setHandOrder(HandOrder v) { assign(_handOrder, v, keys::handOrder); }
void GameSettings::setAlternateSuitColours(bool v) { assign(_alternateSuitColours, v, keys::alternateSuitColours); }
void GameSettings::setSoundOn(bool v) { assign(_soundOn, v, keys::soundOn); }
void GameSettings::setSoundVolume(int percent) {
    // Clamped before the comparison in assign(): 130 becomes 100, and if the volume is already 100
    // nothing happens. The limits are those load() accepts.
    assign(_soundVolume, std::clamp(percent, 0, 100), keys::soundVolume);
}
void GameSettings::setCardSize(CardSize v) { assign(_cardSize, v, keys::cardSize); }
// Does not use assign() because an empty name removes the key instead of storing an empty text;
// load() reads the missing key back as an empty name. The comparison uses the cleaned name, so
// adding blanks around the current one changes nothing.
void GameSettings::setPlayerName(const QString& v) {
    const QString name = cleanPlayerName(v);
    if (name == _playerName) return;
    _playerName = name;
    try {
        if (name.isEmpty())
            Storage::remove(QString::fromLatin1(keys::mpDisplayName));
        else
            Storage::putString(QString::fromLatin1(keys::mpDisplayName), name);
    } catch (const StorageError&) {
        // As every setting: the in-memory value stays changed.
    }
    notifyListeners();
}
void GameSettings::setHapticsOn(bool v) { assign(_hapticsOn, v, keys::hapticsOn); }
void GameSettings::setHighlightPlayable(bool v) { assign(_highlightPlayable, v, keys::highlightPlayable); }
void GameSettings::setConfirmQuit(bool v) { assign(_confirmQuit, v, keys::confirmQuit); }
void GameSettings::setTutorialMode(bool v) { assign(_tutorialMode, v, keys::tutorialMode); }
void GameSettings::setAutoPlaySingleCard(bool v) { assign(_autoPlaySingleCard, v, keys::autoPlaySingleCard); }
void GameSettings::setCrashReportsOn(bool v) { assign(_crashReportsOn, v, keys::crashReports); }
void GameSettings::setServerUrl(const QString& v) {
    const QString url = v.trimmed();
    // A blank address selects the default, as in load().
    assign(_serverUrl, url.isEmpty() ? defaultServerUrl() : url, keys::serverUrl);
}
void GameSettings::setServerCaFile(const QString& v) { assign(_serverCaFile, v.trimmed(), keys::serverCaFile); }

// DRAVEL_SERVER_URL is fixed when the program is built and must expand to a string literal, which
// QStringLiteral requires.
QString GameSettings::defaultServerUrl() { return QStringLiteral(DRAVEL_SERVER_URL); }

// Goes through the setters, so each setting that differs is saved and announced separately: three
// changed settings give three notifications, none gives none.
void GameSettings::resetToDefaults() {
    setAnimationSpeed(AnimationSpeed::normal);
    setTableFelt(TableFelt::green);
    setLanguage(AppLanguage::system);
    setFirstDealer(FirstDealer::random);
    setHandOrder(HandOrder::ascending);
    setAlternateSuitColours(false);
    setSoundOn(true);
    setSoundVolume(100);
    setCardSize(CardSize::medium);
    setHapticsOn(true);
    setHighlightPlayable(false);
    setConfirmQuit(true);
    setTutorialMode(true);
    setAutoPlaySingleCard(false);
    setCrashReportsOn(true);
    // The player's name and where the game server is stay, as the multiplayer page's keys do: a
    // reset is about how the game plays, not about who plays or which server they set up.
}

double GameSettings::speedFactor() const {
    switch (_animationSpeed) {
    case AnimationSpeed::slow: return 1.6;
    case AnimationSpeed::normal: return 1.0;
    case AnimationSpeed::fast: return 0.6;
    case AnimationSpeed::instant: return 0.05;
    }
    // Reached only if the field holds a value outside the enumerators; it then counts as normal.
    // With no default label, compilers can warn when a new speed is not handled above.
    return 1.0;
}

// These durations scale with the speed: this one is 0.32 at slow, 0.2 at normal, 0.12 at fast and
// 0.01 at instant.
double GameSettings::animDelay() const { return speedFactor() * 0.2; }
double GameSettings::animDelayLong() const { return speedFactor() * 0.28; }
double GameSettings::collectStagger() const { return speedFactor() * 0.02; }

// Gives 1600, 1000, 600 and 50 from slow to instant. Rounding matters because a product a hair
// below a whole number would lose one in a plain cast.
int GameSettings::trickHold() const { return static_cast<int>(std::lround(speedFactor() * 1000)); }

// A table of its own, not a multiple of speedFactor(): at instant, 350 * 0.05 would leave about
// 17, while this keeps 120.
int GameSettings::turnPause() const {
    switch (_animationSpeed) {
    case AnimationSpeed::slow: return 550;
    case AnimationSpeed::normal: return 350;
    case AnimationSpeed::fast: return 200;
    case AnimationSpeed::instant: return 120;
    }
    return 350;
}

std::pair<quint32, quint32> GameSettings::feltColors() const { return feltColorsOf(_tableFelt); }

// Takes the felt as an argument, so the pair of a felt other than the chosen one can be had too. A
// value outside the enumerators gets the green pair.
std::pair<quint32, quint32> GameSettings::feltColorsOf(TableFelt felt) {
    switch (felt) {
    case TableFelt::green: return {0xFF0DB24Au, 0xFF087F32u};
    case TableFelt::blue: return {0xFF1E6FD0u, 0xFF0B3F8Fu};
    case TableFelt::crimson: return {0xFFB0203Au, 0xFF7A0F22u};
    case TableFelt::charcoal: return {0xFF3A3F45u, 0xFF202327u};
    }
    return {0xFF0DB24Au, 0xFF087F32u};
}

// Expects a bare language code without region. Case is ignored: "IW" gives "he", and an unlisted
// "RU" comes back as "ru". One lookup is enough because no replacement is itself a key; keep that
// so when adding entries.
QString canonicalLanguageCode(const QString& code) {
    // The deprecated two- and three-letter language subtags that have a preferred value.
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("iw"), QStringLiteral("he")},  {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")},  {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},  {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("no"), QStringLiteral("nb")},  {QStringLiteral("aju"), QStringLiteral("jrb")},
        {QStringLiteral("cmk"), QStringLiteral("xch")}, {QStringLiteral("drh"), QStringLiteral("khk")},
        {QStringLiteral("drw"), QStringLiteral("prs")}, {QStringLiteral("gav"), QStringLiteral("dev")},
        {QStringLiteral("jeg"), QStringLiteral("oyb")}, {QStringLiteral("mst"), QStringLiteral("mry")},
        {QStringLiteral("myt"), QStringLiteral("mry")}, {QStringLiteral("sca"), QStringLiteral("hle")},
        {QStringLiteral("tie"), QStringLiteral("ras")}, {QStringLiteral("tkk"), QStringLiteral("twm")},
        {QStringLiteral("tlw"), QStringLiteral("weo")}, {QStringLiteral("tnf"), QStringLiteral("prs")},
        {QStringLiteral("ybd"), QStringLiteral("rki")}, {QStringLiteral("yma"), QStringLiteral("lrr")},
    };
    const QString lower = code.toLower();
    return replaced.value(lower, lower);
}

// An explicit choice of English or Russian wins; otherwise only the first preferred locale counts,
// so German followed by Russian gives English.
QString GameSettings::resolveLocale(const QStringList& preferredLocales) const {
    static const QString english = QStringLiteral("en");
    static const QString russian = QStringLiteral("ru_RU");
    if (_language == AppLanguage::english) return english;
    if (_language == AppLanguage::russian) return russian;
    if (preferredLocales.isEmpty()) return english;
    // "ru_UA", "ru-RU", "ru": the language code is everything before the first separator.
    const QString first = preferredLocales.front();
    // The two cuts handle either separator: "ru-RU" passes the first whole and the second leaves
    // "ru"; "ru_UA" is already "ru" after the first.
    const QString code = first.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return canonicalLanguageCode(code) == QLatin1String("ru") ? russian : english;
}

QString GameSettings::effectiveLocale() const {
    return resolveLocale(QLocale::system().uiLanguages());
}

// Setting the sink does not call it; it hears the choice at the next load() or when the crash
// report setting changes. An empty function turns the reporting off.
void GameSettings::setCrashConsentSink(std::function<void(bool)> sink) {
    _consentSink = std::move(sink);
}

void GameSettings::writeConsent() {
    if (_consentSink) _consentSink(_crashReportsOn);
}

} // namespace dravel
