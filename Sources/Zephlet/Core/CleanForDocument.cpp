#include "Zephlet/Core/CleanForDocument.h"

namespace {

bool removed(char16_t c) {
    if (c == u'\n' || c == u'\t') return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E);
}

} // namespace

namespace Text {

QString cleanForDocument(const QString& text) {
    qsizetype first = 0;
    while (first < text.size() && !removed(text[first].unicode()))
        ++first;
    if (first == text.size()) return text;
    QString out = text.left(first);
    out.reserve(text.size());
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text[i];
        // Surrogates are never removed: every character outside the basic
        // plane stays whole.
        if (!removed(c.unicode())) out.append(c);
    }
    return out;
}

QString cleanForOneLine(const QString& text) {
    QString out = cleanForDocument(text);
    for (QChar& c : out)
        if (c == u'\n' || c == u'\t') c = u' ';
    return out;
}

} // namespace Text
