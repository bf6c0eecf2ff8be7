#pragma once
// Logging for the kit and the application built on it: one category per layer ("morvane.kit"
// here; the application declares "dravel.engine", "dravel.table", "dravel.pages", …) and one
// helper for the lines that report a step that failed and was given up while the program goes on.

#include <QtCore/QAnyStringView>
#include <QtCore/QLoggingCategory>

namespace morvane {

Q_DECLARE_LOGGING_CATEGORY(kitLog)

// One line on `category`: "Failed to " + action + ": " + error.
void logFailure(const QLoggingCategory& category, QAnyStringView action, QAnyStringView error);

} // namespace morvane
