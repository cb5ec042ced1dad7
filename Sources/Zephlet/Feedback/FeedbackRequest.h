#pragma once

#include <QByteArray>
#include <QString>

struct FeedbackInfo;

// The limits on a feedback message, the reply-address rule and the request
// body. No state.
namespace FeedbackRequest {

inline constexpr int kMaxMessage = 5000;   // scalars of the trimmed message
inline constexpr int kMaxEmail = 254;      // UTF-16 units of the trimmed, lower-cased address
inline constexpr int kMaxBody = 16384;     // bytes of the JSON body
inline constexpr int kMaxOS = 100;         // scalars of the system name in the body
inline constexpr int kMaxBuildDigits = 20;

// White space and line breaks (Unicode's) removed at both ends.
QString trimmed(const QString& text);
// Whether the address matches the reply-address pattern (ICU): an ASCII
// local part, "@", two or more labels of letters, marks, digits and inner
// hyphens in any script. Length is the caller's check.
bool emailMatches(const QString& address);
// Unicode scalars of the trimmed text.
qsizetype length(const QString& text);
// The text, or its longest prefix of whole characters of at most `limit`
// scalars.
QString clip(const QString& text, qsizetype limit);
// The ASCII digits of a build, at most 20; "0" when there are none.
QString buildDigits(const QString& build);
// The JSON body: keys sorted, compact, "/" plain, UTF-8, only what JSON
// requires escaped; the message trimmed and clipped until the body fits
// 16384 bytes. `email` goes in unchanged, and not at all when empty.
QByteArray body(const QString& message, const QString& email, const FeedbackInfo& info);

} // namespace FeedbackRequest
