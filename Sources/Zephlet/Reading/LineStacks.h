#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "Platform/TextRecognitionEngine.h"

// Recognising many small line crops in few engine calls: the crops are
// drawn one under another on one white image (a stack), each below a blank
// band as tall as itself, the stack is read in one call, and every
// observation goes back to the crop (its slot) whose band its middle lies
// in. Synchronous, on the reading thread; nothing is kept between calls.
namespace ReadingOCR {

// The largest stack, in pixels (stack height x widest crop); a single crop
// larger than this is a stack of its own.
inline constexpr double kStackPixelBudget = 12'000'000;

// Maps a box normalised to the stack image (origin bottom left, y up) into
// one slot's normalised coordinates (origin bottom left): the slot's full
// extent becomes the unit rectangle.
struct SlotMap {
    double stackWidth = 0;
    double stackHeight = 0;
    // The slot in stack pixels, origin top left.
    QRectF slot;

    QRectF operator()(const QRectF& box) const;
    bool operator==(const SlotMap&) const = default;
};

// One recognised observation, handed to the crop it lies in.
struct StackedText {
    // The top candidate's text.
    QString text;
    // The observation's box mapped into its slot: normalised to the crop
    // image as drawn, origin bottom left.
    QRectF box;
    // The top candidate itself; its character boxes are normalised to the
    // stack image (map them with `toSlot`).
    Platform::RecognizedText candidate;
    SlotMap toSlot;
    bool operator==(const StackedText&) const = default;
};

// The layout of one stack of crops of the given sizes, in stack pixels with
// the origin top left: crop k stands left-aligned at y Y_k + h_k, where
// Y_0 = 0 and Y_k+1 = Y_k + 2 h_k, under a blank band of its own height;
// the last crop has such a band below it too.
struct StackLayout {
    QList<QRect> slots;
    QSize size;
};
StackLayout stackLayout(const QList<QSize>& crops);

// Where a slot is drawn in a bitmap whose origin is the bottom-left corner
// (the stack's own drawing convention), and back: the same rectangle
// flipped in a stack `stackHeight` tall.
QRectF bottomLeftDrawingRect(const QRect& slot, int stackHeight);

// The crops cut into stacks, in order, as half-open index ranges: a stack
// grows while its area (stack height x widest crop) with the next crop as
// its last stays within `budget`; a stack's first crop is always taken.
QList<std::pair<qsizetype, qsizetype>> packStacks(const QList<QSize>& crops, double budget = kStackPixelBudget);

// Every crop recognised: one list of observations per crop, in input order
// (empty where nothing was read). The crops go into stacks under the pixel
// budget, in order; `cancelled` is asked before each stack, and a true
// answer ends the read with nothing (what was read is discarded). `calls`
// receives each stack's drawing and recognition time in milliseconds.
// Empty `languages`: the engine's automatic languages.
std::optional<QList<QList<StackedText>>> recognizeStacked(const QList<QImage>& crops, const QStringList& languages,
                                                          const std::function<bool()>& cancelled,
                                                          QList<double>& calls, double budget = kStackPixelBudget);

// Hands each observation of a stack's recognition (with a candidate) to the
// slot its vertical middle lies in, appending to `into[from + slot]`; an
// observation in a blank band goes nowhere.
void distribute(const Platform::RecognitionResult& result, const StackLayout& layout, qsizetype from,
                QList<QList<StackedText>>& into);

// One stack of the crops [from, to): drawn, read in one call, each
// observation appended to the list of its crop in `into`. A stack that
// cannot be drawn leaves its crops' lists alone; a failed call logs
// "watch_ocr_error" and hands on what it found.
void recognizeOneStack(const QList<QImage>& crops, qsizetype from, qsizetype to, const QStringList& languages,
                       QList<QList<StackedText>>& into);

} // namespace ReadingOCR
