#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "ReadingScenes.h"

// Whole screens as users have them, which the single-window scenes of
// ReadingScenes lack, kept apart from those so their figures stay
// comparable: a sidebar, a chat and an editor side by side (light and
// dark, 1x and 2x), the same 1x screen inside a 3840 x 2160 canvas, faint
// grey lines and placeholder text (and lighter ones still), and a page on
// a transparent background.
namespace ReadingScreens {

// One pane of a screen: what it shows, top to bottom.
struct Pane {
    QString kind; // "sidebar", "chat", "editor" or "page"
    QRect rect;   // pixels, origin top left
    QStringList lines;
};

struct Screen {
    QString name;  // "panes-dark-2x"
    QString group; // "panes", "canvas", "faint", "alpha" or "pale"
    int scale = 1; // pixels per point
    QImage image;
    QList<Pane> panes;
    // Lines drawn faintly (light grey, placeholders), which must be found.
    QStringList faint;
    // Scored in the order the reader gave its pieces, not sorted again:
    // the screens where that order is part of what is read.
    bool readerOrder = false;
};

// Needs a QGuiApplication (fonts).
QList<Screen> all();

// Kinds of screens the reader was not tuned on, kept out of all() so its
// figures stay comparable: menus (a menu bar and a menu with shortcuts, at
// 1x and 2x, the 2x one dark) and a settings window at 2x whose three
// panes stand only a few points apart (a list of sections, long lines of
// settings, a list of names with times). Scored in the reader's order.
QList<Screen> heldOut();

// What a reader gave: a piece of text and where, in pixels.
struct Piece {
    QRectF rect;
    QString text;
    // The reader's own mark: false where it said it is not sure.
    bool confident = true;
};

// How a reading of a screen compares with what it shows.
struct Score {
    // Edit distance and truth length (scalars, normalised forms), per pane
    // kind and in all.
    QMap<QString, std::pair<int, int>> errors;
    // Pieces that lie across the edge of two panes.
    int crossings = 0;
    // Pairs of pieces whose rectangles overlap (one line read twice).
    int overlaps = 0;
    // Pieces read wrong or right against their pane's lines, and how the
    // unsure mark told them apart.
    ReadingScenes::MarkCounts marks;
    // Faint lines read nowhere (no read line within a fifth of their length
    // in edits).
    int faintMissing = 0;
};

// Each piece goes to the pane its middle lies in (the first pane when
// none); a pane's pieces are compared top to bottom (or in the reader's
// order) with its lines. `errors` also holds each pane by "<kind>@<screen>".
Score score(const Screen& screen, const QList<Piece>& pieces);

} // namespace ReadingScreens
