// One block for a paragraph: where it goes, how big it is, its text
// composed line by line over the source lines, and the cut of a text that
// does not fit.
#include "Zephlet/Painting/PaintLayout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Views/Appearance.h"

namespace {

struct Placeholder {
    qsizetype start = 0;
    qsizetype length = 0;
    qint64 n = 0;
};

QList<Placeholder> placeholders(const QString& text) {
    QList<Placeholder> out;
    QRegularExpressionMatchIterator it = PaintLayout::placeholder().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString digits;
        for (const QChar c : match.capturedView(0))
            if (c >= u'0' && c <= u'9') digits += c;
        bool ok = false;
        const qint64 n = digits.toLongLong(&ok);
        out.append({match.capturedStart(0), match.capturedLength(0), ok ? n : 0});
    }
    return out;
}

// Text from a translator reaches a document: controls other than line feed
// and tab go, and an unpaired surrogate becomes the replacement character.
QString clean(const QString& text) {
    QString out = Text::cleanForDocument(text);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            out[i] = QChar(0xFFFD);
        }
    }
    return out;
}

QColor textColor(const Segment& segment) {
    if (segment.colors && segment.colors->text.size() >= 3) {
        const auto& t = segment.colors->text;
        return QColor(t[0], t[1], t[2]);
    }
    return Appearance::primary(QGuiApplication::palette());
}

QTextCharFormat attributes(const Segment& segment, double fontSize, bool bold) {
    // A layout sets the same few fonts and colours again and again: the
    // formats are kept (the last few on this thread) by font and colour.
    struct Kept {
        QFont font;
        QColor color;
        QTextCharFormat format;
    };
    thread_local QList<Kept> kept;
    const QFont font = PaintFont::system(fontSize, bold);
    const QColor color = textColor(segment);
    for (const Kept& k : kept)
        if (k.color == color && k.font == font) return k.format;
    QTextCharFormat format;
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(color);
    if (kept.size() >= 16) kept.removeFirst();
    kept.append({font, color, format});
    return format;
}

QRectF unionOf(const QList<Segment>& members) {
    QRectF u = Geometry::standardized(members.first().frame);
    for (const Segment& m : members) u = Geometry::united(u, m.frame);
    return u;
}

// Pictures bigger than this (points) are drawn at this size: the text
// layout's fixed-point range ends not far beyond.
constexpr double largestPicture = 10000;

struct Fitted {
    PaintText text;
    double height = 0;
    double shift = 0;
    bool truncated = false;
    double used = 0;
};

struct Candidate {
    double width = 0;
    Fitted fitted;
};

bool spaceMeasured(const Segment& s) { return !s.space.isNull(); }

// Recent cuts on this thread (the end of the kept prefix), by the text's
// layout key, the width and the height; emptied when full.
using KeptCuts = QHash<QString, qsizetype>;
constexpr qsizetype kLimitKeptCuts = 2000;
KeptCuts& keptCuts() {
    thread_local KeptCuts kept;
    return kept;
}

// Where a cut of `text` followed by an ellipsis would fall at `width`
// within `maxHeight`: on the last line that ends within it, as much of the
// paragraph from that line's start as fits beside an ellipsis (measured
// without the document, so only about right); nothing when no line fits.
// `laidOut` is this very text laid out at `width`, when a measurement has
// it.
std::optional<qsizetype> cutGuess(const PaintText& text, double width, double maxHeight,
                                  const QTextCharFormat& ellipsisFormat, const QTextDocument* laidOut) {
    if (text.isEmpty()) return std::nullopt;
    std::unique_ptr<QTextDocument> own;
    if (!laidOut) {
        own = text.document(width);
        laidOut = own.get();
    }
    std::optional<QTextBlock> lastBlock;
    QTextLine lastLine;
    for (QTextBlock block = laidOut->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* lines = block.layout();
        if (!lines) break;
        const double top = lines->position().y();
        bool past = false;
        for (int i = 0; i < lines->lineCount() && !past; ++i) {
            const QTextLine line = lines->lineAt(i);
            if (!(top + line.y() + line.height() <= maxHeight)) {
                past = true;
            } else {
                lastBlock = block;
                lastLine = line;
            }
        }
        if (past) break;
    }
    if (!lastBlock) return std::nullopt;
    const qsizetype start = lastBlock->position() + lastLine.textStart();
    const QString rest = lastBlock->text().mid(lastLine.textStart());
    const QFont font = text.formatAt(std::min(start, text.length() - 1)).font();
    const double room = lastLine.width() - QFontMetricsF(ellipsisFormat.font()).horizontalAdvance(PaintLayout::ellipsis);
    if (!(room > 0)) return start;
    QTextLayout unwrapped(rest, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    unwrapped.setTextOption(option);
    unwrapped.beginLayout();
    QTextLine line = unwrapped.createLine();
    unwrapped.endLayout();
    if (!line.isValid()) return start;
    return start + std::clamp<qsizetype>(line.xToCursor(room), 0, rest.size());
}

// The cut of truncated(), with the whole text laid out at `width` when a
// measurement just did that (null otherwise).
PaintText cut(const PaintText& text, double width, double maxHeight, const QTextDocument* laidOut);

} // namespace

namespace PaintLayout {

const QRegularExpression& placeholder() {
    static const QRegularExpression expression(QStringLiteral("[⟦〚]\\s*[0-9]+\\s*[⟧〛]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

double height(const PaintText& text, double width) { return text.height(width); }

bool rightToLeft(const QString& text) {
    for (const char32_t c : QStringView(text).toUcs4()) {
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)) return true;
    }
    return false;
}

QString plainText(const QString& translation, const QList<KeptPiece>& keep) {
    QString out;
    qsizetype at = 0;
    for (const Placeholder& p : placeholders(translation)) {
        out += QStringView(translation).mid(at, p.start - at);
        if (p.n >= 1 && p.n <= keep.size()) out += keep.at(qsizetype(p.n - 1)).text;
        at = p.start + p.length;
    }
    out += QStringView(translation).mid(at);
    return out;
}

PaintText compose(const QList<Segment>& members, const QHash<QString, QString>& translations, double fontSize,
                  bool bold, double width, bool smallSpacing) {
    PaintText out;
    if (members.isEmpty()) return out;
    const QRectF u = unionOf(members);
    for (const Segment& member : members) {
        const QString translation = translations.value(member.id);
        const QTextCharFormat format = attributes(member, fontSize, bold);
        const double h0 = out.isEmpty() ? 0 : out.height(width);
        const bool before = !out.isEmpty();
        if (before) out.append(QStringLiteral("\n"), format);

        double sourceSize = 0;
        if (const std::optional<double> cjk = cjkFontSize(member)) {
            sourceSize = *cjk;
        } else {
            sourceSize = 0.9 * member.lineHeight * lineHeightFactor(member.text);
        }
        if (!(sourceSize >= 10)) sourceSize = 10;
        if (sourceSize > 48) sourceSize = 48;
        const double scale = fontSize / sourceSize;

        PaintText run;
        qsizetype at = 0;
        for (const Placeholder& p : placeholders(translation)) {
            run.append(clean(translation.mid(at, p.start - at)), format);
            at = p.start + p.length;
            if (p.n < 1 || p.n > member.keep.size()) continue;
            const KeptPiece& piece = member.keep.at(qsizetype(p.n - 1));
            if (!piece.image || piece.image->isNull()) {
                run.append(clean(piece.text), format);
                continue;
            }
            double h = piece.rect.height() * scale;
            if (!(h > 0)) {
                const QFontMetricsF metrics(format.font());
                h = metrics.ascent() + metrics.descent();
            }
            const double imageHeight = piece.image->height() < 2 ? 1.0 : double(piece.image->height());
            double w = double(piece.image->width()) * h / imageHeight;
            h = std::min(h, largestPicture);
            w = std::clamp(std::isfinite(w) ? w : 0.0, 0.0, largestPicture);
            run.appendImage(*piece.image, QSizeF(w, h), format, clean(piece.text));
        }
        run.append(clean(translation.mid(at)), format);

        const double gap = member.frame.top() - u.top() - h0;
        if (before && !run.isEmpty() && gap > 0 && (smallSpacing || gap >= 0.5 * member.lineHeight))
            run.setSpacingBefore(gap);
        out.append(run);
    }
    return out;
}

PaintText truncated(const PaintText& text, double width, double maxHeight) { return cut(text, width, maxHeight, nullptr); }

} // namespace PaintLayout

namespace {

PaintText cut(const PaintText& text, double width, double maxHeight, const QTextDocument* laidOut) {
    using PaintLayout::ellipsis;
    const QString ellipsisText(ellipsis);
    QTextCharFormat ellipsisFormat;
    if (!text.isEmpty()) {
        const QTextCharFormat last = text.formatAt(text.length() - 1);
        ellipsisFormat.setFont(last.font(), QTextCharFormat::FontPropertiesAll);
        ellipsisFormat.setForeground(last.foreground());
    }
    // A repaint cuts the texts it cut before: the cut is kept by what it
    // depends on.
    QString key = text.layoutKey();
    if (!key.isEmpty()) key += QStringLiteral("\u001F%1\u001F%2").arg(width, 0, 'g', 17).arg(maxHeight, 0, 'g', 17);
    KeptCuts& kept = keptCuts();
    if (const auto found = kept.constFind(key); !key.isEmpty() && found != kept.constEnd()) {
        PaintText out = text.left(*found);
        out.append(ellipsisText, ellipsisFormat);
        return out;
    }
    const auto keep = [&](qsizetype end) {
        if (key.isEmpty()) return;
        if (kept.size() >= kLimitKeptCuts) kept.clear();
        kept.insert(key, end);
    };
    const QString string = text.string();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, string);
    auto clusterEnd = [&](qsizetype index) {
        graphemes.setPosition(index + 1);
        if (graphemes.isAtBoundary()) return index + 1;
        const qsizetype next = graphemes.toNextBoundary();
        return next < 0 ? string.size() : next;
    };
    // The longest candidate that fitted so far (it is the answer when
    // nothing is trimmed from its end, and has been measured already).
    std::optional<PaintText> best;
    qsizetype bestEnd = -1;
    auto fits = [&](qsizetype end) {
        PaintText candidate = text.left(end);
        candidate.append(ellipsisText, ellipsisFormat);
        if (!(maxHeight >= candidate.height(width))) return false;
        if (end > bestEnd) {
            bestEnd = end;
            best = std::move(candidate);
        }
        return true;
    };
    // Searches for the longest prefix that fits: `lo` always ends a prefix
    // that fits (or is 0), the prefix ending after index `hi` never fits.
    qsizetype lo = 0;
    qsizetype hi = string.size();
    auto probe = [&](qsizetype index) {
        const qsizetype end = clusterEnd(index);
        if (fits(end)) {
            lo = end;
            return true;
        }
        hi = index;
        return false;
    };
    // A long text is first bounded from below by growing prefixes, so the
    // search lays out texts about as long as what fits rather than the
    // whole text (the same answer: fitting only shrinks as a prefix grows).
    for (qsizetype bound = 256; bound < hi; bound *= 4) {
        const qsizetype end = clusterEnd(bound - 1);
        if (end >= hi) break;
        if (!fits(end)) {
            hi = bound - 1;
            break;
        }
        lo = end;
    }
    // Where the cut should fall, from one layout of what is left to
    // search: on the last line that fits, an ellipsis' width before the
    // line's end. The search starts there and widens its steps until it
    // has the answer between two probes; only the number of texts laid out
    // depends on the guess, never the answer.
    if (lo < hi) {
        const std::optional<qsizetype> guess =
            hi == text.length() ? cutGuess(text, width, maxHeight, ellipsisFormat, laidOut)
                                : cutGuess(text.left(hi), width, maxHeight, ellipsisFormat, nullptr);
        if (guess && *guess > lo && *guess <= hi) {
            qsizetype index = *guess - 1;
            if (probe(index)) {
                for (qsizetype step = 1; lo < hi; step *= 2) {
                    if (!probe(std::min(lo + step - 1, hi - 1))) break;
                }
            } else {
                for (qsizetype step = 1; lo < hi; step *= 2) {
                    index = hi - step;
                    if (index < lo) break;
                    if (probe(index)) break;
                }
            }
        }
    }
    while (lo < hi) probe((lo + hi + 1) / 2 - 1);
    qsizetype end = lo;
    while (end > 0) {
        const QChar c = string.at(end - 1);
        if (c.isSurrogate()) break;
        if (!(c.isSpace() || c == u'\n')) break;
        --end;
    }
    keep(end);
    if (best && end == bestEnd) return *best;
    PaintText out = text.left(end);
    out.append(ellipsisText, ellipsisFormat);
    return out;
}

} // namespace

namespace PaintLayout {

double fittedFontSize(const Segment& first, const QString& translation, double fontSize, bool bold) {
    // The usual line of a text font is about 1.2 times its size, and the
    // sizes follow the source lines on that ground. A font with taller lines
    // (the CJK fonts, about 1.45 em, also where they stand in for a script
    // the system font lacks) would not fit one line into a source line of
    // the same size, and every block would show only "…": its text is set
    // smaller until its line is the usual height.
    // (Lines a little taller, from rounding at small sizes, fit as they are.)
    constexpr double kUsualLine = 1.2;
    constexpr double kTallLine = 1.3;
    const QString firstLine = translation.section(u'\n', 0, 0);
    if (firstLine.trimmed().isEmpty()) return fontSize;
    constexpr double kWide = 1e6;
    const PaintText composed = compose({first}, {{first.id, firstLine}}, fontSize, bold, kWide, true);
    const std::optional<double> oneFont = composed.oneFontLineHeight();
    const double line = oneFont ? *oneFont : composed.height(kWide);
    if (!(line > kTallLine * fontSize)) return fontSize;
    return fontSize * kUsualLine * fontSize / line;
}

PaintBlock block(const QList<Segment>& members, const QHash<QString, QString>& translations, double requestedSize,
                 const QList<Segment>& among, double contentHeight, bool bold) {
    const double fontSize = members.isEmpty() ? requestedSize
                                              : fittedFontSize(members.first(), translations.value(members.first().id),
                                                               requestedSize, bold);
    const QRectF u = unionOf(members);
    QSet<QString> ids;
    QStringList memberIDs;
    QStringList texts;
    for (const Segment& m : members) {
        ids.insert(m.id);
        memberIDs.append(m.id);
        texts.append(translations.value(m.id));
    }
    const Segment& last = members.last();

    double indent = std::numeric_limits<double>::infinity();
    for (const Segment& m : members) indent = std::min(indent, m.frame.left() + m.inkInset);
    indent = std::clamp(indent - u.left(), 0.0, std::max(0.0, u.width() / 2));
    if (!std::isfinite(indent)) indent = 0;

    double room = 0;
    if (last.frame.left() <= u.left() + 1 && last.frame.right() >= u.right() - 1) {
        room = last.roomBelow;
    } else if (std::all_of(members.begin(), members.end(), spaceMeasured)) {
        room = last.space.bottom() - last.frame.bottom();
    }
    const double lowest = last.frame.bottom() + room;

    auto nextTop = [&](const QRectF& area) {
        double top = contentHeight;
        bool any = false;
        for (const Segment& s : among) {
            if (ids.contains(s.id)) continue;
            if (s.frame.top() > area.top() && s.frame.left() < area.right() && s.frame.right() > area.left()) {
                top = any ? std::min(top, s.frame.top()) : s.frame.top();
                any = true;
            }
        }
        return top;
    };
    auto extraHeight = [&](double next, double lowestEdge) {
        const double least = std::min({next - u.bottom(), lowestEdge - u.bottom(), contentHeight - u.bottom()});
        return std::max(least - 0.1 * last.lineHeight, 0.0);
    };

    const double slack = 0.25 * fontSize;
    auto fit = [&](double textWidth, double maxHeight) {
        auto attempt = [&](bool smallSpacing, bool& over) {
            PaintText text = compose(members, translations, fontSize, bold, textWidth, smallSpacing);
            const std::unique_ptr<QTextDocument> laidOut = text.measure(textWidth);
            double h = text.height(textWidth);
            over = h > maxHeight + slack;
            if (over) {
                text = cut(text, textWidth, maxHeight + slack, laidOut.get());
                h = text.height(textWidth);
            }
            return std::pair{text, h};
        };
        bool over = false;
        auto [text, h] = attempt(true, over);
        if (over && members.size() >= 2) {
            bool over2 = false;
            auto second = attempt(false, over2);
            text = second.first;
            h = second.second;
            over = over2;
        }
        Fitted f;
        f.height = std::max(u.height(), std::min(maxHeight, h));
        f.shift = std::min(std::max(h - f.height, 0.0), slack);
        f.used = text.usedWidth(textWidth);
        f.truncated = over;
        f.text = std::move(text);
        return f;
    };

    Candidate natural{u.width(), fit(std::max(u.width() - indent, 1.0), u.height() + extraHeight(nextTop(u), lowest))};
    Candidate chosen = natural;

    const bool allMeasured = std::all_of(members.begin(), members.end(), spaceMeasured);
    if (allMeasured && !rightToLeft(texts.join(QString()))) {
        double right = std::numeric_limits<double>::infinity();
        for (const Segment& m : members) right = std::min(right, m.space.right());
        right -= 0.5 * last.lineHeight;
        if (right > u.right() + 0.5 && std::isfinite(right)) {
            const double w = right - u.left();
            const QRectF area(u.left(), u.top(), w, u.height());
            Candidate widened{w, fit(std::max(w - indent, 1.0),
                                     u.height() + extraHeight(nextTop(area), last.space.bottom()))};
            if (!natural.fitted.truncated || !widened.fitted.truncated) {
                if (natural.fitted.truncated || (!widened.fitted.truncated && widened.fitted.height < natural.fitted.height))
                    chosen = widened;
            } else if (widened.fitted.text.length() > natural.fitted.text.length()) {
                chosen = widened;
            }
        }
    }

    double blockWidth = u.width();
    if (chosen.width > u.width())
        blockWidth = std::max(std::min(chosen.fitted.used + indent + 1, chosen.width), u.width());

    PaintBlock b;
    b.id = memberIDs.join(idSeparator);
    b.rect = QRectF(u.left(), u.top(), blockWidth, chosen.fitted.height);
    b.fontSize = fontSize;
    b.truncated = chosen.fitted.truncated;
    b.textShift = chosen.fitted.shift;
    b.text = chosen.fitted.text;
    b.textInset = indent;
    QStringList plain;
    for (qsizetype i = 0; i < members.size(); ++i) plain.append(plainText(texts.at(i), members.at(i).keep));
    b.fullText = plain.join(u'\n');
    b.translation = texts.join(u'\n');
    for (const Segment& m : members) b.keep += m.keep;
    b.colors = members.first().colors;
    return b;
}

} // namespace PaintLayout
