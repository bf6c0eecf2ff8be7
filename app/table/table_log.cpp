/*
 * Defines the logging category behind tableLog(), for code that includes the header.
 */
#include "table/table_log.h"

namespace dravel {

Q_LOGGING_CATEGORY(tableLog, "dravel.table")

} // namespace dravel
