#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::Linux {

// Where a large screen is cut into pieces that are read on their own (and
// at once). A cut never joins what the whole image keeps apart: panes side
// by side are cut apart first, at gutters no text crosses from top to
// bottom, and only then is each pane cut into strips at rows no text
// crosses. Blank margins are left out. Pure; any thread.
namespace PageCuts {

// For each column of grey bytes (one a pixel, rows packed), how many
// neighbours down it differ by more than a faint edge, counted up to `cap`.
std::vector<int> columnChanges(const std::vector<std::uint8_t>& grey, QSize size, int cap);

// The usual height in rows of a line of text, measured in slices a few
// hundred pixels wide, so that lines of panes side by side, on rows of
// their own, are not taken for one tall line; nothing when no text is
// seen.
std::optional<int> textHeight(const std::vector<std::uint8_t>& grey, QSize size);

// The columns of an image: spans of columns holding something, apart
// where a gutter of at least `gutter` columns lies between them that
// nothing but a few edges crosses; each widened into its gutters and
// margins by up to half a gutter. Left to right; none when the image is
// blank.
QList<std::pair<int, int>> columns(const std::vector<std::uint8_t>& grey, QSize size, int gutter);

// A piece to read: its rectangle, the column (pane) it is a strip of, and
// its text: the changes along each row of text shared over its line's
// rows, about the glyphs the engine reads.
struct Piece {
    QRect rect;
    QRect column;
    double work = 0;
    bool operator==(const Piece&) const = default;
};

// The pieces to read: `columns` of the image, each trimmed of blank rows
// at its top and bottom (keeping `gutter` / 2 of them) and cut at quiet
// rows into strips of at most about `piecePixels` pixels as the engine
// reads them (`readAt` times each side), and, where panes stand side by
// side, finer for a pane holding much of the text, so that pieces are
// about as much reading. Each column's strips top first, columns left to
// right; the whole image (with no work) when it is small enough to read
// whole.
QList<Piece> cut(const std::vector<std::uint8_t>& grey, QSize size, int gutter, double readAt, double piecePixels);
// The rectangles of `cut`.
QList<QRect> pieces(const std::vector<std::uint8_t>& grey, QSize size, int gutter, double readAt,
                    double piecePixels);

// Rows at which the rows [top, top + rows.size()) of a column are cut into
// `count` strips: quiet ones (at most `quiet` changes) near even shares of
// the changes (the text), each in the middle of its quiet run; fewer when
// there are none. Top first, absolute rows.
QList<int> stripCuts(const std::vector<int>& rowChanges, int top, int count, int quiet);

} // namespace PageCuts

} // namespace Platform::Linux
