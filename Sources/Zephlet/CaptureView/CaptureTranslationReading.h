#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Scene/Segment.h"

// Reading a screen capture and choosing what of it to translate. The
// choice uses the watch's language tests, so a capture and a watched
// window treat short labels, chat rows, time stamps and text already in
// the user's language alike. Nothing is kept between calls.
namespace CaptureTranslationReading {

// The capture's segments (frames in points: pixels over `scale`, a scale
// below 1 read as 1), in the reader's order. Runs on the reading thread;
// a cancelled token (the view closed) stops it at the reader's next step
// and ends it with Cancelled.
Task<QList<Segment>> read(QImage image, double scale, CancelToken token = {});

// The language the capture is mostly written in: that of its confident,
// longer lines (no time stamps, nothing not worth translating) read top
// to bottom as one text, when the recogniser is at least 70 % sure.
std::optional<QString> mainLanguage(const QList<Segment>& segments);

// The language of a capture made only of short pieces: its confident
// pieces worth translating (two at least) read top to bottom as one text,
// when that text is no longer short and the recogniser is at least 70 %
// sure of it.
std::optional<QString> shortPiecesLanguage(const QList<Segment>& segments);

// The segments worth translating for a user whose language is `native`,
// top to bottom, then left to right. Short pieces without a row are judged
// by the capture's main language, or failing that by the language of its
// short pieces together (of its confident segments, failing those of all),
// or failing both by their own. Segments the reader is unsure of are
// judged the same way only when no confident one is worth translating.
QList<Segment> targets(const QList<Segment>& segments, const QString& native);

} // namespace CaptureTranslationReading
