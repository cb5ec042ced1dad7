#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::Linux {

// Screens draw text in either polarity on flat backgrounds: dark on a
// light page, light on a dark bubble, dark on a green bubble inside a dark
// window. The recogniser reads dark text on light best, so each pixel is
// given as its contrast with the flat background around it: 255 (white)
// for background, darker the more it differs, whichever way. Borders
// between two backgrounds (a bubble's edge) stay white.
namespace InkContrast {

// Grey bytes (one a pixel, rows packed, `size`) turned into contrast with
// their background; nothing when too little of the image lies on flat
// backgrounds for that to mean anything (a photograph, a gradient), and
// the grey is better read as it is.
std::optional<std::vector<std::uint8_t>> prepared(const std::vector<std::uint8_t>& grey, QSize size);

// For each row of grey bytes, how many neighbours along it differ by more
// than `edge` (a faint edge), counted up to `cap`; only within the columns
// [left, right) when given.
std::vector<int> rowChanges(const std::vector<std::uint8_t>& grey, QSize size, int cap, int left = 0,
                            std::optional<int> right = std::nullopt, int edge = 24);

// The usual height in rows of a line of text in grey bytes, either
// polarity: the median of the runs of rows that text crosses; nothing when
// none does.
std::optional<int> lineHeight(const std::vector<std::uint8_t>& grey, QSize size);
// The same within a part of the image (`within`, pixels).
std::optional<int> lineHeight(const std::vector<std::uint8_t>& grey, QSize size, const QRect& within);

} // namespace InkContrast

} // namespace Platform::Linux
