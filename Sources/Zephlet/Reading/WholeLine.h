#pragma once

#include <QRectF>
#include <QString>

#include <optional>

namespace ReadingText {

// One observation of a whole-page recognition.
struct WholeLine {
    // The observation's box normalised to the recognised image: 0 to 1 on
    // both axes, origin bottom left, y up. For a piece of a split line, the
    // piece's horizontal extent and the observation's vertical extent.
    QRectF box;
    // The best candidate's text.
    QString first;
    // The second candidate's text; always absent on split pieces.
    std::optional<QString> second;
    // The best candidate's confidence, 0 to 1.
    float confidence = 0;
    // A blank as wide as a word break lies between two letters the engine
    // gave as one word ("atthe", "PaulYoung"): the commonest misreading of
    // screen text, which no confidence of the engine shows.
    bool wordsRunTogether = false;

    bool operator==(const WholeLine&) const = default;
};

} // namespace ReadingText
