#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace dravel::assetgen {

// One output file: its path below the assets folder and its content.
struct GeneratedFile {
    QString path;
    QByteArray bytes;
};
using GeneratedFiles = std::vector<GeneratedFile>;

} // namespace dravel::assetgen
