#pragma once
// What the Qt-based fuzz targets share: one QCoreApplication for the process, the debug log
// silenced (the readers log every refusal), and a preferences store in a private temporary
// folder, on a RAM-backed file system where there is one.

#include <QtCore/QString>

namespace dravel::fuzz {

// Idempotent; call from LLVMFuzzerInitialize or the start of the first input.
void initQt();
// The folder the preferences store lives in for this process.
QString storeFolder();

} // namespace dravel::fuzz
