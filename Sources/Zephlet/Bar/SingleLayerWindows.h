#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// The input-method side of the single-line mode: candidate windows on
// screen and near the caret, and the current input source. Frames are in
// the program's global coordinates (origin bottom left, y up). Main thread
// (the window functions read the window list).
namespace SingleLayer {

// An on-screen window of an input method (or a candidate bar the target
// application draws itself: owner "own").
struct IMEWindow {
    QString owner;    // the owning application's name
    QString bundleID; // empty when unknown
    int layer = 0;
    QRectF frame;
    bool operator==(const IMEWindow&) const = default;
};

// The on-screen windows of input-method processes, in window-list order
// (none of this program's, none fully transparent).
QList<IMEWindow> imeWindows();
// The candidate bars the application draws itself: its windows of layer
// 20, 16 to 48 points high and at least 100 wide.
QList<IMEWindow> ownCandidateBars(qint32 pid);
// Whether an owner's name or bundle identifier names an input method.
bool isIMEOwner(const QString& name, const QString& bundleID);
// Whether one of the windows is big enough to be a candidate window and,
// with a caret, lies near it (at most 80 points above or below, from 800
// points left of it to 120 right of it).
bool candidateVisible(const QList<IMEWindow>& windows, const std::optional<QRectF>& caret);
// The current keyboard input source, when there is one.
std::optional<QString> currentInputSourceID();

} // namespace SingleLayer
