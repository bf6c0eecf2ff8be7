/*
 * Defines the kit's log category and writes failure reports at debug level.
 */
#include "log/log.h"

namespace morvane {

Q_LOGGING_CATEGORY(kitLog, "morvane.kit")

void logFailure(const QLoggingCategory& category, QAnyStringView action, QAnyStringView error) {
    // The text is built only when the category's debug level is enabled; noquote() keeps QDebug
    // from quoting it.
    qCDebug(category).noquote() << QStringLiteral("Failed to ") + action.toString() +
                                       QStringLiteral(": ") + error.toString();
}

} // namespace morvane
