#pragma once
// Entry points of the asset generator, shared by the command-line tool and its test.

#include "generated_file.h"

#include <QString>

namespace dravel::assetgen {

// The font whose letters become the card indices, relative to the assets folder.
QString indexFontFile();
// The font of the wordmark (the headings' font).
QString displayFontFile();

// Every asset that is text: the 70 card drawings, the atlas frame list, the app icon and the
// wordmark as SVG, and the desktop entry. The same input gives
// the same bytes on every run; `assetsDir` is read for the index font only.
GeneratedFiles textAssets(const QString& assetsDir);

// Writes files below `outDir`, creating folders; throws std::runtime_error on failure.
void writeFiles(const QString& outDir, const GeneratedFiles& files);

} // namespace dravel::assetgen
