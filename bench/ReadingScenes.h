#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// Screen images the reading benchmark renders itself, with the text they
// show: chat windows with bubbles and plain text pages, light and dark,
// at 1x and 2x, in Chinese, English and both mixed.
namespace ReadingScenes {

struct Scene {
    QString name;     // "chat-light-1x-zh"
    QString kind;     // "chat" or "page"
    QString theme;    // "light" or "dark"
    int scale = 1;    // pixels per point
    QString language; // "zh", "en" or "mixed"
    QImage image;
    // The lines as a reader should give them, top to bottom.
    QStringList lines;
};

// Needs a QGuiApplication (fonts).
QList<Scene> all();

// The comparison form of a text: white space runs become one blank, and no
// blank stays next to a CJK character.
QString normalised(const QString& text);
// Edit distance over Unicode scalars.
int editDistance(const QString& a, const QString& b);
// The edit distance from `needle` to the closest stretch of `text`
// (scalars; the stretch may start and end anywhere): 0 when a reading is
// found as it is in the text it was read from.
int distanceWithin(const QList<uint>& needle, const QList<uint>& text);
// How well a reader's unsure mark tells: pieces read wrong (not found as
// they are in the text they were read from) and of those the ones marked
// unsure; pieces read right and of those the ones left confident.
struct MarkCounts {
    int wrong = 0;
    int wrongUnsure = 0;
    int right = 0;
    int rightConfident = 0;
    // Counts one piece read as `read` against `truth` (normalised scalars);
    // an empty reading counts nowhere.
    void count(const QString& read, const QList<uint>& truth, bool confident);
};
// Character error rate of a reading against the truth: the edit distance
// of their normalised forms over the truth's length in scalars.
double characterErrorRate(const QString& read, const QString& truth);

} // namespace ReadingScenes
