#pragma once
// The table layer's debug log category ("dravel.table"); failures go through logFailure.

#include "engine/engine_log.h"

namespace dravel {

Q_DECLARE_LOGGING_CATEGORY(tableLog)

} // namespace dravel
