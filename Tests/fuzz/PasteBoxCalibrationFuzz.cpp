// Feeds arbitrary stored values of the paste box's calibration store (the
// settings file is the user's, and any program can write it) through the
// record reader, the merge and the write-back form. Crashes, sanitizer
// reports and broken invariants abort.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Zephlet/PasteBox/PasteBoxCalibration.h"

using namespace PasteBox;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void check(const Calibration& c) {
    if (c.caretWidth && !(*c.caretWidth >= 1 && *c.caretWidth <= 3)) fail("a width outside 1 to 3 points was read");
    // What is read writes back to the same record.
    if (Calibration::fromJson(c.toJson()) != c) fail("a record does not read back as written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue store = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    const QString keys[] = {calibrationKey(QStringLiteral("com.tencent.xinWeChat"), QString(), true),
                            calibrationKey(QStringLiteral("com.tencent.xinWeChat"), QString(), false),
                            QString()};
    for (const QString& key : keys) {
        const auto read = calibrationIn(store, key);
        if (!read) continue;
        check(*read);
        // Merging with any stored record keeps the rules' ranges.
        const Calibration learned{RGB{99, 156, 104}, 1.5, RGB{224, 224, 228}};
        check(merged(*read, learned, RGB{30, 30, 31}));
        check(merged(learned, *read, RGB{250, 250, 250}));
    }
    // Every entry of a dictionary, as the store holds them.
    if (document.isObject())
        for (const QJsonValue& entry : document.object())
            if (const auto read = Calibration::fromJson(entry)) check(*read);
    return 0;
}
