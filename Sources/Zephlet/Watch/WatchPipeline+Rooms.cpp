/*
 * Measures blank space by comparing pixels with a segment's background colour. withRooms is the
 * way in: for translated segments it calls measured, which looks sideways first and then downwards
 * across the widened span, and it keeps the results in rooms for one frame time and area.
 * roomsChanged later tests those stored rooms against a newer frame, and blockIsClear applies the
 * same ink test to a block about to be painted. Rectangles are in points and scans in pixels, so
 * each step converts by scale and must round to the side that suits its question.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Foundation/Clock.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Reading/PixelView.h"
#include "Zephlet/Watch/WatchPipeline.h"

// How much blank background surrounds each translated segment in the window
// image (below, left, right) and where its ink starts: a translation longer
// than its source may use that room without hiding other text. The same
// pixel tests tell whether something later appeared in a measured room, and
// whether a painted block covers only background and its own source.

namespace {

// Background within this sum of channel differences: lines and ink.
constexpr int inkTolerance = 30;
// Tighter, for the room a translation may spread into sideways.
constexpr int sideTolerance = 12;

// The pointer refers into the caller's colours and is valid only as long as they are. At least
// three channels are required, which lets Background index 0 to 2 without checks.
const QList<std::uint8_t>* background(const std::optional<SegmentColors>& colors) {
    return colors && colors->background.size() >= 3 ? &colors->background : nullptr;
}

// The background's channels, read once for a whole scan.
struct Background {
    int r, g, b;
    explicit Background(const QList<std::uint8_t>& bg) : r(bg[0]), g(bg[1]), b(bg[2]) {}
    // The sum runs from 0 to 765. On white, a pixel of 245, 245, 245 gives 30: still background
    // for inkTolerance, but ink for sideTolerance.
    int distance(const std::uint8_t* px) const {
        return std::abs(int(px[0]) - r) + std::abs(int(px[1]) - g) + std::abs(int(px[2]) - b);
    }
};

// Whether any of a row's `width` pixels lies more than `tolerance` from the
// background; `distance(x)` tells how far pixel x lies.
template <typename Distance>
bool inkInRow(int width, int tolerance, Distance distance) {
    for (int x = 0; x < width; ++x)
        if (distance(x) > tolerance) return true;
    return false;
}

// Blank columns counted from the left (or from the right): the columns
// before the first one with ink in any row. Read row by row, in memory
// order, each row only up to the ink found so far.
int blankColumns(const WatchPipeline::Pixels& p, const QList<std::uint8_t>& bg, int tolerance, bool fromRight) {
    // Needs pixels that passed readable, since bytes is used unchecked. The count only shrinks:
    // with 10 columns, ink at column 6 in the first row and column 3 in the second gives 6, then
    // 3. Ink at the edge gives 0 and ends the scan.
    const Background back(bg);
    const std::uint8_t* data = p.bytes->data();
    const qsizetype stride = qsizetype(p.bytes->width()) * 4;
    int blank = p.width;
    for (int y = 0; y < p.height && blank > 0; ++y) {
        const std::uint8_t* row = data + qsizetype(y) * stride;
        for (int n = 0; n < blank; ++n) {
            const int x = fromRight ? p.width - 1 - n : n;
            if (back.distance(row + qsizetype(x) * 4) > tolerance) {
                blank = n;
                break;
            }
        }
    }
    return blank;
}

// An empty piece has no bytes and so holds no ink. A failed read is a different case, which
// callers must catch before they get here.
bool anyInk(const WatchPipeline::Pixels& p, const QList<std::uint8_t>& bg, int tolerance) {
    if (!p.bytes) return false;
    const Background back(bg);
    const qsizetype stride = qsizetype(p.bytes->width()) * 4;
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t* row = p.bytes->data() + qsizetype(y) * stride;
        if (inkInRow(p.bytes->width(), tolerance, [&](int x) { return back.distance(row + qsizetype(x) * 4); }))
            return true;
    }
    return false;
}

// Merges the failed and the empty result of pixels, for callers that treat both as no room found.
bool readable(const std::optional<WatchPipeline::Pixels>& p) { return p && p->bytes && p->width > 0 && p->height > 0; }

} // namespace

// Has three outcomes: nothing when the read failed, Pixels without bytes when the rectangle holds
// no whole pixel of the image, and filled Pixels otherwise. blockIsClear and roomsChanged depend
// on the difference, as failure counts against them and emptiness does not.
std::optional<WatchPipeline::Pixels> WatchPipeline::pixels(const QRectF& rect, const QImage& image, double scale) {
    Pixels out;
    if (!(scale > 0) || rect.isNull()) return out;
    // Rounding goes inwards, so a pixel partly outside the rectangle is left out. At scale 2,
    // edges at 10.3 and 20.3 become columns 21 up to but not including 40.
    const int c0 = std::max(0, int(std::ceil(rect.left() * scale)));
    const int c1 = std::min(image.width(), int(std::floor(rect.right() * scale)));
    const int r0 = std::max(0, int(std::ceil(rect.top() * scale)));
    const int r1 = std::min(image.height(), int(std::floor(rect.bottom() * scale)));
    out.x0 = c0;
    out.y0 = r0;
    if (c0 >= c1 || r0 >= r1) return out;
    auto bytes = ReadingOCR::rgbaBytes(image, QRectF(c0, r0, c1 - c0, r1 - r0));
    if (!bytes || bytes->width() != c1 - c0 || bytes->height() != r1 - r0) return std::nullopt;
    out.bytes = std::move(bytes);
    out.width = c1 - c0;
    out.height = r1 - r0;
    return out;
}

// Returns in points how far the background runs on below the rectangle, at most to bottom. Bad
// input, a missing view or no rows give 0, meaning no room.
double WatchPipeline::blankHeight(const QRectF& below, double bottom, const QList<std::uint8_t>& bg,
                                  const QImage& image, double scale, int tolerance) {
    if (!(below.bottom() < bottom) || !(scale > 0) || bg.size() < 3) return 0;
    // Columns round outwards, unlike in pixels, so ink in a column only partly under the rectangle
    // still stops the scan. Rows round inwards.
    const int c0 = std::max(0, int(std::floor(below.left() * scale)));
    const int c1 = std::min(image.width(), int(std::ceil(below.right() * scale)));
    const int r0 = std::max(0, int(std::ceil(below.bottom() * scale)));
    const int r1 = std::min(image.height(), int(std::floor(bottom * scale)));
    if (c0 >= c1 || r0 >= r1) return 0;
    // Read where the pixels lie: this scan runs for every line of a capture.
    const ReadingOCR::PixelView view(image, QRect(c0, r0, c1 - c0, r1 - r0));
    if (view.isNull() || view.height() != r1 - r0) return 0;
    const std::array<int, 3> ground{bg[0], bg[1], bg[2]};
    const auto inkIn = [&view, &ground, tolerance](int y) {
        return view.anyFartherThan(view.row(y), 0, view.width(), ground, tolerance);
    };
    // With the rectangle ending at 50 and scale 2, the scan starts at row 100. Ink 30 rows further
    // gives 130 / 2 - 50 = 15 points.
    int k = 0;
    while (k < view.height() && !inkIn(k))
        ++k;
    return std::max(0.0, std::min((r0 + k) / scale, bottom) - below.bottom());
}

double WatchPipeline::roomBelow(const Segment& s, const QList<Segment>& among, const QImage& image, double scale,
                                double bottom) {
    const auto* bg = background(s.colors);
    if (!bg) return 0;
    // The nearest segment that starts lower and shares columns ends the room, even where its own
    // pixels would pass as background.
    double next = bottom;
    for (const Segment& o : among)
        if (o.id != s.id && o.frame.top() > s.frame.top() && o.frame.left() < s.frame.right() &&
            s.frame.left() < o.frame.right())
            next = std::min(next, o.frame.top());
    const double limit = s.frame.bottom() + std::max(2 * s.frame.height(), 3 * s.lineHeight);
    return blankHeight(s.frame, std::min({limit, next, bottom}), *bg, image, scale, inkTolerance);
}

// Fills in roomBelow, space and inkInset on a copy. roomBelow covers only the segment's own
// columns with the looser tolerance, while space is the widened rectangle found with the tighter
// one, so neither can be derived from the other.
Segment WatchPipeline::measured(const Segment& s, const QList<Segment>& among, const QImage& image, double scale,
                                const QRectF& bounds) {
    Segment out = s;
    out.roomBelow = roomBelow(s, among, image, scale, bounds.bottom());
    const auto* bg = background(s.colors);
    // With no colour to compare against, no blank space can be proved, so the space is just the
    // frame.
    if (!bg) {
        out.space = s.frame;
        return out;
    }
    const QRectF f = s.frame;
    double rightLimit = bounds.right();
    // Growth to the left is held to 8 points, while to the right only bounds and neighbours limit
    // it.
    double leftLimit = std::max(bounds.left(), f.left() - 8);
    for (const Segment& o : among) {
        if (o.id == s.id) continue;
        // Neighbours count only when they share more than one point of height, so lines that
        // merely touch above or below do not narrow the sides.
        if (!(o.frame.top() < f.bottom() - 1 && o.frame.bottom() > f.top() + 1)) continue;
        if (o.frame.left() >= f.right() - 1) rightLimit = std::min(rightLimit, o.frame.left());
        if (o.frame.right() <= f.left() + 1) leftLimit = std::max(leftLimit, o.frame.right());
    }
    double right = 0;
    // The strip starts one point outside the frame. That point is added back below only when blank
    // columns were found, so a blocked side gains nothing at all.
    const QRectF rightRect(f.right() + 1, f.top(), std::max(0.0, rightLimit - f.right() - 1), f.height());
    if (rightRect.width() > 0 && rightRect.height() > 0)
        if (const auto p = pixels(rightRect, image, scale); readable(p)) {
            const int blank = blankColumns(*p, *bg, sideTolerance, false);
            right = std::clamp((p->x0 + blank) / scale - rightRect.left(), 0.0, rightRect.width());
        }
    double left = 0;
    const QRectF leftRect(leftLimit, f.top(), std::max(0.0, f.left() - 1 - leftLimit), f.height());
    if (leftRect.width() > 0 && leftRect.height() > 0)
        if (const auto p = pixels(leftRect, image, scale); readable(p)) {
            const int blank = blankColumns(*p, *bg, sideTolerance, true);
            // Counted from the right, the blank run starts at pixel x0 + width - blank. With the
            // frame at 100, scale 2 and a strip from 92 to 99, 10 blank columns start at pixel
            // 188, or 94: left is 5 and spaceLeft 94.
            left = std::clamp(leftRect.right() - (p->x0 + p->width - blank) / scale, 0.0, leftRect.width());
        }
    const double spaceLeft = f.left() - (left > 0 ? left + 1 : 0);
    const double spaceRight = f.right() + (right > 0 ? right + 1 : 0);
    // Searched again with the widened span, which may now lie above a segment that was not under
    // the frame itself.
    double nextTop = bounds.bottom();
    for (const Segment& o : among)
        if (o.id != s.id && o.frame.top() > f.top() && o.frame.left() < spaceRight && o.frame.right() > spaceLeft)
            nextTop = std::min(nextTop, o.frame.top());
    const double bottom =
        std::min({f.bottom() + std::max(2 * f.height(), 3 * s.lineHeight), nextTop, bounds.bottom()});
    const double h = blankHeight(QRectF(spaceLeft, f.top(), spaceRight - spaceLeft, f.height()), bottom, *bg, image,
                                 scale, sideTolerance);

    // Only the left half is scanned for the first ink.
    const QRectF half(f.left(), f.top(), f.width() / 2, f.height());
    double inset = 0;
    if (const auto p = pixels(half, image, scale); readable(p)) {
        const int blank = blankColumns(*p, *bg, inkTolerance, false);
        inset = std::clamp((p->x0 + blank) / scale - f.left(), 0.0, half.width());
    }
    // An inset that reaches the end of the half means no ink was met, so it becomes 0 rather than
    // a false indent. For a width of 100, 12 is kept and 49.5 or more is not.
    out.inkInset = inset < half.width() - 0.5 ? inset : 0;
    out.space = QRectF(spaceLeft, f.top(), spaceRight - spaceLeft, f.height() + h);
    return out;
}

bool WatchPipeline::blockIsClear(const PaintBlock& block, const QList<Segment>& members, const QImage& image,
                                 double scale) {
    const auto* bg = background(block.colors);
    // Without a background colour the test cannot be made, and the block passes.
    if (!bg) return true;
    QList<QRectF> covers;
    // Each source frame grows by one point, so that letter edges just outside it do not count as
    // foreign ink.
    for (const Segment& m : members)
        covers.append(m.frame.adjusted(-1, -1, 1, 1));
    for (const QRectF& piece : ResizeCarry::uncovered(block.rect, covers)) {
        const auto p = pixels(piece, image, scale);
        if (!p || anyInk(*p, *bg, inkTolerance)) return false;
    }
    return true;
}

QList<Segment> WatchPipeline::withRooms(const QList<Segment>& segments, const QHash<QString, QString>& translated) {
    if (!roomFrame || !window) return segments;
    const Frame& frame = *roomFrame;
    const QSizeF points(frame.image.width() / frame.scale, frame.image.height() / frame.scale);
    // The stored frame must show the window at its present size, within a point. Otherwise its
    // pixels no longer fit the segments, which are then returned unmeasured.
    if (std::fabs(points.width() - window->frame.width()) > 1 ||
        std::fabs(points.height() - window->frame.height()) > 1)
        return segments;
    const QDateTime start = Platform::clock().now();
    // One frame time and one area share a cache. A change in either drops every room, since bounds
    // and pixels both enter the measurement.
    if (!rooms || rooms->at != frame.at || rooms->area != area) rooms = Rooms{frame.at, area, {}};
    const QRectF bounds = area.value_or(QRectF(QPointF(0, 0), points));
    int measuredNow = 0;
    QList<Segment> out;
    out.reserve(segments.size());
    for (const Segment& s : segments) {
        if (!translated.contains(s.id)) {
            out.append(s);
            continue;
        }
        // The id includes the position, so a segment that moved misses here and is measured anew.
        if (const auto it = rooms->values.constFind(s.id); it != rooms->values.cend()) {
            Segment m = s;
            m.roomBelow = it->below;
            m.space = it->space;
            m.inkInset = it->inkInset;
            out.append(m);
            continue;
        }
        // All segments are passed as neighbours, untranslated ones too, because their text must
        // not be covered either.
        const Segment m = measured(s, segments, frame.image, frame.scale, bounds);
        rooms->values.insert(s.id, Room{m.roomBelow, m.space, m.inkInset});
        ++measuredNow;
        out.append(m);
    }
    if (measuredNow > 0)
        Log::event(QStringLiteral("watch_rooms"), {{QStringLiteral("measured"), QString::number(measuredNow)},
                                                   {QStringLiteral("ms"), Log::ms(start)}});
    return out;
}

bool WatchPipeline::roomsChanged(const Frame& frame) {
    // Rooms cannot have changed within the frame they were measured in, nor in a frame that
    // reports no changed rectangles.
    if (!rooms || rooms->at == frame.at || frame.changed.isEmpty() || paused) return false;
    const QDateTime start = Platform::clock().now();
    int checks = 0;
    bool changed = false;
    for (const Segment& s : std::as_const(shown)) {
        const auto room = rooms->values.constFind(s.id);
        const auto* bg = background(s.colors);
        if (room == rooms->values.cend() || !bg) continue;
        QList<QRectF> pieces;
        // The strip below is checked apart from space, as it may reach further down. From space
        // the source itself is cut out, grown by a point, or its own text would count as new ink.
        if (room->below > 0) pieces.append(QRectF(s.frame.left(), s.frame.bottom(), s.frame.width(), room->below));
        pieces.append(ResizeCarry::uncovered(room->space, {s.frame.adjusted(-1, -1, 1, 1)}));
        for (const QRectF& piece : std::as_const(pieces)) {
            for (const QRectF& c : frame.changed) {
                const QRectF cut = piece.intersected(c);
                if (!(cut.width() > 0 && cut.height() > 0)) continue;
                ++checks;
                const auto p = pixels(cut, frame.image, frame.scale);
                // A failed read counts as a change. One hit settles the answer, so all loops stop
                // there.
                if (!p || anyInk(*p, *bg, inkTolerance)) {
                    changed = true;
                    break;
                }
            }
            if (changed) break;
        }
        if (changed) break;
    }
    if (checks >= 8)
        Log::event(QStringLiteral("watch_rooms"),
                   {{QStringLiteral("checked"), QString::number(checks)}, {QStringLiteral("ms"), Log::ms(start)}});
    return changed;
}
