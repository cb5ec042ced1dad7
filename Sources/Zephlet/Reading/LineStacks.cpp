#include "Zephlet/Reading/LineStacks.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Clock.h"
#include "Foundation/Geometry.h"
#include "Platform/LinesApart.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

namespace ReadingOCR {

QRectF SlotMap::operator()(const QRectF& box) const {
    const QRectF r = Geometry::standardized(box);
    const double sw = slot.width();
    const double sh = slot.height();
    // Box bottom edge (y up) in stack pixels from the top is (1 - minY) SH;
    // its top edge (1 - maxY) SH. Into the slot, then up again.
    const double topInSlot = (1.0 - (r.y() + r.height())) * stackHeight - slot.y();
    return QRectF(r.x() * stackWidth / sw, 1.0 - (topInSlot + r.height() * stackHeight) / sh,
                  r.width() * stackWidth / sw, r.height() * stackHeight / sh);
}

StackLayout stackLayout(const QList<QSize>& crops) {
    StackLayout layout;
    long long y = 0;
    int widest = 0;
    for (const QSize& crop : crops) {
        const int h = std::max(crop.height(), 0);
        layout.slots.append(QRect(0, int(y + h), std::max(crop.width(), 0), h));
        y += 2LL * h;
        widest = std::max(widest, crop.width());
    }
    const long long last = crops.isEmpty() ? 0 : std::max(crops.last().height(), 0);
    layout.size = QSize(widest, int(std::min<long long>(y + last, std::numeric_limits<int>::max())));
    return layout;
}

QRectF bottomLeftDrawingRect(const QRect& slot, int stackHeight) {
    // In the bottom-left convention the slot's lower edge, Y_k + 2 h_k from
    // the top, is stackHeight - (Y_k + 2 h_k) from the bottom.
    return Geometry::flipped(QRectF(slot), stackHeight);
}

void recognizeOneStack(const QList<QImage>& crops, qsizetype from, qsizetype to, const QStringList& languages,
                       QList<QList<StackedText>>& into) {
    from = std::clamp<qsizetype>(from, 0, crops.size());
    to = std::clamp<qsizetype>(to, from, crops.size());
    QList<QSize> sizes;
    for (qsizetype k = from; k < to; ++k)
        sizes.append(crops[k].size());
    const StackLayout layout = stackLayout(sizes);
    if (layout.size.width() <= 0 || layout.size.height() <= 0) return;

    QImage stack(layout.size, QImage::Format_RGBA8888_Premultiplied);
    if (stack.isNull()) return;
    stack.setColorSpace(QColorSpace::SRgb);
    stack.fill(Qt::white);
    {
        QPainter painter(&stack);
        for (qsizetype k = 0; k < layout.slots.size(); ++k) {
            // Each crop goes into its slot: the bottom-left drawing rectangle
            // flipped back into the image's top-left rows.
            const QRectF drawn =
                Geometry::flipped(bottomLeftDrawingRect(layout.slots[k], layout.size.height()), layout.size.height());
            painter.drawImage(drawn, crops[from + k]);
        }
    }

    Platform::RecognitionRequest request;
    request.languages = languages;
    request.languageCorrection = true;
    request.maxCandidates = 1;
    const Platform::LinesApart apart;
    const Platform::RecognitionResult result = Platform::textRecognition().recognize(stack, request);
    if (result.error)
        Log::event(QStringLiteral("watch_ocr_error"),
                   {{QStringLiteral("slots"), QString::number(to - from)},
                    {QStringLiteral("error"), QString::number(int(*result.error))}});

    distribute(result, layout, from, into);
}

void distribute(const Platform::RecognitionResult& result, const StackLayout& layout, qsizetype from,
                QList<QList<StackedText>>& into) {
    const double stackWidth = layout.size.width();
    const double stackHeight = layout.size.height();
    if (into.size() < from + layout.slots.size()) into.resize(from + layout.slots.size());
    for (const Platform::TextObservation& observation : result.observations) {
        if (observation.candidates.isEmpty()) continue;
        const QRectF box = Geometry::standardized(observation.box);
        // The middle in stack pixels from the top (boxes have y up).
        const double centre = (1.0 - box.center().y()) * stackHeight;
        for (qsizetype k = 0; k < layout.slots.size(); ++k) {
            const QRect& slot = layout.slots[k];
            if (!(slot.y() <= centre && centre <= slot.y() + slot.height())) continue;
            const SlotMap toSlot{stackWidth, stackHeight, QRectF(slot)};
            const Platform::RecognizedText& top = observation.candidates.first();
            into[from + k].append(StackedText{top.text, toSlot(box), top, toSlot});
            break;
        }
    }
}

QList<std::pair<qsizetype, qsizetype>> packStacks(const QList<QSize>& crops, double budget) {
    QList<std::pair<qsizetype, qsizetype>> stacks;
    qsizetype start = 0;
    while (start < crops.size()) {
        qsizetype end = start;
        double widest = 0;
        double heights = 0;
        while (end < crops.size()) {
            const double w = std::max(widest, double(crops[end].width()));
            const double h = crops[end].height();
            // The area the stack would have with this crop as its last.
            if (end > start && (h + 2 * (heights + h)) * w > budget) break;
            widest = w;
            heights += h;
            ++end;
        }
        stacks.append({start, end});
        start = end;
    }
    return stacks;
}

std::optional<QList<QList<StackedText>>> recognizeStacked(const QList<QImage>& crops, const QStringList& languages,
                                                          const std::function<bool()>& cancelled,
                                                          QList<double>& calls, double budget) {
    QList<QList<StackedText>> result(crops.size());
    QList<QSize> sizes;
    for (const QImage& crop : crops)
        sizes.append(crop.size());
    for (const auto& [from, to] : packStacks(sizes, budget)) {
        // Asked between stacks only: a running recognition is not interrupted.
        if (cancelled && cancelled()) return std::nullopt;
        const double before = Platform::clock().monotonic();
        recognizeOneStack(crops, from, to, languages, result);
        calls.append((Platform::clock().monotonic() - before) * 1000);
    }
    return result;
}

} // namespace ReadingOCR
