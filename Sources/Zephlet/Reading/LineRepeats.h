#pragma once

#include <QList>

#include "Zephlet/Reading/WholeLine.h"

namespace ReadingText {

// The lines without those the recogniser gave twice: of two lines whose
// boxes share at least half the smaller one's area (one line read again
// from another block, as where panes stand a few points apart), the less
// sure one goes (the shorter text on a tie). Order kept.
QList<WholeLine> withoutRepeats(const QList<WholeLine>& lines);

} // namespace ReadingText
