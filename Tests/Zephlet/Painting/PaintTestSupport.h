#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include "Zephlet/Painting/PaintLayout.h"

// Painting tests measure text in one fixed font that scripts/setup
// installs, so sizes are the same on every machine.
class PaintFontTest : public ::testing::Test {
protected:
    void SetUp() override { PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans")); }
    void TearDown() override { PaintFont::setFamilyForTesting({}); }

    // The height of one line of `text` at `size`.
    static double lineHeight(double size, const QString& text = QStringLiteral("Ag")) {
        Segment s;
        s.id = QStringLiteral("probe");
        s.frame = QRectF(0, 0, 1000, 10);
        s.lineHeight = 10;
        return PaintLayout::height(PaintLayout::compose({s}, {{s.id, text}}, size, false, 1000, true), 1000);
    }
};

// A line of read text.
inline Segment line(const QString& id, const QRectF& frame, double lineHeight = -1) {
    Segment s;
    s.id = id;
    s.text = id;
    s.frame = frame;
    s.lineHeight = lineHeight < 0 ? frame.height() : lineHeight;
    return s;
}

inline QStringList ids(const QList<PaintBlock>& blocks) {
    QStringList out;
    for (const PaintBlock& b : blocks) out.append(QString(b.id).replace(PaintLayout::idSeparator, u'+'));
    return out;
}
