#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>

#include <optional>

#include "Zephlet/PasteBox/PasteBox.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"

// What the measurer learns of the chat application's caret and text from
// its own pixels, kept per application, version and appearance, and laid
// over the built-in profile before the next measurement.
namespace PasteBox {

struct Calibration {
    std::optional<RGB> caretColor;
    std::optional<double> caretWidth; // points
    std::optional<RGB> textColor;
    bool operator==(const Calibration&) const = default;

    bool isBlank() const { return !caretColor && !caretWidth && !textColor; }

    // The profile with each learned value set and named in `measured`.
    Profile applied(Profile profile) const;

    // {"caretColor": RGB, "caretWidth": n, "textColor": RGB}, absent
    // values left out.
    QJsonObject toJson() const;
    // Missing keys are absent values, other keys ignored. A value of the
    // wrong type, a colour out of 0 to 255 or a width that is no finite
    // number makes the record unreadable. A readable width is clamped to
    // 1 to 3 points, since it sizes the box's own caret.
    static std::optional<Calibration> fromJson(const QJsonValue& value);
};

// The settings key of the store, a dictionary from calibration key to one
// record.
inline constexpr const char* kCalibrationStoreKey = "pasteBoxCalibration";

// "<bundle id>|<version>|dark" or "...|light"; "?" for a version that
// cannot be read.
QString calibrationKey(const QString& bundleID, const QString& version, bool dark);

// The record under `key` in a store value read from the settings: nothing
// when the store is no dictionary, has no such entry, or the entry is
// unreadable.
std::optional<Calibration> calibrationIn(const QJsonValue& store, const QString& key);

// Merges what was just learned into what was stored. The caret's colour
// and width go together: a learned colour replaces the stored one unless
// it is strictly nearer to `referenceBackground` and a blend of the stored
// colour towards it (the stored caret half faded into the background is a
// worse sample; a caret of another colour replaces it); a learned width
// alone is not taken.
Calibration merged(const Calibration& old, const Calibration& learned, RGB referenceBackground);

// The "pastebox_calibrated" fields' spelling of a width: at least one
// digit after the point ("1.5", "2.0").
QString widthText(double width);

// Learns the caret's colour and width and the text's colour from the text
// area (bitmap coordinates) of a measured box; the text colour only when
// the box holds a draft.
Calibration learn(const Pixels& pixels, const QRectF& area, const Profile& profile, double scale, bool empty);

} // namespace PasteBox
