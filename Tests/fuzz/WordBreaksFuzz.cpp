// Feeds arbitrary faint-line readings and the pixels they were read from
// (both come from another program's drawing) through the search for word
// breaks the engine left out. A reading laid out as the engine gives it
// must come back with only blanks added, each glyph still naming its own
// character; a reading with glyph ranges anywhere must not crash. Crashes,
// sanitizer reports and broken invariants abort.
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Platform/Linux/FaintInk.h"
#include "Platform/TextRecognitionEngine.h"

using Platform::RecognizedText;

namespace {

[[noreturn]] void fail(const char* what, const QString& text) {
    std::fprintf(stderr, "invariant broken: %s\n  text: %s\n", what, qPrintable(text));
    std::abort();
}

// Letters, digits, CJK, a mark, punctuation and a character outside the
// basic plane: what decides a break and how long a glyph's range is.
const char16_t* const kCharacters[] = {u"a", u"W", u"é", u"1", u"7", u"中", u"あ", u"-", u".", u"😀", u"ß", u"٣"};

// Header: width, height, line top, line height, glyph count, flags. Then
// four bytes a glyph: character, left, width, what follows it.
constexpr std::size_t kHeader = 6;
constexpr std::size_t kGlyph = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kHeader) return 0;
    const int w = 1 + data[0];
    const int h = 1 + data[1] % 64;
    const QSize imageSize(w, h);
    const QSizeF sizeF(imageSize);
    const bool wild = data[5] & 1;
    const QRectF box(0, int(data[2] % 80) - 8, w, 1 + data[3] % 64);
    const std::size_t count = std::min<std::size_t>(data[4] % 40, (size - kHeader) / kGlyph);

    RecognizedText line;
    line.confidence = 0.5f;
    for (std::size_t g = 0; g < count; ++g) {
        const std::uint8_t* p = data + kHeader + g * kGlyph;
        const QString c = QString::fromUtf16(kCharacters[p[0] % std::size(kCharacters)]);
        const QRectF pixels(int(p[1]) - 16, box.top(), 1 + p[2] % 24, box.height());
        RecognizedText::Glyph glyph{line.text.size(), c.size(), Platform::RecognitionBox::fromPixels(pixels, sizeF)};
        if (wild) {
            glyph.start = qsizetype(std::int8_t(p[3])) * 3;
            glyph.length = p[3] % 5;
        }
        line.glyphs.append(glyph);
        line.text += c;
        // What the engine put after it: nothing, its own blank, or more.
        if ((p[3] & 3) == 1) line.text += u' ';
        if ((p[3] & 3) == 2) line.text += u"  ";
    }
    // The pixels: blank, with the glyphs' columns inked where the input
    // asks, and the rest of the input laid over them.
    std::vector<std::uint8_t> grey(std::size_t(w) * std::size_t(h), 255);
    for (std::size_t g = 0; g < count; ++g) {
        const std::uint8_t* p = data + kHeader + g * kGlyph;
        if (p[3] & 4) continue;
        const QRectF pixels = Platform::RecognitionBox::toPixels(line.glyphs[qsizetype(g)].box, sizeF);
        for (int y = 0; y < h; ++y)
            for (int x = std::max(0, int(pixels.left())); x < std::min(w, int(pixels.right())); ++x)
                grey[std::size_t(y) * std::size_t(w) + std::size_t(x)] = 40;
    }
    const std::size_t tail = kHeader + count * kGlyph;
    for (std::size_t k = tail; k < size && data[5] & 2; ++k)
        grey[(k * 131) % grey.size()] = data[k];

    const RecognizedText out = Platform::Linux::FaintInk::withWordBreaks(line, box, grey, imageSize);
    // Fewer bytes than the size says: the reading as it was.
    const std::vector<std::uint8_t> shortGrey(grey.begin(), grey.end() - 1);
    if (Platform::Linux::FaintInk::withWordBreaks(line, box, shortGrey, imageSize) != line)
        fail("a short buffer was read", line.text);
    if (wild) return 0;

    if (out.glyphs.size() != line.glyphs.size()) fail("glyphs added or lost", out.text);
    if (out.confidence != line.confidence) fail("the confidence changed", out.text);
    qsizetype added = 0;
    for (qsizetype g = 0; g < line.glyphs.size(); ++g) {
        const auto& before = line.glyphs[g];
        const auto& after = out.glyphs[g];
        if (after.box != before.box || after.length != before.length) fail("a glyph's box or length changed", out.text);
        if (after.start != before.start + added) {
            // Only blanks are put in, each just before a glyph.
            if (after.start != before.start + added + 1 || out.text[after.start - 1] != u' ')
                fail("a glyph moved by other than one blank", out.text);
            ++added;
        }
        if (out.text.mid(after.start, after.length) != line.text.mid(before.start, before.length))
            fail("a glyph names another character", out.text);
    }
    if (out.text.size() != line.text.size() + added) fail("more was put in than blanks before glyphs", out.text);
    return 0;
}
