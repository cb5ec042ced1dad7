#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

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
};

// Needs a QGuiApplication (fonts).
QList<Screen> all();

// What a reader gave: a piece of text and where, in pixels.
struct Piece {
    QRectF rect;
    QString text;
};

// How a reading of a screen compares with what it shows.
struct Score {
    // Edit distance and truth length (scalars, normalised forms), per pane
    // kind and in all.
    QMap<QString, std::pair<int, int>> errors;
    // Pieces that lie across the edge of two panes.
    int crossings = 0;
    // Faint lines read nowhere (no read line within a fifth of their length
    // in edits).
    int faintMissing = 0;
};

// Each piece goes to the pane its middle lies in (the first pane when
// none); a pane's pieces are compared top to bottom with its lines.
Score score(const Screen& screen, const QList<Piece>& pieces);

} // namespace ReadingScreens
