// Feeds arbitrary machine-identifier files (the first one damaged, the next
// one anything) through the device identity's reading. Only a line of 32
// hexadecimal digits is ever taken, from the first file that holds one, and
// its digest is 64 lower-case hexadecimal digits. Crashes, sanitizer
// reports and broken invariants abort.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Zephlet/Online/DeviceID.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
}

bool identifier(const QString& text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return digits.match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // Two files, split at the first 0xFF byte.
    const qsizetype cut = bytes.indexOf('\xFF');
    const QByteArray first = cut < 0 ? bytes : bytes.left(cut);
    const QByteArray second = cut < 0 ? QByteArray() : bytes.mid(cut + 1);
    const QString a = dir.filePath(QStringLiteral("machine-id")), b = dir.filePath(QStringLiteral("dbus-machine-id"));
    write(a, first);
    write(b, second);
    const QStringList paths = {dir.filePath(QStringLiteral("missing")), a, b};
    const std::optional<QString> id = DeviceID::readMachineID(paths);
    const QString firstText = QString::fromLatin1(first.left(256)).trimmed();
    const QString secondText = QString::fromLatin1(second.left(256)).trimmed();
    if (id) {
        if (!identifier(*id)) fail("something other than 32 hexadecimal digits was taken");
        if (*id != (identifier(firstText) ? firstText : secondText)) fail("not the first file's identifier");
        const QString digest = DeviceID::hash(*id);
        static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        if (!hex.match(digest).hasMatch() || digest != DeviceID::hash(*id)) fail("a digest of another shape");
        if (digest.contains(*id, Qt::CaseInsensitive)) fail("the identifier shows in its digest");
    } else if (identifier(firstText) || identifier(secondText)) {
        fail("an identifier was missed");
    }
    return 0;
}
