// Feeds segments and translations made from bytes through the paint layout:
// frames of any size (not a number, infinite, negative, huge), translations
// with placeholders, controls and unpaired surrogates, kept pieces with and
// without pictures of any height. Crashes, sanitizer reports and broken
// invariants abort.
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "FuzzSupport.h"
#include "Zephlet/Painting/PaintLayout.h"

using FuzzSupport::fail;

namespace {

// Reads from the input as long as it lasts; zeros after.
struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte() {
        if (size == 0) return 0;
        --size;
        return *data++;
    }
    double number() {
        const uint8_t kind = byte();
        switch (kind % 8) {
        case 0: return std::nan("");
        case 1: return std::numeric_limits<double>::infinity();
        case 2: return -double(byte());
        case 3: return 1e9;
        default: return double(byte()) + double(byte()) / 256.0;
        }
    }
    QString text() {
        const size_t length = byte() % 64;
        QString out;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t b = byte();
            switch (b % 12) {
            case 0: out += QStringLiteral("⟦%1⟧").arg(byte() % 4); break;
            case 1: out += QChar(0xD800 + byte()); break; // unpaired surrogate
            case 2: out += QChar(b % 32);  break;         // controls, NUL
            case 3: out += QStringLiteral("中"); break;
            case 4: out += QStringLiteral("\u05D0"); break;
            case 5: out += QStringLiteral("e\u0301"); break;
            case 6: out += QStringLiteral("👩‍👩‍👧"); break;
            case 7: out += u' '; break;
            case 8: out += QStringLiteral("⟦99999999999999999999⟧"); break;
            default: out += QChar(u'a' + b % 26); break;
            }
        }
        return out;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (FuzzSupport::start(), PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans")), true);
    (void)started;
    Reader in{data, size};
    const int count = in.byte() % 8;
    QList<Segment> segments;
    QHash<QString, QString> translations;
    for (int i = 0; i < count; ++i) {
        Segment s;
        s.id = QString::number(in.byte() % 6);
        s.text = in.text();
        s.frame = QRectF(in.number(), in.number(), in.number(), in.number());
        s.lineHeight = in.number();
        if (in.byte() % 2) s.space = QRectF(in.number(), in.number(), in.number(), in.number());
        s.roomBelow = in.number();
        s.inkInset = in.number();
        const int pieces = in.byte() % 3;
        for (int p = 0; p < pieces; ++p) {
            KeptPiece piece;
            piece.text = in.text();
            piece.rect = QRectF(0, 0, in.number(), in.number());
            if (in.byte() % 2) {
                const int w = in.byte() % 8;
                const int h = (in.byte() % 4 == 0) ? 20000 : in.byte() % 4;
                QImage image(w, h, QImage::Format_ARGB32);
                if (!image.isNull()) image.fill(Qt::black);
                piece.image = image;
            }
            s.keep.append(piece);
        }
        segments.append(s);
        if (in.byte() % 4) translations.insert(s.id, in.text());
    }
    const QSizeF content(in.number(), in.number());
    const std::optional<double> fontSize = in.byte() % 2 ? std::optional(in.number()) : std::nullopt;
    const QList<PaintBlock> blocks = PaintLayout::layout(segments, translations, content, fontSize);
    for (const PaintBlock& b : blocks) {
        if (b.id.isEmpty()) fail("a block without an id", b.id);
        if (b.truncated && !b.text.string().endsWith(PaintLayout::ellipsis)) fail("cut text without an ellipsis", b.id);
        if (b.textShift < 0 || b.textShift > 0.25 * b.fontSize + 1e-9) fail("text shift out of range", b.id);
        if (b.text.string().contains(QChar(0))) fail("a NUL reached the document", b.id);
    }
    return 0;
}
