#pragma once

#include <QRectF>
#include <QString>

#include <optional>

// The paste box's session state. Stand-in until the paste box arrives:
// nothing is ever measured.
struct PasteBoxState {
    struct Measured {
        QRectF box;
        QString profile;
    };
    std::optional<Measured> measured;
};
