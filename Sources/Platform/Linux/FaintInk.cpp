#include "Platform/Linux/FaintInk.h"

#include <algorithm>
#include <cmath>

namespace Platform::Linux::FaintInk {

namespace {

// Contrast is full at this (a prepared byte of 0).
constexpr int kFullInk = 128;
// A pixel this much off its background belongs to a patch of ink; the
// softest edge of anti-aliased text is about this.
constexpr int kInk = 3;
// A patch whose strongest contrast lies between these is faint: fainter
// is a shade in a surface, stronger the engine reads as it is.
constexpr int kFaintest = 10;
constexpr int kFaintPeak = 96;
// Stretching stops at this gain: what needs more is no text anyone reads.
constexpr double kMostGain = 8;
// A glyph covers at least this share of its box; a box's or a field's
// outline covers far less.
constexpr double kGlyphFill = 0.1;
// Glyphs run together into a word fill more of their box than that, and
// a word is at most this many lines long.
constexpr double kWordFill = 0.25;
constexpr int kLongestWord = 16;

int contrastOf(std::uint8_t prepared) { return (255 - int(prepared)) * kFullInk / 255; }

struct Patch {
    QRect box;
    int peak = 0;
    int line = -1; // -2: no faint glyph
    int pixels = 0;
};

} // namespace

Found find(const std::vector<std::uint8_t>& prepared, QSize size, int lineHeight) {
    Found found;
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0 || prepared.size() < std::size_t(w) * std::size_t(h)) return found;
    const int n = w * h;
    const std::uint8_t* g = prepared.data();

    // Patches of ink, eight neighbours apart at most.
    std::vector<int> patchOf(std::size_t(n), -1);
    std::vector<Patch> patches;
    std::vector<int> queue;
    for (int start = 0; start < n; ++start) {
        if (patchOf[std::size_t(start)] >= 0 || contrastOf(g[start]) < kInk) continue;
        const int id = int(patches.size());
        patchOf[std::size_t(start)] = id;
        queue.assign(1, start);
        int left = w, right = -1, top = h, bottom = -1, peak = 0;
        for (std::size_t head = 0; head < queue.size(); ++head) {
            const int p = queue[head];
            const int y = p / w;
            const int x = p - y * w;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            peak = std::max(peak, contrastOf(g[p]));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
                    const int q = yy * w + xx;
                    if (patchOf[std::size_t(q)] >= 0 || contrastOf(g[q]) < kInk) continue;
                    patchOf[std::size_t(q)] = id;
                    queue.push_back(q);
                }
        }
        patches.push_back({QRect(QPoint(left, top), QPoint(right, bottom)), peak, -1, int(queue.size())});
    }

    // Where the image's text is too faint to measure a line by (an
    // enlarged crop of a faint line alone), faint patches are about half a
    // line tall: most glyphs of Latin text stand on x-height.
    int usual = lineHeight;
    if (usual <= 0) {
        std::vector<int> heights;
        for (const Patch& patch : patches)
            if (patch.peak >= kFaintest && patch.peak <= kFaintPeak && patch.pixels >= 2)
                heights.push_back(patch.box.height());
        if (!heights.empty()) {
            std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
            usual = 2 * heights[heights.size() / 2];
        }
    }
    usual = std::max(6, usual);
    for (Patch& patch : patches) {
        const int pw = patch.box.width();
        const int ph = patch.box.height();
        const bool faint = patch.peak >= kFaintest && patch.peak <= kFaintPeak;
        // Taller than a line, a thin rule or an outline: no glyph. Small
        // glyphs run together into words (CJK at 1x, anything enlarged),
        // which are as tall as text and fill much of their box; a bar or a
        // pill's outline is not.
        const double fill = double(patch.pixels) / (double(pw) * ph);
        const bool word = pw <= kLongestWord * usual && 2 * ph >= usual && fill >= kWordFill;
        const bool glyph = patch.pixels >= 2 && ph <= 3 * usual / 2 + 2 && (pw <= 2 * usual || word) &&
                           !(std::min(pw, ph) <= 2 && std::max(pw, ph) > 3 * usual / 2) && fill >= kGlyphFill;
        if (!faint || !glyph) patch.line = -2;
    }

    // Faint glyphs side by side on one row make a line: left to right,
    // each joins the line it shares most of its rows with when close
    // enough after its end; small marks (dots, commas) join a line they lie
    // within.
    std::vector<int> order;
    for (int k = 0; k < int(patches.size()); ++k)
        if (patches[std::size_t(k)].line == -1) order.push_back(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return patches[std::size_t(a)].box.left() < patches[std::size_t(b)].box.left();
    });
    struct Building {
        QRect box;
        int peak = 0;
        int patches = 0;
    };
    std::vector<Building> building;
    for (const int k : order) {
        Patch& patch = patches[std::size_t(k)];
        const QRect& b = patch.box;
        int best = -1;
        int bestShared = -1;
        for (int l = 0; l < int(building.size()); ++l) {
            const QRect& line = building[std::size_t(l)].box;
            if (b.left() - line.right() > usual || b.right() < line.left() - usual) continue;
            const int shared = std::min(b.bottom(), line.bottom()) - std::max(b.top(), line.top()) + 1;
            const bool within = b.height() <= usual / 3 + 1 && b.top() >= line.top() - usual / 3 &&
                                b.bottom() <= line.bottom() + usual / 3;
            if (!(2 * shared >= std::min(b.height(), line.height()) || within)) continue;
            if (std::max(shared, 0) > bestShared) {
                best = l;
                bestShared = std::max(shared, 0);
            }
        }
        if (best < 0) {
            best = int(building.size());
            building.push_back({b, 0, 0});
        }
        Building& line = building[std::size_t(best)];
        line.box |= b;
        line.peak = std::max(line.peak, patch.peak);
        ++line.patches;
        patch.line = best;
    }

    // A lone speck or a line shorter than a glyph is no text.
    std::vector<int> kept(building.size(), -1);
    for (std::size_t l = 0; l < building.size(); ++l) {
        const Building& line = building[l];
        if (line.box.height() < 4 || (line.patches < 2 && line.box.width() < usual)) continue;
        kept[l] = int(found.lines.size());
        found.lines.append({line.box, line.peak});
    }
    found.lineOf.assign(std::size_t(n), -1);
    for (int p = 0; p < n; ++p) {
        const int id = patchOf[std::size_t(p)];
        if (id < 0) continue;
        const int line = patches[std::size_t(id)].line;
        if (line >= 0) found.lineOf[std::size_t(p)] = kept[std::size_t(line)];
    }
    return found;
}

std::vector<std::uint8_t> stretched(const std::vector<std::uint8_t>& prepared, QSize size, const Found& found,
                                    const QList<bool>& wanted) {
    const std::size_t n = std::size_t(std::max(0, size.width())) * std::size_t(std::max(0, size.height()));
    std::vector<std::uint8_t> out(n, 255);
    if (prepared.size() < n || found.lineOf.size() < n) return out;
    for (std::size_t p = 0; p < n; ++p) {
        const int line = found.lineOf[p];
        if (line < 0 || line >= found.lines.size() || line >= wanted.size() || !wanted[line]) continue;
        const double gain = std::min(kMostGain, double(kFullInk) / std::max(1, found.lines[line].peak));
        const int contrast = std::min(kFullInk, int(std::lround(contrastOf(prepared[p]) * gain)));
        out[p] = std::uint8_t(255 - contrast * 255 / kFullInk);
    }
    return out;
}

Platform::RecognizedText withWordBreaks(const Platform::RecognizedText& line, const QRectF& box,
                                        const std::vector<std::uint8_t>& grey, QSize size) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0 || grey.size() < std::size_t(w) * std::size_t(h) || line.glyphs.size() < 3) return line;
    // Columns holding ink across the line's rows.
    const int top = std::clamp(int(std::floor(box.top())), 0, h - 1);
    const int bottom = std::clamp(int(std::ceil(box.bottom())), top, h - 1);
    std::vector<bool> ink(std::size_t(w), false);
    for (int y = top; y <= bottom; ++y) {
        const std::uint8_t* row = grey.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            if (row[x] < 128) ink[std::size_t(x)] = true;
    }
    // The widest blank run between two glyphs' middles.
    const auto middle = [&](const Platform::RecognizedText::Glyph& glyph) {
        return Platform::RecognitionBox::toPixels(glyph.box, QSizeF(size)).center().x();
    };
    const auto gap = [&](qsizetype a, qsizetype b) {
        const int from = std::clamp(int(std::lround(middle(line.glyphs[a]))), 0, w - 1);
        const int to = std::clamp(int(std::lround(middle(line.glyphs[b]))), 0, w - 1);
        int widest = 0;
        int run = 0;
        for (int x = from; x <= to; ++x) {
            run = ink[std::size_t(x)] ? 0 : run + 1;
            widest = std::max(widest, run);
        }
        return widest;
    };
    const auto scalar = [&](qsizetype g) {
        const QString c = line.text.mid(line.glyphs[g].start, line.glyphs[g].length);
        return c.isEmpty() ? char32_t(0) : c.toUcs4().value(0);
    };
    const auto wordy = [&](qsizetype g) {
        const char32_t c = scalar(g);
        return QChar::isLetterOrNumber(c) && c < 0x2E80;
    };
    // Digits stand on equal widths, a narrow one ("1") with blanks as wide
    // as a word break beside it: a number is never broken.
    const auto digits = [&](qsizetype g) { return QChar::isDigit(scalar(g)) && QChar::isDigit(scalar(g + 1)); };
    int narrowestBreak = -1;
    std::vector<int> inside;
    std::vector<qsizetype> candidates;
    for (qsizetype g = 0; g + 1 < line.glyphs.size(); ++g) {
        const auto& a = line.glyphs[g];
        const auto& b = line.glyphs[g + 1];
        const QString between = line.text.mid(a.start + a.length, b.start - a.start - a.length);
        if (!wordy(g) || !wordy(g + 1)) continue;
        if (between == QLatin1String(" ")) {
            const int width = gap(g, g + 1);
            narrowestBreak = narrowestBreak < 0 ? width : std::min(narrowestBreak, width);
        } else if (between.isEmpty() && !digits(g)) {
            inside.push_back(gap(g, g + 1));
            candidates.push_back(g);
        }
    }
    if (narrowestBreak < 3 || inside.empty()) return line;
    std::vector<int> sorted = inside;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
    const int usualInside = sorted[sorted.size() / 2];
    Platform::RecognizedText out = line;
    qsizetype shift = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const int width = inside[k];
        if (4 * width < 3 * narrowestBreak || width < 2 * std::max(usualInside, 1)) continue;
        const qsizetype g = candidates[k];
        const qsizetype at = line.glyphs[g + 1].start + shift;
        out.text.insert(at, QLatin1Char(' '));
        for (qsizetype later = g + 1; later < out.glyphs.size(); ++later)
            ++out.glyphs[later].start;
        ++shift;
    }
    return out;
}

} // namespace Platform::Linux::FaintInk
