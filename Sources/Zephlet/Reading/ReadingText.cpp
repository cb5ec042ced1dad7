#include "Zephlet/Reading/ReadingText.h"

#include <QHash>

#include <algorithm>
#include <numeric>

#include "Foundation/Geometry.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace ReadingText {

namespace {

// At most two characters and neither letter nor number: a bullet, a dash.
bool isLoneSymbol(const QString& text) {
    const QString trimmed = trimmingBlanks(text);
    return !trimmed.isEmpty() && Text::characterCount(trimmed) <= 2 && !holdsLetterOrNumber(trimmed);
}

// Whether observation i, being short, must not join j.
bool shortKeepsApart(const WholeLine& i, const WholeLine& j) {
    const QString trimmed = trimmingBlanks(i.first);
    if (Text::characterCount(trimmed) > 2) return false;
    if (!holdsLetterOrNumber(trimmed)) return true;
    return i.box.height() >= 1.5 * j.box.height();
}

int root(QList<int>& parent, int k) {
    while (parent[k] != k) {
        parent[k] = parent[parent[k]];
        k = parent[k];
    }
    return k;
}

} // namespace

QString trimmingBlanks(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return Text::isBlank(c.unicode()); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool holdsLetterOrNumber(const QString& text) {
    const QList<char32_t> scalars = Text::scalars(text);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t s) { return Text::isLetter(s) || Text::isNumber(s); });
}

bool isCJK(const QString& character) { return Text::isCJK(character); }

Merged mergeSegments(const QList<WholeLine>& observations, double imageWidth, double imageHeight, double minOverlap,
                     double maxGapLineHeights, const std::function<bool(int, int)>& apart) {
    const int n = int(observations.size());
    if (n < 2) return {observations, 0};
    QList<QRectF> boxes;
    for (const WholeLine& o : observations)
        boxes.append(Geometry::standardized(o.box));
    QList<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);

    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const QRectF& a = boxes[i];
            const QRectF& b = boxes[j];
            if (shortKeepsApart(observations[i], observations[j]) || shortKeepsApart(observations[j], observations[i]))
                continue;
            const double hi = a.height() * imageHeight;
            const double hj = b.height() * imageHeight;
            if (!(hi > 0) || !(hj > 0)) continue;
            // Normalised boxes keep y up; bottom() is the larger y.
            const double overlap = (std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top())) * imageHeight;
            if (overlap < std::min(hi, hj) * minOverlap) continue;
            const double gap = (std::max(a.left(), b.left()) - std::min(a.right(), b.right())) * imageWidth;
            if (gap > std::max(hi, hj) * maxGapLineHeights) continue;
            if (gap < 0 && -gap > 0.5 * std::min(a.width(), b.width()) * imageWidth) continue;
            if (apart && apart(i, j)) continue;
            const int ri = root(parent, i);
            const int rj = root(parent, j);
            parent[ri] = rj;
        }
    }

    QList<int> roots;
    QHash<int, QList<int>> groups;
    for (int k = 0; k < n; ++k) {
        const int r = root(parent, k);
        if (!groups.contains(r)) roots.append(r);
        groups[r].append(k);
    }

    Merged out;
    for (const int r : roots) {
        QList<int> members = groups.value(r);
        if (members.size() == 1) {
            out.lines.append(observations[members.first()]);
            continue;
        }
        ++out.merged;
        // One row: its pieces in their reading direction.
        QList<QRectF> memberBoxes;
        QStringList memberTexts;
        for (const int k : std::as_const(members)) {
            memberBoxes.append(Geometry::flipped(boxes[k], 1.0));
            memberTexts.append(observations[k].first);
        }
        const QList<int> inRow = readingOrder(memberBoxes, memberTexts);
        QList<int> sorted;
        for (const int m : inRow)
            sorted.append(members[m]);
        members = sorted;
        WholeLine line;
        line.box = boxes[members.first()];
        line.confidence = observations[members.first()].confidence;
        line.wordsRunTogether = false;
        QStringList firsts;
        QStringList seconds;
        bool anySecond = false;
        for (const int k : members) {
            const WholeLine& o = observations[k];
            line.box = Geometry::united(line.box, boxes[k]);
            line.confidence = std::min(line.confidence, o.confidence);
            line.wordsRunTogether = line.wordsRunTogether || o.wordsRunTogether;
            firsts.append(o.first);
            seconds.append(o.second.value_or(o.first));
            anySecond = anySecond || o.second.has_value();
        }
        line.first = firsts.join(u' ');
        if (anySecond) line.second = seconds.join(u' ');
        out.lines.append(line);
    }
    out.lines = inReadingOrder(out.lines);
    return out;
}

namespace {

// +1 when most of a text's letters read right to left, -1 when most read
// left to right, 0 when it has no letters of either (a time, a number).
int strongDirection(const QString& text) {
    int rightToLeft = 0;
    int leftToRight = 0;
    for (const char32_t scalar : Text::scalars(text)) {
        switch (QChar::direction(scalar)) {
        case QChar::DirR:
        case QChar::DirAL:
            ++rightToLeft;
            break;
        case QChar::DirL:
            ++leftToRight;
            break;
        default:
            break;
        }
    }
    return rightToLeft > leftToRight ? 1 : rightToLeft < leftToRight ? -1 : 0;
}

} // namespace

bool readsRightToLeft(const QString& text) { return strongDirection(text) > 0; }

QList<int> readingOrder(const QList<QRectF>& rects, const QStringList& texts) {
    const int n = int(rects.size());
    QList<QRectF> boxes;
    for (const QRectF& r : rects)
        boxes.append(Geometry::standardized(r));
    QList<int> byTop(n);
    std::iota(byTop.begin(), byTop.end(), 0);
    std::stable_sort(byTop.begin(), byTop.end(), [&](int a, int b) { return boxes[a].top() < boxes[b].top(); });

    struct Row {
        double top;
        double bottom;
        double lowest; // the smallest height among the members
        QList<int> members;
    };
    QList<Row> rows;
    for (const int k : byTop) {
        const QRectF& b = boxes[k];
        Row* home = nullptr;
        // The latest row first: a piece most often belongs to the row just
        // opened above it.
        for (qsizetype r = rows.size() - 1; r >= 0 && !home; --r) {
            Row& row = rows[r];
            const double overlap = std::min(row.bottom, b.bottom()) - std::max(row.top, b.top());
            if (overlap > 0 && overlap >= 0.5 * std::min(row.lowest, b.height())) home = &row;
        }
        if (!home) {
            rows.append(Row{b.top(), b.bottom(), b.height(), {k}});
            continue;
        }
        home->top = std::min(home->top, b.top());
        home->bottom = std::max(home->bottom, b.bottom());
        home->lowest = std::min(home->lowest, b.height());
        home->members.append(k);
    }

    // A row's direction is that of most of its pieces; a row as mixed as an
    // Arabic menu item with its Latin shortcut takes the direction of most
    // pieces of the whole read, and as many each way (a mirrored menu with
    // a shortcut on every item) read right to left.
    QList<int> direction(n, 0); // +1 right to left, -1 left to right
    int overall = 0;
    bool anyRightToLeft = false;
    for (int k = 0; k < n && k < texts.size(); ++k) {
        direction[k] = strongDirection(texts[k]);
        overall += direction[k];
        anyRightToLeft = anyRightToLeft || direction[k] > 0;
    }
    const bool readRightToLeft = overall > 0 || (overall == 0 && anyRightToLeft);
    QList<int> order;
    order.reserve(n);
    for (Row& row : rows) {
        int rightToLeft = 0;
        for (const int k : std::as_const(row.members))
            rightToLeft += direction[k];
        if (rightToLeft > 0 || (rightToLeft == 0 && readRightToLeft)) {
            std::stable_sort(row.members.begin(), row.members.end(),
                             [&](int a, int b) { return boxes[a].right() > boxes[b].right(); });
        } else {
            std::stable_sort(row.members.begin(), row.members.end(),
                             [&](int a, int b) { return boxes[a].left() < boxes[b].left(); });
        }
        order.append(row.members);
    }
    return order;
}

QList<WholeLine> inReadingOrder(const QList<WholeLine>& lines) {
    QList<QRectF> rects;
    QStringList texts;
    for (const WholeLine& line : lines) {
        rects.append(Geometry::flipped(Geometry::standardized(line.box), 1.0));
        texts.append(line.first);
    }
    QList<WholeLine> out;
    out.reserve(lines.size());
    for (const int k : readingOrder(rects, texts))
        out.append(lines[k]);
    return out;
}

QList<int> dropContained(const QList<QRectF>& boxes, const QList<int>& among) {
    QList<int> order;
    for (const int k : among)
        if (k >= 0 && k < boxes.size()) order.append(k);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return boxes[x].width() > boxes[y].width(); });
    QList<int> survivors;
    for (const int k : order) {
        const QRectF box = Geometry::standardized(boxes[k]);
        const bool under = std::any_of(survivors.begin(), survivors.end(), [&](int s) {
            const QRectF other = Geometry::standardized(boxes[s]);
            const double overlap = std::min(box.right(), other.right()) - std::max(box.left(), other.left());
            return overlap > 0.5 * box.width();
        });
        if (!under) survivors.append(k);
    }
    std::stable_sort(survivors.begin(), survivors.end(),
                     [&](int x, int y) { return boxes[x].left() < boxes[y].left(); });
    return survivors;
}

QList<int> dropIsolatedSymbols(const QStringList& texts, const QList<QRectF>& boxes, double imageWidth,
                               double imageHeight, double gapInChars) {
    QList<int> kept(std::min(texts.size(), boxes.size()));
    std::iota(kept.begin(), kept.end(), 0);
    if (kept.size() < 2) return kept;
    const auto apartBy = [&](int left, int right) {
        const QRectF a = Geometry::standardized(boxes[left]);
        const QRectF b = Geometry::standardized(boxes[right]);
        return (b.left() - a.right()) * imageWidth > std::max(a.height(), b.height()) * gapInChars * imageHeight;
    };
    while (kept.size() >= 2 && isLoneSymbol(texts[kept[0]]) && apartBy(kept[0], kept[1]))
        kept.removeFirst();
    while (kept.size() >= 2 && isLoneSymbol(texts[kept.last()]) && apartBy(kept[kept.size() - 2], kept.last()))
        kept.removeLast();
    return kept;
}

QStringList droppingGhostI(const QStringList& texts, const QList<QRectF>& boxes, double imageWidth,
                           double minOverlapPx) {
    if (texts.size() < 2 || texts.size() != boxes.size()) return texts;
    static const QRegularExpression ghost = PlatformRegex::get(QStringLiteral("^[Il|][ \\t]+(?=\\S)"), false);
    QStringList out = texts;
    for (qsizetype k = 1; k < out.size(); ++k) {
        const double overlap =
            (Geometry::standardized(boxes[k - 1]).right() - Geometry::standardized(boxes[k]).left()) * imageWidth;
        if (overlap < minOverlapPx) continue;
        const QRegularExpressionMatch match = ghost.match(PlatformRegex::matchable(out[k]));
        if (match.hasMatch()) out[k].remove(match.capturedStart(), match.capturedLength());
    }
    return out;
}

QString joinSegmentTexts(const QStringList& texts) {
    static const QStringList openers = {QStringLiteral("¿"), QStringLiteral("¡"), QStringLiteral("("),
                                        QStringLiteral("["), QStringLiteral("{"), QStringLiteral("$"),
                                        QStringLiteral("#"), QStringLiteral("@"), QStringLiteral("+"),
                                        QStringLiteral("“"), QStringLiteral("‘"), QStringLiteral("«")};
    static const QStringList closers = {
        QStringLiteral("."),  QStringLiteral(","),  QStringLiteral(";"), QStringLiteral(":"),  QStringLiteral("!"),
        QStringLiteral("?"),  QStringLiteral(")"),  QStringLiteral("]"), QStringLiteral("}"),  QStringLiteral("%"),
        QStringLiteral("”"),  QStringLiteral("’"),  QStringLiteral("»"), QStringLiteral("。"), QStringLiteral("、"),
        QStringLiteral("，"), QStringLiteral("！"), QStringLiteral("？")};
    QString out;
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        if (!out.isEmpty()) {
            const bool afterOpener =
                std::any_of(openers.begin(), openers.end(), [&](const QString& o) { return out.endsWith(o); });
            const bool beforeCloser =
                std::any_of(closers.begin(), closers.end(), [&](const QString& c) { return text.startsWith(c); });
            if (!afterOpener && !beforeCloser) out += u' ';
        }
        out += text;
    }
    return out;
}

std::optional<double> median(QList<double> values) {
    if (values.isEmpty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const qsizetype mid = values.size() / 2;
    if (values.size() % 2 == 1) return values[mid];
    return (values[mid - 1] + values[mid]) / 2;
}

std::optional<QRectF> unionRect(const QList<QRectF>& rects) {
    if (rects.isEmpty()) return std::nullopt;
    QRectF out = Geometry::standardized(rects.first());
    for (const QRectF& r : rects)
        out = Geometry::united(out, r);
    return out;
}

} // namespace ReadingText
