// Which lines of a paragraph share a block, and which candidate block each
// paragraph or line keeps.
#include "Zephlet/Painting/PaintLayout.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ResizeCarry.h"

namespace {

// Picks the segments that can be painted, sorts them from the top down, splits them into
// paragraphs and builds up one list of accepted blocks. layout() drives this: groups() asks
// joins() where each line belongs, block() makes the candidates, and clear() tests a candidate
// against the blocks accepted so far. Order therefore matters, since a paragraph that starts
// higher up claims its room first and later ones must give way. A refused paragraph loses lines
// from its end, and those lines are then tried alone with less and less room.
bool finiteRect(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A block whose text is only the ellipsis shows nothing of the translation.
bool showsNothing(const PaintBlock& b) {
    if (!b.truncated) return false;
    QString text = b.text.string();
    text.remove(PaintLayout::ellipsis);
    text.remove(QChar(PaintText::objectCharacter));
    return text.trimmed().isEmpty() && b.text.imageCount() == 0;
}

// Needs at least one member, because the union starts from the first frame.
QRectF unionOf(const QList<Segment>& members) {
    QRectF u = Geometry::standardized(members.first().frame);
    for (const Segment& m : members) u = Geometry::united(u, m.frame);
    return u;
}

} // namespace

namespace PaintLayout {

bool clear(const PaintBlock& block, const QList<Segment>& members, const QList<PaintBlock>& accepted,
           const Check& check) {
    double tallest = 0;
    for (const Segment& m : members) tallest = std::max(tallest, m.lineHeight);
    // With a tallest line of 20 the tolerance is 5, so an overlap 200 wide and 4 high still
    // passes; with a line of 3 it is 1, not 0.75.
    const double tolerance = std::max(tallest * 0.25, 1.0);
    if (check && !check(block, members)) return false;
    for (const PaintBlock& other : accepted) {
        const std::optional<QRectF> overlap = Geometry::intersection(block.rect, other.rect);
        if (overlap && overlap->width() > tolerance && overlap->height() > tolerance) return false;
    }
    return true;
}

bool joins(const Segment& s, const QList<Segment>& p, const QList<Segment>& among) {
    if (p.isEmpty()) return false;
    const Segment& last = p.last();
    // Only the last line is compared, so left edges may drift by up to 8 at each line. The negated
    // form also refuses a NaN.
    if (!(std::abs(s.frame.left() - last.frame.left()) <= 8)) return false;
    const double gap = s.frame.top() - last.frame.bottom();
    const double line = std::max(s.lineHeight, last.lineHeight);
    // With a line height of 20, a gap from -5 (slight overlap) to 40 is accepted.
    if (!(gap >= -0.25 * line && gap <= 2 * line)) return false;

    QList<Segment> members = p;
    members.append(s);
    const QRectF u = unionOf(members);
    for (const Segment& m : members) {
        if (m.space.isNull()) return false;
        // Each member's space must span the whole union, so a wide new line can be refused because
        // an earlier member has too little room.
        if (!(m.space.left() <= u.left() + 1 && m.space.right() >= u.right() - 1)) return false;
    }
    for (qsizetype i = 0; i + 1 < members.size(); ++i) {
        if (!(members[i].space.bottom() + 1 >= members[i + 1].frame.top())) return false;
    }
    QSet<QString> ids;
    QList<QRectF> frames;
    for (const Segment& m : members) {
        ids.insert(m.id);
        frames.append(m.frame);
    }
    const QList<QRectF> gaps = ResizeCarry::uncovered(u, frames);
    if (gaps.isEmpty()) return true;
    for (const Segment& other : among) {
        if (ids.contains(other.id)) continue;
        // Shrinking by 1 on each side lets a neighbour that barely touches a gap pass. Frames less
        // than 2 wide or high turn negative here and are ignored.
        const QRectF inset = Geometry::standardized(other.frame).adjusted(1, 1, -1, -1);
        if (inset.width() < 0 || inset.height() < 0) continue;
        for (const QRectF& g : gaps)
            if (Geometry::intersection(inset, g)) return false;
    }
    return true;
}

QList<QList<Segment>> groups(const QList<Segment>& segments, const QList<Segment>& among,
                             const std::optional<PaintTypography>& typography) {
    QList<Segment> sorted = segments;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Segment& a, const Segment& b) {
        if (a.frame.top() != b.frame.top()) return a.frame.top() < b.frame.top();
        return a.frame.left() < b.frame.left();
    });
    QList<QList<Segment>> paragraphs;
    for (const Segment& s : sorted) {
        bool joined = false;
        // The newest paragraph is tried first, but older ones stay open. With columns at 0 and 300
        // whose lines alternate in the sort, a left line fails the left edge test against the
        // right paragraph and still reaches its own.
        for (qsizetype i = paragraphs.size() - 1; i >= 0 && !joined; --i) {
            QList<Segment>& p = paragraphs[i];
            if (typography && !p.isEmpty()) {
                const QString& lastID = p.last().id;
                if (!typography->sizes.isEmpty()) {
                    const auto size = [&](const QString& id) {
                        return typography->sizes.contains(id) ? std::optional(typography->sizes.value(id))
                                                              : std::nullopt;
                    };
                    // Two lines without a size count as equal; a line with a size never joins one
                    // without.
                    if (size(s.id) != size(lastID)) continue;
                }
                if (!typography->bold.isEmpty() && typography->bold.contains(s.id) != typography->bold.contains(lastID))
                    continue;
            }
            if (joins(s, p, among)) {
                p.append(s);
                joined = true;
            }
        }
        if (!joined) paragraphs.append({s});
    }
    return paragraphs;
}

QList<PaintBlock> layout(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                         const QSizeF& contentSize, std::optional<double> fontSize, const Check& check,
                         const std::optional<PaintTypography>& typography) {
    QList<Segment> painted;
    for (const Segment& s : segments) {
        // Untranslated segments get no block but stay in `segments`, which groups() and block()
        // still receive as the surroundings.
        if (translations.value(s.id).isEmpty()) continue;
        if (!(s.frame.width() >= 1) || !finiteRect(s.frame)) continue;
        painted.append(s);
    }
    // The id settles ties between equal corners, so which block is accepted first does not depend
    // on the input order.
    std::stable_sort(painted.begin(), painted.end(), [](const Segment& a, const Segment& b) {
        if (a.frame.top() != b.frame.top()) return a.frame.top() < b.frame.top();
        if (a.frame.left() != b.frame.left()) return a.frame.left() < b.frame.left();
        return a.id < b.id;
    });
    if (painted.isEmpty()) return {};
    // A size that is no size (not a number, infinite, zero or negative)
    // counts as none: text cannot be set in it, and the block's text shift
    // (a quarter of the size) would turn negative.
    const auto usable = [](double size) { return std::isfinite(size) && size > 0; };
    const double commonSize = fontSize && usable(*fontSize) ? *fontSize : boxFontSize(painted);
    const double contentHeight = contentSize.height();

    QList<PaintBlock> accepted;
    auto make = [&](const QList<Segment>& members) {
        double size = commonSize;
        bool bold = false;
        if (typography) {
            const QString& first = members.first().id;
            // The first member decides for the whole block; groups() has already kept lines of
            // differing size or weight apart.
            size = typography->sizes.value(first, commonSize);
            if (!usable(size)) size = commonSize;
            bold = typography->bold.contains(first);
        }
        return block(members, translations, size, segments, contentHeight, bold);
    };
    auto accept = [&](const PaintBlock& b) {
        if (!showsNothing(b)) accepted.append(b);
    };
    // Tries a line with its measured space, then without it. When `fromParagraph` is false the
    // caller has already tried the measured space, so that step is skipped.
    auto alone = [&](const Segment& s, bool fromParagraph) {
        QList<Segment> tries;
        if (fromParagraph) tries.append(s);
        Segment unmeasured = s;
        unmeasured.space = QRectF();
        tries.append(unmeasured);
        for (const Segment& t : tries) {
            const PaintBlock b = make({t});
            // A candidate that is clear ends the search even if accept() then drops it for showing
            // nothing.
            if (clear(b, {t}, accepted, check)) {
                accept(b);
                return;
            }
        }
        Segment boxed = unmeasured;
        boxed.roomBelow = 0;
        // The last resort has no room below and skips clear(), so a line refused everywhere else
        // is still painted unless its block shows nothing.
        accept(make({boxed}));
    };

    for (const QList<Segment>& paragraph : groups(painted, segments, typography)) {
        if (paragraph.size() >= 2) {
            QList<Segment> members = paragraph;
            QList<Segment> leftOver;
            bool placed = false;
            // For lines A, B, C this tries ABC, then AB. If AB is placed, only C is left over; if
            // neither is, all three go to alone() in reading order.
            while (members.size() > 1) {
                const PaintBlock b = make(members);
                // A shared block must hold its text in full, whereas a single line may be accepted
                // truncated.
                if (clear(b, members, accepted, check) && !b.truncated) {
                    accepted.append(b);
                    placed = true;
                    break;
                }
                leftOver.prepend(members.takeLast());
            }
            if (!placed) leftOver.prepend(members.first());
            for (const Segment& s : leftOver) alone(s, true);
        } else {
            const Segment& s = paragraph.first();
            const PaintBlock b = make({s});
            if (clear(b, {s}, accepted, check)) {
                accept(b);
            } else {
                alone(s, false);
            }
        }
    }
    return accepted;
}

} // namespace PaintLayout
