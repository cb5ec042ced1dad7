#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <variant>

#include "Zephlet/Scene/Segment.h"
#include "Zephlet/Scene/WatchedWindow.h"

// Segments and their translations from a JSON file, for the layout tool
// and the painting demo:
//
//   {"size": [800, 600], "fontSize": 14, "pane": [x, y, w, h],
//    "progress": "reading" | "translating",
//    "segments": [{"id": "a", "text": "...", "frame": [x, y, w, h],
//                  "lineHeight": 16, "space": [x, y, w, h], "roomBelow": 0,
//                  "inkInset": 0, "colors": {"background": [r, g, b],
//                  "text": [r, g, b]}, "translation": "..."}]}
//
// Rectangles are points from the window's (or image's) top-left corner.
// Everything but "segments" and each segment's "frame" may be left out; an
// id defaults to the segment's position.
struct PaintScene {
    QList<Segment> segments;
    QHash<QString, QString> translations;
    std::optional<QSizeF> size;
    std::optional<double> fontSize;
    std::optional<QRectF> pane;
    std::optional<WatchProgress> progress;

    // The scene, or what is wrong with the file: "PATH:LINE: ..." for
    // malformed JSON, "PATH:LINE: segments[N]: ..." for a bad value (the
    // line where that segment starts).
    static std::variant<PaintScene, QString> parse(const QByteArray& bytes, const QString& path);
};
