#pragma once

#include <QImage>

#include <QRectF>
#include <QString>

#include <optional>

#include "Foundation/Async.h"
#include "Platform/KeyEvent.h"
#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"

// What the session reads of the chat application while it places and
// sends: the text area's pixels captured now, the ink in them, and the
// wait until pasted text shows there. Main thread; captures leave this
// program's windows out, so the box over the area does not hide it.
namespace PasteBox {

// Whether the chat window at `frame` of `pid` shows its dark look.
bool chatLooksDark(const QRectF& frame, qint32 pid);
// The front application is `pid`: an absent pid matches only when no
// application is in front.
bool frontIs(std::optional<qint32> pid);

// The area's pixels, across screens, without this program's windows;
// nothing when a capture failed.
Task<std::optional<QImage>> appBoxImage(QRectF area);
Task<std::optional<Pixels>> appBoxPixels(QRectF area);
// The ink pixels in the area; nothing when the capture failed.
Task<std::optional<int>> appBoxInk(QRectF area, Profile profile);

// How long a landing or clearing check polls, and how often.
inline constexpr double kLandingWithin = 1.0;
inline constexpr double kClearWithin = 1.2;
inline constexpr double kPoll = 0.03;
// New ink over a draft that counts as the paste.
inline constexpr int kLandedInk = 40;

// Waits for the pasted text in the box's text area: over an empty input
// the first capture that is not empty, over a draft more than 40 new ink
// pixels than `before`. Without a baseline over a draft nothing can be
// compared, so it never counts as landed. While the desktop can tell, the
// chat application must also have fetched the paste (its fetch count above
// `fetchedBefore`). A window that moved away from where it was measured
// ends the wait at once: the area no longer shows its input. The landing
// time in milliseconds, or nothing.
Task<std::optional<QString>> waitLanded(Box box, Profile profile, std::optional<int> before, double within,
                                        std::optional<qint64> fetchedBefore);
// Polls until the text area is empty; the milliseconds since `since`
// (monotonic seconds), or nothing after `within`.
Task<std::optional<QString>> waitCleared(Box box, Profile profile, double since, double within);

// The box's window still stands where it was measured: only then does the
// measured text area show the chat's input.
bool windowStands(const Box& box);

// The chat application's fetches of what this program put on the clipboard,
// when the desktop can tell.
std::optional<qint64> fetchesBy(qint32 pid);

// An Escape key as typed (the key the box's Escape hands back).
Platform::KeyEvent escapeKey();

} // namespace PasteBox
