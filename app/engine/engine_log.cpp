/*
 * Defines the logging category that the header only declares.
 */
#include "engine/engine_log.h"

namespace dravel {

Q_LOGGING_CATEGORY(engineLog, "dravel.engine")

} // namespace dravel
