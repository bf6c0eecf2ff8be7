#include "engine/engine_log.h"

namespace dravel {

Q_LOGGING_CATEGORY(engineLog, "dravel.engine")

void logFailure(const QLoggingCategory& category, QAnyStringView action, QAnyStringView error) {
    qCDebug(category).noquote() << QStringLiteral("Failed to ") + action.toString() +
                                       QStringLiteral(": ") + error.toString();
}

} // namespace dravel
