// Feeds arbitrary model.json files (a user's speech model folder is anyone's
// download) through the reading of the files they name. Only paths inside
// the model's folder come out, all three or none. Crashes, sanitizer
// reports and broken invariants abort.
#include <QByteArray>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/Linux/PocketSphinxRecognition.h"

using Platform::Linux::PocketSphinxRecognition;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString folder = QStringLiteral("/home/user/.local/share/zephlet/speech/en_US");
    const auto files = PocketSphinxRecognition::modelFiles(folder, bytes);
    if (!files) return 0;
    for (const QString& path : {files->acoustic, files->languageModel, files->dictionary}) {
        const QString clean = QDir::cleanPath(path);
        if (path.isEmpty() || !(clean.startsWith(folder + QLatin1Char('/')) || clean == folder)) {
            std::fprintf(stderr, "a model part outside its folder: %s\n", qPrintable(path));
            std::abort();
        }
    }
    return 0;
}
