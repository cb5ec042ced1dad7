/*
 * Builds one text from a folder's licence files: load lists, filters and sorts the names, reads
 * each through readUtf8 and joins what comes back. Rejected files leave no trace in the result.
 * The path from folder lies in Qt's resource system, not on disk.
 */
#include "Zephlet/Settings/Acknowledgements.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace Acknowledgements {

namespace {

// Licence texts are a few dozen KiB; anything far larger is no licence.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    if (file.size() > kMaxFileBytes) return std::nullopt;
    // Asks for one byte over the limit, since the reported size may not match what can be read: a
    // longer stream yields 4,194,305 bytes and is refused.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error instead of holding it
    // for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

} // namespace

QString folder() { return QStringLiteral(":/ThirdPartyLicenses"); }

QString load(const std::optional<QString>& folder) {
    if (!folder) return {};
    const QDir dir(*folder);
    if (!dir.exists()) return {};
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // The length test drops a file named just ".txt" (4 characters), while "a.txt" (5) stays.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) {
                                   return !name.endsWith(QLatin1String(".txt"), Qt::CaseSensitive) ||
                                          name.size() <= 4;
                               }),
                names.end());
    // By code point: UTF-16 order would put characters above U+FFFF
    // before those from U+E000.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    QStringList texts;
    for (const QString& name : names)
        if (auto text = readUtf8(dir.filePath(name))) texts.append(*text);
    const QString separator = QStringLiteral("\n\n") + QString(16, QChar(0x2015)) + QStringLiteral("\n\n");
    return texts.join(separator);
}

} // namespace Acknowledgements
