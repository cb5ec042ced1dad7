#pragma once

#include <QByteArray>
#include <QtEndian>

// A PNG whose header claims another size (its header check made right, so
// a reader believes it), for the checks made before an image is decoded.
inline QByteArray pngClaimingSize(QByteArray png, quint32 width, quint32 height) {
    // Signature (8), length (4), "IHDR" (4), then width and height.
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    quint32 crc = 0xffffffffu;
    for (int i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= quint8(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(crc ^ 0xffffffffu, png.data() + 29);
    return png;
}
