#include "Zephlet/CaptureView/CaptureTranslationReading.h"

#include <algorithm>

#include "Platform/Platform.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace CaptureTranslationReading {

namespace {

// Worth nothing to a reader of any language: a chat time stamp or check
// marks, or no letter but icons read as letters.
bool worthless(const QString& text) {
    return ReadingText::isChatTimeStamp(text) || ReadingText::notWorthTranslating(text);
}

void sortByTop(QList<Segment>& segments) {
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.top() < b.frame.top(); });
}

} // namespace

Task<QList<Segment>> read(QImage image, double scale, CancelToken token) {
    return OCRReading::readCapture(std::move(image), scale, std::move(token));
}

std::optional<QString> mainLanguage(const QList<Segment>& segments) {
    QList<Segment> kept;
    for (const Segment& s : segments)
        if (s.confident && !WatchPipeline::isShort(s.text) && !worthless(s.text)) kept.append(s);
    sortByTop(kept);
    QStringList texts;
    for (const Segment& s : std::as_const(kept))
        texts.append(s.text);
    const QString joined = texts.join(QLatin1Char('\n'));
    if (joined.isEmpty()) return std::nullopt;
    const auto top = Platform::languageRecognition().dominantLanguage(joined);
    if (!top || !(top->probability >= 0.7)) return std::nullopt;
    return top->language;
}

std::optional<QString> shortPiecesLanguage(const QList<Segment>& segments) {
    QList<Segment> kept;
    for (const Segment& s : segments)
        if (s.confident && !worthless(s.text)) kept.append(s);
    if (kept.size() < 2) return std::nullopt;
    sortByTop(kept);
    QStringList texts;
    for (const Segment& s : std::as_const(kept))
        texts.append(s.text);
    const QString joined = texts.join(QLatin1Char('\n'));
    if (WatchPipeline::isShort(joined)) return std::nullopt;
    const auto top = Platform::languageRecognition().dominantLanguage(joined);
    if (!top || !(top->probability >= 0.7)) return std::nullopt;
    return top->language;
}

QList<Segment> targets(const QList<Segment>& segments, const QString& native) {
    QList<Segment> candidates;
    QList<Segment> asRead; // every segment, unsure ones taken as read
    for (const Segment& s : segments) {
        if (s.confident) candidates.append(s);
        asRead.append(s);
        asRead.last().confident = true;
    }
    // A selection of short labels alone ("Cancel", "Save chang…", "…es
    // ago") has no longer line to tell its language; each label alone is
    // a guess (the recogniser gives "…es ago" to Spanish at 18 %), so the
    // labels are judged together first. Lines the reader is unsure of
    // still say which language the capture is in when the sure ones do
    // not.
    std::optional<QString> main = mainLanguage(candidates);
    if (!main) main = shortPiecesLanguage(candidates);
    if (!main) main = mainLanguage(asRead);
    if (!main) main = shortPiecesLanguage(asRead);
    const auto isTarget = [&](const Segment& s, const QList<Segment>& among) {
        if (WatchPipeline::isShort(s.text)) {
            if (const auto row = WatchPipeline::rowText(s, among))
                return !WatchPipeline::isNative(*row, native) || WatchPipeline::clearlyForeign(s.text, native);
            return !WatchPipeline::shortIsNative(s.text, main, native);
        }
        return !WatchPipeline::isNative(s.text, native);
    };
    QList<Segment> out;
    bool sureWords = false;
    for (const Segment& s : std::as_const(candidates)) {
        if (worthless(s.text)) continue;
        sureWords = true;
        if (isTarget(s, candidates)) out.append(s);
    }
    // With nothing worth translating read surely, the lines the reader is
    // unsure of are judged as read (their unsure marks kept): small
    // interface labels are often all unsure, and leaving them out told the
    // user a foreign dialog was in their own language. Beside sure text
    // they stay untranslated, marked.
    if (!sureWords)
        for (const Segment& s : segments)
            if (!s.confident && !worthless(s.text) && isTarget(s, asRead)) out.append(s);
    std::stable_sort(out.begin(), out.end(), [](const Segment& a, const Segment& b) {
        if (a.frame.top() != b.frame.top()) return a.frame.top() < b.frame.top();
        return a.frame.left() < b.frame.left();
    });
    return out;
}

} // namespace CaptureTranslationReading
