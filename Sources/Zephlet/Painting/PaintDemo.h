#pragma once

#include <QString>

#include <optional>

// "--paint-demo FILE": paints the file's segments and translations (see
// PaintScene) over the frontmost window of another application, with the
// real painter, and follows that window when it moves. A "pane" in the file
// shows the watched region's ring, a "progress" value the glow. With
// "--snapshot DIR" the overlay is saved as DIR/paint-overlay.png once
// drawn. A file that cannot be read is reported on standard error and
// nothing is painted.
namespace PaintDemo {

// Starts the demo; false when the file is unusable or no window is there.
bool start(const QString& path, const std::optional<QString>& snapshotDirectory);
void stop();

} // namespace PaintDemo
