#pragma once

#include <QString>

#include <optional>

struct OnlineRequest;

// Length rules of online translation.
namespace OnlineLimits {

// Extra seconds a request may take because of its length: over all texts,
// each character (grapheme cluster) weighs 4 when it holds a CJK scalar
// (SingleLayer::hasCJKScript) and 1 otherwise; the sum integer-divided by
// 120.
double lengthExtra(const OnlineRequest& request);

// A character count for display: compact notation ("1.2万") when the
// language (or, without one, the interface language) is Chinese, Japanese
// or Korean; a plain grouped integer in the user's locale otherwise.
QString charCount(qint64 count, const std::optional<QString>& language = std::nullopt);

} // namespace OnlineLimits
