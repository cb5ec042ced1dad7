#include "Zephlet/Text/SingleLayer.h"

#include <QStringView>

#include <iterator>

namespace SingleLayer {

namespace {
struct Range {
    char32_t first, last;
};
// Sorted, inclusive.
constexpr Range kCJK[] = {
    {0x1100, 0x11FF}, {0x3005, 0x3007}, {0x3021, 0x3029}, {0x3041, 0x30FF},   {0x3130, 0x318F},
    {0x31F0, 0x31FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA960, 0xA97F},   {0xAC00, 0xD7FF},
    {0xF900, 0xFAFF}, {0xFF66, 0xFF9F}, {0xFFA0, 0xFFDC}, {0x20000, 0x323AF},
};

bool isCJK(char32_t c) {
    for (const Range& r : kCJK) {
        if (c < r.first) return false;
        if (c <= r.last) return true;
    }
    return false;
}
} // namespace

bool hasCJKScript(const QString& text) {
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        char32_t c = view[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < view.size() && view[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(view[i], view[i + 1]);
            ++i;
        }
        if (isCJK(c)) return true;
    }
    return false;
}

} // namespace SingleLayer
