#pragma once
// The debug log of the app's layers: one logging category per layer ("dravel.engine" here,
// "dravel.table" and "dravel.pages" above) and one helper for the lines that report a step that
// failed and was given up while the program goes on: "Failed to <action>: <error>".

#include <QtCore/QAnyStringView>
#include <QtCore/QLoggingCategory>

namespace dravel {

Q_DECLARE_LOGGING_CATEGORY(engineLog)

// One line on `category`: "Failed to " + action + ": " + error.
void logFailure(const QLoggingCategory& category, QAnyStringView action, QAnyStringView error);

} // namespace dravel
