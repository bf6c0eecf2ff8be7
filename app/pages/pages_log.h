#pragma once
// The screens' debug log category ("dravel.pages"); failures go through logFailure.

#include "engine/engine_log.h"

namespace dravel {

Q_DECLARE_LOGGING_CATEGORY(pagesLog)

} // namespace dravel
