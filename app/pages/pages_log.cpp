/*
 * Defines, once for the program, the logging category that pages_log.h declares.
 */
#include "pages/pages_log.h"

namespace dravel {

Q_LOGGING_CATEGORY(pagesLog, "dravel.pages")

} // namespace dravel
