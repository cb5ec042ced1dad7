// Feeds arbitrary files through the reading of a paint scene (a JSON file
// of segments and translations given to the layout tool and the painting
// demo): a scene, or a message naming the file and a line inside it.
// Crashes, sanitizer reports and broken promises abort.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "Zephlet/Painting/PaintScene.h"

namespace {

[[noreturn]] void fail(const char* what, const QString& detail) {
    std::fprintf(stderr, "invariant broken: %s\n  %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = QStringLiteral("scene.json");
    const auto parsed = PaintScene::parse(bytes, path);
    if (const QString* message = std::get_if<QString>(&parsed)) {
        // "scene.json:LINE: ...", the line one of the file's.
        if (!message->startsWith(path + QLatin1Char(':'))) fail("a message without the file's name", *message);
        bool number = false;
        const int line = message->section(QLatin1Char(':'), 1, 1).toInt(&number);
        if (!number || line < 1 || line > bytes.count('\n') + 1) fail("a message with a line outside the file", *message);
        return 0;
    }
    const PaintScene& scene = std::get<PaintScene>(parsed);
    for (const auto& [id, translation] : scene.translations.asKeyValueRange()) {
        bool found = false;
        for (const auto& segment : scene.segments)
            found = found || segment.id == id;
        if (!found) fail("a translation of no segment", id);
    }
    return 0;
}
