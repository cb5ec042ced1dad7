/*
 * Measures recognised lines in a capture's pixels, lays their translations out as blocks, and
 * bakes those blocks into a copy of the capture. The order is typography, blocks, coverRect for
 * each block, then render, each step taking the results of the earlier ones as arguments; nothing
 * is kept between calls. Segments, blocks and covers are in points, and a pixel position is a
 * point multiplied by `scale`, so functions that read pixels convert on the way in and out.
 */
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"

#include <QColorSpace>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Reading/PixelRules.h"
#include "Zephlet/Reading/PixelView.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace CaptureTranslationLayout {

namespace {

// Text and background must differ this much for strokes to be told apart.
constexpr int kMinContrast = 60;
// A pixel this far from the background is ink of the covered text.
constexpr int kCoverInk = 30;

// Rounds to the nearest half: 13.3 doubles to 26.6, rounds to 27 and gives 13.5.
double halfPoint(double size) { return std::round(2 * size) / 2; }

// The colour must have at least three channels; callers check its size first.
std::array<int, 3> rgb(const PixelRules::Color& color) { return {int(color[0]), int(color[1]), int(color[2])}; }

// Covers kana, the basic ideographs with their first extension, and Hangul syllables. Ideographs
// above U+FFFF are not counted.
bool cjkScalar(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

} // namespace

// Walks each pixel row of the line's frame, adds neighbouring ink pixels into runs and takes the
// median run as the stroke width. Edge pixels count by their share of the contrast, so smoothed
// strokes are not measured too wide.
std::optional<double> strokeRatio(const Segment& segment, const ReadingOCR::PixelView& pixels, double scale) {
    if (!segment.colors || !(segment.lineHeight > 0) || !(scale > 0)) return std::nullopt;
    const PixelRules::Color& text = segment.colors->text;
    const PixelRules::Color& background = segment.colors->background;
    if (text.size() < 3 || background.size() < 3) return std::nullopt;
    const QRectF f = segment.frame;
    const QRectF scaled(f.x() * scale, f.y() * scale, f.width() * scale, f.height() * scale);
    // The frame grows outward to whole pixels and is then cut to the image, which keeps the row
    // reads below inside it.
    const QRect region = scaled.toAlignedRect() & QRect(0, 0, pixels.width(), pixels.height());
    if (region.width() < 2 || region.height() < 2 || pixels.isNull()) return std::nullopt;
    const int contrast = PixelRules::colorDistance(text, background);
    if (contrast < kMinContrast) return std::nullopt;
    const std::array<int, 3> ground = rgb(background);

    // A pixel's share of the contrast (its distance over the contrast) is
    // compared in whole numbers: at least 1 when distance >= contrast, over
    // a quarter when 4 x distance > contrast; only the share itself is
    // divided, when it is added to a run.
    const int faint = contrast / 4; // a distance above this is over a quarter
    // Held in locals: the pixel bytes could alias the view's own fields,
    // which would be read again for every pixel.
    const int red = pixels.red(), green = pixels.green(), blue = pixels.blue();
    const int r = ground[0], g = ground[1], b = ground[2];
    const int width = region.width();
    QList<double> runs;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        const std::uint8_t* row = pixels.row(y);
        // A row without a pixel over a quarter adds no run.
        if (!pixels.anyFartherThan(row, region.left(), width, ground, faint)) continue;
        double run = 0;
        for (int x = region.left(); x <= region.right(); ++x) {
            const std::uint8_t* p = row + qsizetype(x) * 4;
            // With a contrast of 100, `faint` is 25; distances 30, 100, 100, 40, 10 add 0.3 + 1 +
            // 1 + 0.4, and the 10 ends a run of 2.7 pixels.
            const int distance = std::abs(p[red] - r) + std::abs(p[green] - g) + std::abs(p[blue] - b);
            if (distance >= contrast) {
                run += 1;
            } else if (distance > faint) {
                run += double(distance) / contrast;
            } else if (run > 0) {
                runs.append(run);
                run = 0;
            }
        }
        // A stroke that reaches the right edge of the region has no background pixel after it to
        // close its run.
        if (run > 0) runs.append(run);
    }
    if (runs.size() < 8) return std::nullopt;
    // The median run: only its place in the order is needed.
    const auto middle = runs.begin() + runs.size() / 2;
    std::nth_element(runs.begin(), middle, runs.end());
    // The run is in pixels and the line height in points, so the scale brings them together: a run
    // of 3 at scale 2 on a 15 point line gives 3 / 30 = 0.1.
    return *middle / (scale * segment.lineHeight);
}

std::optional<double> strokeRatio(const Segment& segment, const QImage& image, double scale) {
    return strokeRatio(segment, ReadingOCR::PixelView(image), scale);
}

// The list is taken by value because it is sorted here. Values 10, 12 and 20 with weights 1, 2 and
// 1 total 4; the running sum is 1, then 3, and 2 x 3 >= 4 picks 12.
std::optional<double> weightedMedian(QList<Weighted> values) {
    std::stable_sort(values.begin(), values.end(),
                     [](const Weighted& a, const Weighted& b) { return a.value < b.value; });
    double total = 0;
    for (const Weighted& v : std::as_const(values))
        total += v.weight;
    if (values.isEmpty() || !(total > 0)) return std::nullopt;
    double sum = 0;
    for (const Weighted& v : std::as_const(values)) {
        sum += v.weight;
        // Reaching exactly half is enough, so of two values with equal weight the lower one wins.
        if (2 * sum >= total) return v.value;
    }
    return values.last().value;
}

bool isBold(const Segment& segment, const QImage& image, double scale) {
    return isBold(segment, ReadingOCR::PixelView(image), scale);
}

// A line whose strokes cannot be measured counts as not bold.
bool isBold(const Segment& segment, const ReadingOCR::PixelView& pixels, double scale) {
    const auto ratio = strokeRatio(segment, pixels, scale);
    if (!ratio) return false;
    int letters = 0;
    int cjk = 0;
    for (char32_t c : Text::scalars(segment.text)) {
        if (!Text::isLetter(c)) continue;
        ++letters;
        if (cjkScalar(c)) ++cjk;
    }
    // Text that is exactly half Chinese, Japanese or Korean letters gets the lower bar, and text
    // without letters the higher one.
    const double base = (letters == 0 || 2 * cjk < letters) ? 0.12 : 0.10;
    // On a 10 point line the factor is 14 / 10 = 1.4, so 0.12 becomes 0.168. The division is sound
    // because strokeRatio gives nothing for a line height that is not positive.
    return *ratio >= base * std::max(1.0, 14 / segment.lineHeight);
}

// Estimates a size for each segment, finds the common size by weighted median, and lets sizes near
// it snap to it so that the translations look even. Sizes further off are grouped among
// themselves, and bold is judged line by line.
PaintTypography typography(const QList<Segment>& segments, const QImage& image, double scale) {
    struct Estimate {
        QString id;
        double size = 0;
    };
    QList<Estimate> estimates;
    QList<Weighted> weighted;
    for (const Segment& s : segments) {
        const double raw = PaintLayout::cjkFontSize(s).value_or(s.lineHeight * PaintLayout::lineHeightFactor(s.text));
        // The estimate is cut by a tenth and kept between 10 and 48 points, so an odd line height
        // cannot give unreadable or huge text.
        const double size = std::clamp(0.9 * raw, 10.0, 48.0);
        estimates.append({s.id, size});
        // Lines weigh by their length, so body text outvotes labels; the minimum of 1 keeps an
        // empty text from leaving no weight at all.
        weighted.append({size, double(std::max<qsizetype>(1, Text::characterCount(s.text)))});
    }
    PaintTypography out;
    const auto m = weightedMedian(weighted);
    // Every weight is at least 1, so this happens only when there are no segments.
    if (!m) return out;
    const double common = halfPoint(*m);

    QList<Estimate> apart;
    for (const Estimate& e : std::as_const(estimates)) {
        // Compared with the unrounded median: at 14 points, sizes from about 11.2 to 19.6 take the
        // common size.
        const double ratio = e.size / *m;
        if (ratio >= 0.8 && ratio <= 1.4)
            out.sizes.insert(e.id, common);
        else
            apart.append(e);
    }
    // The grouping below compares neighbours only, so it needs the sizes in rising order.
    std::stable_sort(apart.begin(), apart.end(), [](const Estimate& a, const Estimate& b) { return a.size < b.size; });
    const auto settle = [&out](const QList<Estimate>& group) {
        if (group.isEmpty()) return;
        const double size = halfPoint(group[group.size() / 2].size);
        for (const Estimate& e : group)
            out.sizes.insert(e.id, size);
    };
    QList<Estimate> group;
    for (const Estimate& e : std::as_const(apart)) {
        // The step is taken from the group's last member, not its first, so a group can span more
        // than 12 %: 20, 22 and 24.5 stay together and take 22, while 28 starts a new group.
        if (!group.isEmpty() && e.size > 1.12 * group.last().size) {
            settle(group);
            group.clear();
        }
        group.append(e);
    }
    // The loop settles a group only when the next one begins, so the last group is settled here.
    settle(group);

    // One look at the capture's pixels serves every line.
    const ReadingOCR::PixelView pixels(image);
    for (const Segment& s : segments)
        if (isBold(s, pixels, scale)) out.bold.insert(s.id);
    return out;
}

// Only translated segments are measured for the room around them; the others are handed on as they
// are, so the layout still gets the whole list. A scale that is not positive is taken as 1.
QList<PaintBlock> blocks(const QList<Segment>& segments, const QHash<QString, QString>& translations,
                         const PaintTypography& typography, const QImage& image, double scale) {
    const double s = scale > 0 ? scale : 1;
    const QSizeF content(image.width() / s, image.height() / s);
    const QRectF bounds(QPointF(0, 0), content);
    QList<Segment> measured;
    measured.reserve(segments.size());
    for (const Segment& segment : segments)
        measured.append(translations.contains(segment.id) ? WatchPipeline::measured(segment, segments, image, s, bounds)
                                                          : segment);
    // The check holds the image by reference and must not outlive this call.
    const PaintLayout::Check check = [&image, s](const PaintBlock& block, const QList<Segment>& members) {
        return WatchPipeline::blockIsClear(block, members, image, s);
    };
    return PaintLayout::layout(measured, translations, content, std::nullopt, check, typography);
}

QRectF coverRect(const PaintBlock& block, const QList<Segment>& segments, const QImage& image, double scale) {
    return coverRect(block, segments, ReadingOCR::PixelView(image), scale);
}

// Starts from the padded block and walks outward one pixel row at a time, up and then down, while
// rowPasses holds. The first row that fails ends the walk in that direction.
QRectF coverRect(const PaintBlock& block, const QList<Segment>& segments, const ReadingOCR::PixelView& pixels,
                 double scale) {
    // One pixel in points, so 0.5 at scale 2; below scale 1 it stays at one point.
    const double pad = 1 / std::max(scale, 1.0);
    const QRectF base = block.rect.adjusted(-pad, -pad, pad, pad);
    if (!block.colors || block.colors->background.size() < 3 || !(scale > 0)) return base;
    const PixelRules::Color& background = block.colors->background;

    // A block made of several segments carries all their ids joined in its own id; these tell its
    // own lines from those it must not cover.
    const QStringList idList = block.id.split(PaintLayout::idSeparator);
    const QSet<QString> ids(idList.cbegin(), idList.cend());
    QList<QRectF> others;
    double tallest = 0;
    for (const Segment& s : segments) {
        if (ids.contains(s.id))
            tallest = std::max(tallest, s.lineHeight);
        else
            others.append(s.frame);
    }
    const double limit = 0.2 * tallest;
    const int x0 = std::max(0, int(std::floor(base.left() * scale)));
    const int x1 = std::min(pixels.width(), int(std::ceil(base.right() * scale)));
    const int w = x1 - x0;
    // Without a known line height for the block, or with no columns inside the image, there is
    // nothing to search and the padded block is the cover.
    if (!(x0 < x1) || !(limit > 0)) return base;
    // A tallest line of 20 points at scale 2 allows 4 points, which is 8 pixel rows each way.
    const int limitRows = int(std::floor(limit * scale));

    const std::array<int, 3> ground = rgb(background);
    // A row passes when it touches no other segment and holds some ink but less than 30 %. Over
    // 200 columns that is 1 to 59 ink pixels; a blank row means the letters have ended.
    const auto rowPasses = [&](int y) {
        if (y < 0 || y >= pixels.height()) return false;
        const QRectF thin(base.left(), y / scale, base.width(), 1 / scale);
        for (const QRectF& o : std::as_const(others))
            if (thin.intersects(o)) return false;
        const std::uint8_t* row = pixels.row(y);
        int ink = 0;
        for (int x = x0; x < x1; ++x)
            if (pixels.distance(row, x, ground) > kCoverInk) ++ink;
        return ink >= 1 && ink < 0.3 * w;
    };

    QRectF out = base;
    std::optional<int> lastUp;
    // Begins at the first pixel row above the padded block, so the rows taken join it without a
    // gap.
    for (int k = 0, y = int(std::floor(base.top() * scale)) - 1; k < limitRows && rowPasses(y); ++k, --y)
        lastUp = y;
    std::optional<int> lastDown;
    for (int k = 0, y = int(std::ceil(base.bottom() * scale)); k < limitRows && rowPasses(y); ++k, ++y)
        lastDown = y;
    if (lastUp) out.setTop(*lastUp / scale - pad);
    // Row y reaches down to y + 1, hence the added one: a last row of 41 at scale 2 ends at 21
    // points, and the pad makes it 21.5.
    if (lastDown) out.setBottom((*lastDown + 1) / scale + pad);
    return out;
}

QColor backgroundColor(const PaintBlock& block) { return PaintDrawing::patchColor(block); }

// The block's document is laid out line by line with QTextLayout, the same
// layout it was measured with, pictures of kept pieces included.
void drawText(QPainter& painter, const PaintBlock& block) { PaintDrawing::text(painter, block); }

// Works on a converted copy, so the given image stays as it was. With no blocks it returns that
// copy before looking at the scale.
std::optional<QImage> render(const QImage& image, double scale, const QList<PaintBlock>& blocks,
                             const QList<QRectF>& covers) {
    if (image.isNull()) return std::nullopt;
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (out.isNull() || out.size() != image.size()) return std::nullopt;
    // Linux captures are sRGB; one without a colour space is taken as such.
    if (!out.colorSpace().isValid()) out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    if (blocks.isEmpty()) return out;
    if (!(scale > 0)) return std::nullopt;
    QPainter painter(&out);
    if (!painter.isActive()) return std::nullopt;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Covers and blocks are in points; scaling the painter puts them on the right pixels and draws
    // the text at full resolution.
    painter.scale(scale, scale);
    // Blocks and covers belong together by index; anything beyond the shorter list is left out.
    const qsizetype count = std::min(blocks.size(), covers.size());
    for (qsizetype i = 0; i < count; ++i) {
        // The cover goes first, since filling it after the text would hide the translation.
        painter.fillRect(covers[i], backgroundColor(blocks[i]));
        drawText(painter, blocks[i]);
    }
    // Ends the drawing before the image is handed back, while the painter still exists.
    painter.end();
    return out;
}

} // namespace CaptureTranslationLayout
