#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QWidget>

#include <memory>

class QTextLayout;

class QPainter;

// The small building blocks the two-layer and the single-line bar share.
// Every text they show is plain text: drawn as given, never read as markup.
namespace BarLook {

// The content's insets inside the bar's background, and the widest the
// content gets on one line before it wraps.
inline constexpr int kInsetX = 8;
inline constexpr int kInsetY = 5;
inline constexpr int kMaxWidth = 380;
inline constexpr double kRadius = 6;

// The bar's background: the window colour in a rounded rectangle with a
// faint edge (the desktop may draw no shadow to set it off).
void paintBackground(QPainter& painter, const QRectF& rect, const QPalette& palette);

// Every ink the bar writes text in is as legible on the bar as body text
// must be (4.5:1), light or dark, in its own hue: the lines are small.
// The note after filling.
QColor green(const QPalette& palette);
// The back line's colour when the back-translation looks off.
QColor offYellow(const QPalette& palette);
// The status line's orange.
QColor statusInk(const QPalette& palette);
// What is said beside the text: the draft translation, the back line, the
// pending and voice lines, the hints, the arrow.
QColor secondaryInk(const QPalette& palette);
// The screen-recording hint's link.
QColor linkInk(const QPalette& palette);
// The placeholder over a covering probe: meant to be faint.
QColor tertiary(const QPalette& palette);

// The contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor& a, const QColor& b);
// The ink, laid over the background (when translucent), made darker or
// lighter in its own hue until it reaches the ratio against it.
QColor legible(const QColor& ink, const QColor& background, double ratio = 4.5);

// A font of the widget's family at a pixel size and weight.
QFont font(const QWidget& widget, double pixelSize, QFont::Weight weight = QFont::Normal);

// Lays a widget out for a language: right to left across the full width
// for a language written that way, else as its surroundings.
void applyWritingDirection(QWidget& widget, const QString& languageID);

} // namespace BarLook

// One or more lines of plain text, wrapped to the width it is given, with
// an optional lead in medium weight (the back line's label).
class BarLine : public QWidget {
public:
    explicit BarLine(QWidget* parent = nullptr);

    void setText(const QString& text, int leadLength = 0);
    QString text() const { return m_text; }
    void setColor(const QColor& color);
    // The colour it draws in.
    QColor color() const;
    void setPixelSize(double size);
    void setWraps(bool wraps);
    // Shows no more than this many lines (0: all).
    void setMaxLines(int lines);

    // The width of its longest line, unwrapped.
    int naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Laid;
    Laid layOut(double width) const;
    std::unique_ptr<QTextLayout> makeLayout(const QString& text, bool wraps) const;

    QString m_text;
    int m_lead = 0;
    QColor m_color;
    bool m_wraps = true;
    int m_maxLines = 0;
};

// The key hint: the hint decorated with the language pair when that fits
// on one line (at 10, else 8.5 pixels), else the plain hint.
class HintLine final : public BarLine {
public:
    explicit HintLine(QWidget* parent = nullptr);
    void setHints(const QString& full, const QString& plain);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void choose();
    QString m_full;
    QString m_plain;
};

// A text button in the accent colour with a small chevron (the
// screen-recording hint).
class LinkButton final : public QAbstractButton {
public:
    explicit LinkButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QColor ink() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small filled circle (the voice indicator's red dot).
class Dot final : public QWidget {
public:
    Dot(QColor color, int diameter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_diameter;
};
