#include "Platform/Linux/ApertiumStream.h"

#include <QRegularExpression>

namespace Platform::Linux::ApertiumStream {

namespace {

const QString kEndMark = QStringLiteral("[]");

bool isSpecial(QChar c) {
    switch (c.unicode()) {
    case u'[': case u']': case u'^': case u'$': case u'@': case u'{': case u'}':
    case u'<': case u'>': case u'\\': case u'/':
        return true;
    default:
        return false;
    }
}

} // namespace

QByteArray encode(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8 + 5);
    // Where the text's last blank run begins (its end when none).
    qsizetype contentEnd = text.size();
    while (contentEnd > 0 && (text.at(contentEnd - 1).isSpace() || text.at(contentEnd - 1) == QChar(0))) --contentEnd;
    for (qsizetype i = 0; i < text.size();) {
        // A full stop after the last word, as the plain `apertium` command
        // sends one: glued to the end mark the last word was dropped
        // ("...is still" lost "todavía"), and without a sentence end the
        // tagger read it otherwise than the command does. `decode` takes it
        // away again.
        if (i == contentEnd && contentEnd > 0) out += u'.';
        const QChar c = text.at(i);
        if (c.isSpace() || c == QChar(0)) {
            qsizetype j = i;
            while (j < text.size() && (text.at(j).isSpace() || text.at(j) == QChar(0))) ++j;
            QString run = text.mid(i, j - i);
            run.replace(QChar(0), u' '); // a NUL would end the text early
            if (run == QLatin1String(" ")) {
                out += run;
            } else {
                out += u'[' + run + u']';
            }
            i = j;
            continue;
        }
        if (c == u'~') {
            // The last stage reads a bare or escaped tilde as a joining mark
            // and drops it; inside a superblank it stays.
            out += QStringLiteral("[~]");
        } else {
            if (isSpecial(c)) out += u'\\';
            out += c;
        }
        ++i;
    }
    if (contentEnd == text.size() && contentEnd > 0) out += u'.';
    out += kEndMark;
    QByteArray bytes = out.toUtf8();
    bytes.append('\0');
    return bytes;
}

std::optional<QString> decode(const QByteArray& answer) {
    const QString stream = QString::fromUtf8(answer);
    QString out;
    out.reserve(stream.size());
    bool endMarkLast = false;
    qsizetype endMarkAt = -1;
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const QChar c = stream.at(i);
        if (c == u'\\' && i + 1 < stream.size()) {
            out += stream.at(++i);
            endMarkLast = false;
        } else if (c == u'[') {
            // A superblank ("[...]") or a word-bound blank ("[[...]]"),
            // which only carries formatting and is dropped.
            const bool wordBound = i + 1 < stream.size() && stream.at(i + 1) == u'[';
            QString content;
            qsizetype j = i + (wordBound ? 2 : 1);
            for (; j < stream.size(); ++j) {
                const QChar d = stream.at(j);
                if (d == u'\\' && j + 1 < stream.size()) {
                    content += stream.at(++j);
                } else if (d == u']') {
                    break;
                } else {
                    content += d;
                }
            }
            if (wordBound && j + 1 < stream.size() && stream.at(j + 1) == u']') ++j;
            if (!wordBound) out += content;
            endMarkLast = !wordBound && content.isEmpty();
            if (endMarkLast) endMarkAt = out.size();
            i = j;
        } else if (c == u'^' || c == u'$') {
            // Lexical-unit marks a stage left behind: never text.
        } else {
            out += c;
            if (!c.isSpace()) endMarkLast = false;
        }
    }
    if (!endMarkLast) return std::nullopt;
    // The full stop sent after the last word, when the stages kept it.
    qsizetype stop = endMarkAt;
    while (stop > 0 && out.at(stop - 1).isSpace()) --stop;
    if (stop > 0 && out.at(stop - 1) == u'.') out.remove(stop - 1, 1);
    return out;
}

QString withSourceEdges(const QString& source, const QString& answer) {
    qsizetype lead = 0;
    while (lead < source.size() && source.at(lead).isSpace()) ++lead;
    if (lead == source.size()) return source;
    qsizetype trail = 0;
    while (trail < source.size() && source.at(source.size() - 1 - trail).isSpace()) ++trail;
    return source.left(lead) + answer.trimmed() + source.right(trail);
}

namespace {

const QRegularExpression& placeholderPattern() {
    static const QRegularExpression pattern(QStringLiteral("⟦[0-9]+⟧|\\[\\[[0-9]+\\]\\]|\\{\\{[0-9]+\\}\\}|\\[[0-9]+\\]|"
                                                           "\\{[0-9]+\\}|__T[0-9]+__|(?<![A-Za-z])ZXQ[0-9]+|<x[0-9]+/>"));
    return pattern;
}

// Beginnings for the stand-in words, none of them a word of any language
// the engine knows; the first one the text does not hold is used.
const char* const kPrefixes[] = {"zqxv", "qvzx", "xvqz", "vzxq"};

QString letters(qsizetype index, int width) {
    QString out(width, u'a');
    for (int i = width - 1; i >= 0; --i) {
        out[i] = QChar(u'a' + int(index % 26));
        index /= 26;
    }
    return out;
}

} // namespace

Shielded shield(const QString& text) {
    Shielded shielded;
    shielded.text = text;
    QList<QRegularExpressionMatch> found;
    for (auto it = placeholderPattern().globalMatch(text); it.hasNext();) found.append(it.next());
    if (found.isEmpty()) return shielded;
    QString prefix;
    for (const char* candidate : kPrefixes) {
        if (!text.contains(QLatin1String(candidate), Qt::CaseInsensitive)) {
            prefix = QLatin1String(candidate);
            break;
        }
    }
    if (prefix.isEmpty()) return shielded; // sent as they are
    int width = 2;
    for (qsizetype capacity = 26 * 26; capacity < found.size(); capacity *= 26) ++width;

    QString out;
    out.reserve(text.size() + found.size() * (prefix.size() + width));
    qsizetype at = 0;
    for (const auto& match : std::as_const(found)) {
        out += QStringView(text).mid(at, match.capturedStart() - at);
        out += prefix + letters(shielded.originals.size(), width);
        shielded.originals.append(match.captured());
        at = match.capturedEnd();
    }
    out += QStringView(text).mid(at);
    shielded.text = out;
    shielded.prefix = prefix;
    shielded.width = width;
    return shielded;
}

QString unshield(const QString& answer, const Shielded& shielded) {
    if (shielded.prefix.isEmpty()) return answer;
    const QRegularExpression word(QRegularExpression::escape(shielded.prefix) +
                                      QStringLiteral("([a-z]{%1})").arg(shielded.width),
                                  QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(answer.size());
    qsizetype at = 0;
    for (auto it = word.globalMatch(answer); it.hasNext();) {
        const auto match = it.next();
        qsizetype index = 0;
        for (const QChar c : match.capturedView(1)) index = index * 26 + (c.toLower().unicode() - u'a');
        if (index >= shielded.originals.size()) continue; // not one of ours: left as it is
        out += QStringView(answer).mid(at, match.capturedStart() - at);
        out += shielded.originals.at(index);
        at = match.capturedEnd();
    }
    out += QStringView(answer).mid(at);
    return out;
}

} // namespace Platform::Linux::ApertiumStream
