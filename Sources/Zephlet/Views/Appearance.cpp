/*
 * Derives the views' colours and fonts from the palette or font passed in and keeps no state.
 * Light or dark is judged by the window colour alone, so preview and desktop palettes go through
 * the same rule.
 */
#include "Zephlet/Views/Appearance.h"

namespace Appearance {

QPalette previewPalette(bool dark) {
    const QColor window = dark ? QColor(44, 44, 46) : QColor(246, 246, 246);
    const QColor text = dark ? QColor(242, 242, 247) : QColor(28, 28, 30);
    // In order: window text, button, light, dark, mid, text, bright text, base, window.
    QPalette p(text, window, window.lighter(120), window.darker(140), window.darker(115), text, Qt::white,
               dark ? QColor(30, 30, 32) : Qt::white, window);
    p.setColor(QPalette::Highlight, dark ? QColor(10, 132, 255) : QColor(0, 122, 255));
    return p;
}

// The dark preview window (44, 44, 46) has lightness 45, the light one 246.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QColor primary(const QPalette& palette) { return palette.color(QPalette::WindowText); }

QColor primary(const QPalette& palette, double opacity) {
    QColor c = primary(palette);
    // Multiplied, not replaced: a text colour already at 0.5 comes out at 0.25 for opacity 0.5.
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

QColor secondary(const QPalette& palette) { return primary(palette, isDark(palette) ? 0.55 : 0.5); }

QColor accent(const QPalette& palette) { return isDark(palette) ? QColor(10, 132, 255) : QColor(0, 122, 255); }

QColor orange(const QPalette& palette) { return isDark(palette) ? QColor(255, 159, 10) : QColor(255, 149, 0); }

QColor pink(const QPalette& palette) { return isDark(palette) ? QColor(255, 55, 95) : QColor(255, 45, 85); }

QFont font(TextStyle style, const QFont& base) {
    // Family and other traits come from `base`; only headline changes the weight.
    QFont f = base;
    switch (style) {
    case TextStyle::title3: f.setPixelSize(20); break;
    case TextStyle::headline:
        f.setPixelSize(13);
        f.setWeight(QFont::DemiBold);
        break;
    case TextStyle::body: f.setPixelSize(13); break;
    case TextStyle::callout: f.setPixelSize(12); break;
    case TextStyle::subheadline: f.setPixelSize(11); break;
    case TextStyle::caption: f.setPixelSize(10); break;
    }
    return f;
}

} // namespace Appearance
