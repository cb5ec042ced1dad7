#include "PasteBoxCalibration.h"

#include "Foundation/Geometry.h"

#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace PasteBox {

namespace {

const QString kCaretColor = QStringLiteral("caretColor");
const QString kCaretWidth = QStringLiteral("caretWidth");
const QString kTextColor = QStringLiteral("textColor");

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
    if (!color(kCaretColor, calibration.caretColor) || !color(kTextColor, calibration.textColor))
        return std::nullopt;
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
        const bool takeLearned = !old.caretColor || distance(*learned.caretColor, referenceBackground) >=
                                                        distance(*old.caretColor, referenceBackground);
        if (takeLearned) {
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

    for (int x = x0; x < x1; ++x) {
        int runLength = 0;
        RGB runColor;
        int keptLength = 0, keptLast = 0;
        RGB keptColor;
        for (int y = y0; y < y1; ++y) {
            const RGB p = pixels.at(x, y);
            if (!colourful(p)) {
                runLength = 0;
                continue;
            }
            if (runLength > 0 && matches(p, runColor, 12)) {
                ++runLength;
            } else {
                runLength = 1;
                runColor = p;
            }
            if (runLength > keptLength) {
                keptLength = runLength;
                keptColor = runColor;
                keptLast = y;
            }
        }
        if (keptLength < std::max(shortest, 1) || keptLength > longest) continue;
        const Candidate candidate{x, keptColor, keptLast - keptLength / 2};
        if (!group.empty() && (candidate.x != group.back().x + 1 || !matches(candidate.color, group.back().color, 12))) {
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
    int largest = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) largest = std::max(largest, sampleContrast(pixels.at(x, y)));
    if (largest < 0) return;
    int kept = 0;
    QHash<quint32, int> counts;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const RGB p = pixels.at(x, y);
            const int d = sampleContrast(p);
            if (d < 0 || d < largest - 9) continue;
            ++kept;
            ++counts[(quint32(p.r) << 16) | (quint32(p.g) << 8) | p.b];
        }
    if (kept < 30) return;
    quint32 best = 0;
    int bestCount = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    if (bestCount * 4 >= kept) out.textColor = RGB{std::uint8_t(best >> 16), std::uint8_t(best >> 8), std::uint8_t(best)};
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
