#pragma once
// The kit's short menu and dialog texts, one constant record per language.

#include <QtCore/QLocale>
#include <QtCore/QString>

class QWidget;

namespace morvane {

struct TableStrings {
    QString resumeGame, newGame, playOnline, settings, leaveGame;
    QString about, application, data;
    QString ok, cancel, gotIt;
    QString reset, resetSettings, resetSettingsTitle, resetSettingsMessage;
    QString endGameTitle, endGameMessage, endGameConfirm;
    QString networkLockedTitle, networkLockedMessage;
    // Text of the close cross of dialogs (tooltip and accessible name).
    QString close;

    static const TableStrings& english();
    static const TableStrings& russian();
    // Russian when the language (retired codes replaced) is "ru", English for every other one.
    static const TableStrings& forLocale(const QLocale& locale);
    static const TableStrings& forLocale(const QString& localeName);
    // forLocale of the widget's locale (the application default when it has none of its own).
    static const TableStrings& of(const QWidget* widget);
};

} // namespace morvane
