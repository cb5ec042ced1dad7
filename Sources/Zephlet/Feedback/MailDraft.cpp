/*
 * Composes a feedback mail as a URL, for a mail program or a web compose page. make() joins a
 * caller-supplied prefix with a percent-encoded body of header lines and message, and shortens the
 * message when the URL would be too long. The prefixes end in an open body parameter, so the
 * encoded text can simply be appended.
 */
#include "Zephlet/Feedback/MailDraft.h"

#include <QSysInfo>

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Text/Text.h"

namespace MailDraft {

Header Header::current() {
    Header h;
    h.version = BundleInfo::value(BundleInfo::kShortVersion).value_or(QStringLiteral("unknown"));
    h.build = BundleInfo::value(BundleInfo::kVersion).value_or(QStringLiteral("unknown"));
    h.os = QSysInfo::prettyProductName() + QStringLiteral(", kernel ") + QSysInfo::kernelVersion();
    return h;
}

QString subject() { return QStringLiteral("Zephlet feedback"); }

std::optional<QString> supportAddress() {
    const std::optional<QString> address = BundleInfo::value(BundleInfo::kSupportEmail);
    if (!address || address->isEmpty()) return std::nullopt;
    return address;
}

// Splits at each line break and treats CR LF as one. "a\r\nb\n" gives "a", "b" and an empty last
// line, and an empty message gives one empty line.
QStringList lines(const QString& message) {
    QStringList out;
    QString line;
    for (qsizetype i = 0; i < message.size(); ++i) {
        const char16_t c = message.at(i).unicode();
        const bool lineBreak = c == u'\n' || c == 0x0B || c == 0x0C || c == u'\r' || c == 0x85 || c == 0x2028 ||
                               c == 0x2029;
        if (!lineBreak) {
            line += message.at(i);
            continue;
        }
        if (c == u'\r' && i + 1 < message.size() && message.at(i + 1) == u'\n') ++i;
        out.append(line);
        line.clear();
    }
    out.append(line);
    return out;
}

QString body(const Header& header, const QString& message) {
    QStringList all = {
        QStringLiteral("Version: %1 (%2)").arg(header.version, header.build),
        QStringLiteral("Edition: Website"),
        QStringLiteral("System: ") + header.os,
        QString(),
    };
    all += lines(message);
    // Joining with CR LF gives every break the one form that mailto bodies use, whatever the
    // message contained.
    return all.join(QStringLiteral("\r\n"));
}

QString encoded(const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8) {
        // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and
        // index outside the hex table. The two bytes of "é" become %C3%A9.
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                                b == '-' || b == '.' || b == '_' || b == '~';
        if (unreserved) {
            out += QLatin1Char(char(b));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 15]);
        }
    }
    return out;
}

QString mailtoPrefix(const QString& address) {
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + encoded(subject()) +
           QStringLiteral("&body=");
}

// The compose page must end exactly where the recipient's value belongs, because the encoded
// address follows it directly.
QString composePrefix(const QString& composePage, const QString& address) {
    return composePage + encoded(address) + QStringLiteral("&su=") + encoded(subject()) + QStringLiteral("&body=");
}

// Searches for the largest number of whole characters whose URL still fits, with the ellipsis and
// the note counted in. Cutting by characters keeps surrogate pairs and combined characters intact.
// The flag tells the caller whether the message was shortened.
Draft make(const QString& prefix, const Header& header, const QString& message) {
    const QString whole = prefix + encoded(body(header, message));
    if (whole.size() <= kMaxURL) return {whole, false};
    const QString note = tr_("Settings", "feedback.mail.truncated",
                             "（内容太长，这里只带了前面一部分；完整内容已复制到剪贴板，可以粘贴进来。）");
    const QList<Text::Range> characters = Text::characterRanges(message);
    auto url = [&](qsizetype count) {
        // Zero needs its own case, since there is no character at index -1.
        const QString kept = count == 0 ? QString() : message.left(characters.at(count - 1).end());
        return prefix + encoded(body(header, kept + QStringLiteral("…\n\n") + note));
    };
    qsizetype low = 0;
    qsizetype high = characters.size();
    while (low < high) {
        // Rounds up so that the range shrinks at every step. With low 4 and high 5 it tries 5, and
        // then either low becomes 5 or high becomes 4; rounding down would try 4 again and again.
        const qsizetype middle = (low + high + 1) / 2;
        if (url(middle).size() <= kMaxURL)
            low = middle;
        else
            high = middle - 1;
    }
    return {url(low), true};
}

} // namespace MailDraft
