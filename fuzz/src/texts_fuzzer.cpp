// A text catalogue's JSON and its templates: the catalogue reader keeps the string entries or
// refuses the whole text; filling a template never rescans what it inserted and leaves a
// template without placeholders as it is.

#include "texts/texts.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace dravel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto table = messageTableFromJson(json, &error);
    if (!table) return 0;
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        const QString& pattern = it.value();
        const QString filled = fillTemplate(pattern, {{QStringLiteral("name"), QStringLiteral("{name}")},
                                                      {QStringLiteral("n"), QString()}});
        if (!pattern.contains(QLatin1Char('{')) && filled != pattern) std::abort();
        // Each placeholder is replaced by text no longer than itself, once.
        if (filled.size() > pattern.size()) std::abort();
    }
    return 0;
}
