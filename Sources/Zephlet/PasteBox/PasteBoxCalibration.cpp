#include "PasteBoxCalibration.h"

#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "Foundation/Geometry.h"

namespace PasteBox {

namespace {

const QString kCaretColor = QStringLiteral("caretColor");
const QString kCaretWidth = QStringLiteral("caretWidth");
const QString kTextColor = QStringLiteral("textColor");
// How far a faded caret sample may stray from the line between the
// background and the caret's colour: the empty test's own allowance for
// an anti-aliased caret edge.
constexpr int kFadeTolerance = 14;

} // namespace

Profile Calibration::applied(Profile profile) const {
    if (caretColor) {
        profile.caretColor = *caretColor;
        profile.measured.insert(kCaretColor);
    }
    if (caretWidth) {
        profile.caretWidth = *caretWidth;
        profile.measured.insert(kCaretWidth);
    }
    if (textColor) {
        profile.textColor = *textColor;
        profile.measured.insert(kTextColor);
    }
    return profile;
}

QJsonObject Calibration::toJson() const {
    QJsonObject object;
    if (caretColor) object.insert(kCaretColor, caretColor->toJson());
    if (caretWidth) object.insert(kCaretWidth, *caretWidth);
    if (textColor) object.insert(kTextColor, textColor->toJson());
    return object;
}

std::optional<Calibration> Calibration::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    Calibration calibration;
    auto color = [&](const QString& key, std::optional<RGB>& into) {
        const auto it = object.constFind(key);
        if (it == object.constEnd()) return true;
        into = RGB::fromJson(*it);
        return into.has_value();
    };
    if (!color(kCaretColor, calibration.caretColor) || !color(kTextColor, calibration.textColor)) return std::nullopt;
    const auto width = object.constFind(kCaretWidth);
    if (width != object.constEnd()) {
        if (!width->isDouble() || !std::isfinite(width->toDouble())) return std::nullopt;
        calibration.caretWidth = std::clamp(width->toDouble(), 1.0, 3.0);
    }
    return calibration;
}

QString calibrationKey(const QString& bundleID, const QString& version, bool dark) {
    return bundleID + QLatin1Char('|') + (version.isEmpty() ? QStringLiteral("?") : version) + QLatin1Char('|') +
           (dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

std::optional<Calibration> calibrationIn(const QJsonValue& store, const QString& key) {
    if (!store.isObject()) return std::nullopt;
    const QJsonObject entries = store.toObject();
    const auto it = entries.constFind(key);
    if (it == entries.constEnd()) return std::nullopt;
    return Calibration::fromJson(*it);
}

Calibration merged(const Calibration& old, const Calibration& learned, RGB referenceBackground) {
    Calibration result = old;
    if (learned.caretColor) {
        // A sample nearer the background is kept out only when it is the
        // stored caret caught mid-blink, fading towards the background. A
        // caret of another colour is what the application draws now (a new
        // look or version under the same key), and the stored one would
        // otherwise outlive it for good, its real caret counted as typed
        // text by every empty test.
        const bool fadedOld = old.caretColor &&
                              distance(*learned.caretColor, referenceBackground) <
                                  distance(*old.caretColor, referenceBackground) &&
                              caretBlend(*learned.caretColor, referenceBackground, *old.caretColor, kFadeTolerance);
        if (!fadedOld) {
            result.caretColor = learned.caretColor;
            result.caretWidth = learned.caretWidth ? learned.caretWidth : old.caretWidth;
        }
    }
    if (learned.textColor) result.textColor = learned.textColor;
    return result;
}

QString widthText(double width) {
    QString text = QString::number(width, 'g', 12);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

namespace {

bool colourful(RGB p) {
    const int hi = std::max({int(p.r), int(p.g), int(p.b)});
    const int lo = std::min({int(p.r), int(p.g), int(p.b)});
    return hi - lo >= 41;
}

struct Candidate {
    int x = 0;
    RGB color;
    int mid = 0;
};

// The caret: the first group of neighbouring columns, each holding one
// coloured vertical run about a line tall, that is half a point to three
// points wide; its width counts the anti-aliased columns beside it by how
// far they are blended towards the caret's colour.
void learnCaret(const Pixels& pixels, const QRect& r, const Profile& profile, double scale, Calibration& out) {
    const double lineHeight = profile.lineHeight * scale;
    if (!std::isfinite(lineHeight) || lineHeight <= 0 || lineHeight > 1e6) return;
    const int shortest = int(0.6 * lineHeight);
    const int longest = int(1.3 * lineHeight);
    const int x0 = r.left(), x1 = r.left() + r.width();
    const int y0 = r.top(), y1 = r.top() + r.height();

    std::vector<Candidate> group;
    auto examine = [&]() -> bool {
        // True when this group decided the caret (learned or not).
        const int n = int(group.size());
        const double columns = n / scale;
        if (n == 0 || columns < 0.5 || columns > 3) return false;
        const Candidate& middle = group[size_t(n / 2)];
        auto coverage = [&](int x) {
            if (x < x0 || x >= x1) return 0.0;
            return blendFactor(pixels.at(x, middle.mid), profile.background, middle.color);
        };
        const double width = (coverage(group.front().x - 1) + n + coverage(group.back().x + 1)) / scale;
        if (width >= 1 && width <= 3) {
            out.caretColor = middle.color;
            out.caretWidth = std::round(width * 2) / 2;
        }
        return true;
    };

    // Each column's longest coloured run, read row by row (the bitmap's
    // own order) rather than column by column, which would stride through
    // memory a row at a time: the text area is the largest part of a
    // measurement.
    struct Column {
        int runLength = 0;
        RGB runColor;
        int keptLength = 0;
        int keptLast = 0;
        RGB keptColor;
    };
    std::vector<Column> columns(size_t(x1 - x0));
    const bool plainBackground = !colourful(profile.background);
    for (int y = y0; y < y1; ++y) {
        if (plainBackground && pixels.rowIs(y, x0, x1, profile.background)) {
            for (Column& column : columns)
                column.runLength = 0;
            continue;
        }
        const std::uint8_t* p = pixels.row(y) + qsizetype(x0) * 4;
        for (Column& column : columns) {
            const RGB pixel{p[0], p[1], p[2]};
            p += 4;
            if (!colourful(pixel)) {
                column.runLength = 0;
                continue;
            }
            if (column.runLength > 0 && matches(pixel, column.runColor, 12)) {
                ++column.runLength;
            } else {
                column.runLength = 1;
                column.runColor = pixel;
            }
            if (column.runLength > column.keptLength) {
                column.keptLength = column.runLength;
                column.keptColor = column.runColor;
                column.keptLast = y;
            }
        }
    }

    for (int x = x0; x < x1; ++x) {
        const Column& column = columns[size_t(x - x0)];
        const int keptLength = column.keptLength;
        if (keptLength < std::max(shortest, 1) || keptLength > longest) continue;
        const Candidate candidate{x, column.keptColor, column.keptLast - keptLength / 2};
        if (!group.empty() &&
            (candidate.x != group.back().x + 1 || !matches(candidate.color, group.back().color, 12))) {
            if (examine()) return;
            group.clear();
        }
        group.push_back(candidate);
    }
    examine();
}

// The text colour: the commonest neutral grey among the pixels farthest in
// brightness from the background, when there are enough of them and it
// makes up a quarter of them.
void learnText(const Pixels& pixels, const QRect& r, const Profile& profile, Calibration& out) {
    const RGB background = profile.background;
    const int backgroundSum = brightness(background);
    auto sampleContrast = [&](RGB p) -> int {
        if (std::abs(int(p.r) - p.g) > 6 || std::abs(int(p.g) - p.b) > 6) return -1;
        if (matches(p, background, 12)) return -1;
        return std::abs(brightness(p) - backgroundSum);
    };
    const int x0 = r.left(), x1 = r.left() + r.width();
    const int y0 = r.top(), y1 = r.top() + r.height();
    // How many samples lie at each contrast (at most 3 x 255), so that the
    // kept ones are counted, and their colours' list sized, before the
    // second pass.
    std::array<int, 3 * 255 + 1> atContrast{};
    int largest = -1;
    for (int y = y0; y < y1; ++y) {
        // A row of plain background holds no sample.
        if (pixels.rowIs(y, x0, x1, background)) continue;
        const std::uint8_t* p = pixels.row(y) + qsizetype(x0) * 4;
        for (const std::uint8_t* end = p + qsizetype(x1 - x0) * 4; p < end; p += 4) {
            const int d = sampleContrast(RGB{p[0], p[1], p[2]});
            if (d < 0) continue;
            ++atContrast[size_t(d)];
            largest = std::max(largest, d);
        }
    }
    if (largest < 0) return;
    const int lowest = std::max(largest - 9, 0);
    const int kept = std::accumulate(atContrast.begin() + lowest, atContrast.begin() + largest + 1, 0);
    if (kept < 30) return;
    // The kept colours, counted by sorting: ties go to the smaller colour
    // value, as the first of the sorted runs with the largest count.
    std::vector<quint32> keptColors;
    keptColors.reserve(size_t(kept));
    for (int y = y0; y < y1; ++y) {
        // A row of plain background holds no sample.
        if (pixels.rowIs(y, x0, x1, background)) continue;
        const std::uint8_t* p = pixels.row(y) + qsizetype(x0) * 4;
        for (const std::uint8_t* end = p + qsizetype(x1 - x0) * 4; p < end; p += 4) {
            const RGB pixel{p[0], p[1], p[2]};
            const int d = sampleContrast(pixel);
            if (d < lowest) continue;
            keptColors.push_back((quint32(pixel.r) << 16) | (quint32(pixel.g) << 8) | pixel.b);
        }
    }
    std::sort(keptColors.begin(), keptColors.end());
    quint32 best = 0;
    int bestCount = 0;
    for (size_t i = 0; i < keptColors.size();) {
        size_t j = i;
        while (j < keptColors.size() && keptColors[j] == keptColors[i])
            ++j;
        if (int(j - i) > bestCount) {
            best = keptColors[i];
            bestCount = int(j - i);
        }
        i = j;
    }
    if (bestCount * 4 >= kept)
        out.textColor = RGB{std::uint8_t(best >> 16), std::uint8_t(best >> 8), std::uint8_t(best)};
}

} // namespace

Calibration learn(const Pixels& pixels, const QRectF& area, const Profile& profile, double scale, bool empty) {
    Calibration learned;
    const auto r = Geometry::pixelRegion(area, QSize(pixels.width(), pixels.height()));
    if (!r || r->width() <= 0 || r->height() <= 0 || !(scale > 0) || !std::isfinite(scale)) return learned;
    learnCaret(pixels, *r, profile, scale, learned);
    if (!empty) learnText(pixels, *r, profile, learned);
    return learned;
}

} // namespace PasteBox
