#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

// The seam between the screen-translation session and the capture
// translation view: what was captured, which page a view shows and where
// its work stands.

// A captured image with its scale (pixels per point) and, for a capture
// of the screen, the rectangle asked for (global points, origin bottom
// left, y up).
struct CaptureImage {
    QImage image;
    double scale = 1;
    std::optional<QRectF> screenRect;
};

enum class CapturePage { image, text };

// Where a translation view's work stands. Two `failed` phases are equal
// only with equal texts.
struct CaptureTranslationPhase {
    enum Kind { failed, recognizing, translating, done, noText };
    Kind kind = recognizing;
    QString error; // `failed` only

    static CaptureTranslationPhase failure(QString text) { return {failed, std::move(text)}; }
    bool operator==(const CaptureTranslationPhase& other) const {
        return kind == other.kind && (kind != failed || error == other.error);
    }
    bool busy() const { return kind == recognizing || kind == translating; }
};
