#pragma once
// The debug log of the app's layers: one logging category per layer ("dravel.engine" here,
// "dravel.table", "dravel.pages" and "dravel.texts" beside it); lines that report a step that
// failed and was given up while the program goes on are written by the kit's logFailure:
// "Failed to <action>: <error>".

#include "log/log.h"

namespace dravel {

Q_DECLARE_LOGGING_CATEGORY(engineLog)

using morvane::logFailure;

} // namespace dravel
