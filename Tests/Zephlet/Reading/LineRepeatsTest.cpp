#include "Zephlet/Reading/LineRepeats.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

using namespace ReadingText;

// An observation on a 1000 x 1000 image, given in pixels with the origin
// top left, with the recogniser's normalised box (y up).
WholeLine observation(const QString& text, double x, double top, double w, double h, float confidence = 0.9f) {
    return {QRectF(x / 1000, 1 - (top + h) / 1000, w / 1000, h / 1000), text, std::nullopt, confidence, false};
}

// Where panes stand a few points apart the recogniser may give one line
// twice (once alone, once from a block reaching over from the next pane):
// the surer reading stays, and lines that only touch stay both.
TEST(LineRepeatsTest, ALineGivenTwiceIsKeptOnce) {
    struct Case {
        const char* what;
        QList<WholeLine> lines;
        QStringList kept;
    };
    const QList<Case> cases = {
        {"the same line twice",
         {observation("IUrn on Dackups", 300, 100, 400, 24, 0.6f),
          observation("Turn on backups", 302, 101, 396, 23, 0.9f)},
         {"Turn on backups"}},
        {"equally sure: the longer text",
         {observation("Turn on", 300, 100, 380, 24), observation("Turn on backups", 300, 100, 400, 24)},
         {"Turn on backups"}},
        {"rows that touch",
         {observation("first line", 10, 100, 400, 24), observation("second line", 10, 118, 400, 24)},
         {"first line", "second line"}},
        {"panes side by side", {observation("left", 10, 100, 200, 24), observation("right", 205, 100, 200, 24)},
         {"left", "right"}},
    };
    for (const Case& c : cases) {
        QStringList kept;
        for (const WholeLine& line : withoutRepeats(c.lines))
            kept.append(line.first);
        EXPECT_EQ(kept, c.kept) << c.what;
    }
}

} // namespace
