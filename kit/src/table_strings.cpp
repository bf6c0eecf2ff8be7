/*
 * Supplies the interface texts in English and Russian and picks between them by locale. A lookup
 * from a widget takes its locale, turns it into a locale name, reduces that to a language code and
 * returns one of two shared tables. The tables are constant and live until the program ends, so
 * callers may keep the references.
 */
#include "morvane/table_strings.h"

#include "i18n/locale_codes.h"

#include <QtWidgets/QWidget>

namespace morvane {

const TableStrings& TableStrings::english() {
    // Built on the first call and reused afterwards. Designated initializers must follow the order
    // in which the members are declared, and a member left out silently takes its default, so a
    // new text has to be added to both tables.
    static const TableStrings s{
        .resumeGame = QStringLiteral("Resume game"),
        .newGame = QStringLiteral("New game"),
        .playOnline = QStringLiteral("Play online"),
        .settings = QStringLiteral("Settings"),
        .leaveGame = QStringLiteral("Leave game"),
        .about = QStringLiteral("About"),
        .application = QStringLiteral("Application"),
        .data = QStringLiteral("Data"),
        .ok = QStringLiteral("OK"),
        .cancel = QStringLiteral("Cancel"),
        .gotIt = QStringLiteral("Got it"),
        .reset = QStringLiteral("Reset"),
        .resetSettings = QStringLiteral("Reset settings"),
        .resetSettingsTitle = QStringLiteral("Reset settings?"),
        .resetSettingsMessage = QStringLiteral(
            "Every setting goes back to how it started. Nothing you have bought is affected."),
        .endGameTitle = QStringLiteral("End the game in progress?"),
        .endGameMessage = QStringLiteral(
            "The match was dealt under the current rules, and this is one of the things it "
            "cannot be changed to halfway through. Changing it ends the game, and there will be "
            "nothing to resume."),
        .endGameConfirm = QStringLiteral("Change it and end the game"),
        .networkLockedTitle = QStringLiteral("Network game in progress"),
        .networkLockedMessage = QStringLiteral(
            "The rules and the opponents cannot be changed while you are playing online — the "
            "table is shared, and no one seat re-deals it. Terminate the game first if you want "
            "to change them."),
        .close = QStringLiteral("Close"),
    };
    return s;
}

const TableStrings& TableStrings::russian() {
    // Holds the same members as the English table, in the same order.
    static const TableStrings s{
        .resumeGame = QStringLiteral("Продолжить игру"),
        .newGame = QStringLiteral("Новая игра"),
        .playOnline = QStringLiteral("Игра по сети"),
        .settings = QStringLiteral("Настройки"),
        .leaveGame = QStringLiteral("Покинуть игру"),
        .about = QStringLiteral("О программе"),
        .application = QStringLiteral("Приложение"),
        .data = QStringLiteral("Данные"),
        .ok = QStringLiteral("ОК"),
        .cancel = QStringLiteral("Отмена"),
        .gotIt = QStringLiteral("Понятно"),
        .reset = QStringLiteral("Сбросить"),
        .resetSettings = QStringLiteral("Сбросить настройки"),
        .resetSettingsTitle = QStringLiteral("Сбросить настройки?"),
        .resetSettingsMessage =
            QStringLiteral("Все настройки вернутся к исходным. На покупки это не влияет."),
        .endGameTitle = QStringLiteral("Закончить текущую партию?"),
        .endGameMessage = QStringLiteral(
            "Партия сдана по нынешним правилам, и это как раз то, что нельзя поменять на "
            "середине. Изменение закончит игру, и продолжить будет нечего."),
        .endGameConfirm = QStringLiteral("Изменить и закончить"),
        .networkLockedTitle = QStringLiteral("Идёт сетевая игра"),
        .networkLockedMessage = QStringLiteral(
            "Правила и соперников нельзя менять во время игры по сети — стол общий, и никто в "
            "одиночку не пересдаёт его. Сначала завершите игру, если хотите их изменить."),
        .close = QStringLiteral("Закрыть"),
    };
    return s;
}

const TableStrings& TableStrings::forLocale(const QString& localeName) {
    // The comparison is on the language code alone. Any result other than "ru" selects English,
    // which makes English the fallback for languages without a table.
    return currentLanguageCode(LocaleId::parse(localeName).language) == QLatin1String("ru")
               ? russian()
               : english();
}

const TableStrings& TableStrings::forLocale(const QLocale& locale) {
    // Goes through LocaleId so that both overloads end in the same name-based choice.
    return forLocale(LocaleId::from(locale).name());
}

const TableStrings& TableStrings::of(const QWidget* widget) {
    // A widget inherits its locale from its parent unless one was set on it, so setting it on a
    // window reaches the widgets inside. With no widget, the application's default locale decides.
    // The result is a snapshot: text already copied into a widget does not change when the locale
    // does.
    return forLocale(widget ? widget->locale() : QLocale());
}

} // namespace morvane
