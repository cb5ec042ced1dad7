#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>

#include <memory>
#include <optional>

class QTextDocument;

// The laid-out text of a paint block: runs of characters, each with one
// character format (font, colour), paragraph spacing carried by the first
// character of a paragraph, and kept pieces of the source image inline as
// pictures (one object-replacement character each, whose format holds the
// piece's text under `keptTextProperty`).
//
// Measuring and drawing both go through document(): the same document
// layout (no margin, the given width, unbounded height), so what was
// measured is what is drawn.
class PaintText {
public:
    // Format properties of ours.
    static constexpr int keptTextProperty = QTextFormat::UserProperty + 0x4b70;
    static constexpr int spacingBeforeProperty = QTextFormat::UserProperty + 0x4b71;
    // The character that stands for an inline picture.
    static constexpr char16_t objectCharacter = u'\uFFFC';

    bool isEmpty() const { return m_length == 0; }
    qsizetype length() const { return m_length; }
    // The characters, a picture counting as the object character.
    QString string() const;
    // The format of the character at `index` (0 <= index < length()).
    QTextCharFormat formatAt(qsizetype index) const;

    void append(const QString& text, const QTextCharFormat& format);
    void append(const PaintText& other);
    // A picture of `size` points, centred on the text's middle, standing
    // for `keptText`.
    void appendImage(const QImage& image, const QSizeF& size, const QTextCharFormat& format, const QString& keptText);
    // Gives the paragraph that starts with the first character the spacing
    // before it (points).
    void setSpacingBefore(double spacing);

    // The first `count` characters, formats and pictures kept.
    PaintText left(qsizetype count) const;
    // How many pictures it holds (tests, the view).
    qsizetype imageCount() const;

    // A document laid out at `width` (no margin, unbounded height).
    std::unique_ptr<QTextDocument> document(double width) const;
    // The laid-out height and the widest line's width, each rounded up to a
    // whole point; 0 for an empty text. Both come from one layout, kept for
    // the last few widths asked (a block measures the same text again and
    // again while it is fitted), so a text is measured from one thread at a
    // time.
    double height(double width) const;
    double usedWidth(double width) const;
    // Measures at `width` as height() does and hands over the document it
    // laid out for that, or null when the measurement was kept (a cut
    // reads where the lines fall from it instead of laying the text out
    // again).
    std::unique_ptr<QTextDocument> measure(double width) const;
    // The height of this text set on one line, when it is one run of
    // characters all drawn by its format's own font (no picture, no line
    // break, no fallback font): any such text of that font has the same
    // line, so it is measured once per font. Nothing otherwise.
    std::optional<double> oneFontLineHeight() const;
    // Everything the laid-out shape depends on (characters, fonts, paragraph
    // spacing, picture sizes; not colours), as a key for measurements kept
    // between layouts: a repaint lays out mostly the texts it laid out
    // before. Empty for a text too long to be worth keeping.
    QString layoutKey() const;

    // Formats compare too (runs split differently but equal in content
    // compare equal only when split the same; tests use string()).
    bool operator==(const PaintText& other) const = default;

private:
    struct Run {
        QString text;
        QTextCharFormat format;
        // The format's font's key, worked out once for every layout key of
        // this run and of the prefixes cut from it.
        QString fontKey;
        bool operator==(const Run&) const = default;
    };
    struct Metrics {
        double width = 0;
        double height = 0;
        double used = 0;
    };
    // Measurements of this content; any change of the content drops them.
    // Never part of what a text is: two texts compare the same whatever
    // each has measured.
    struct MeasureCache {
        static constexpr int kSize = 4;
        Metrics entries[kSize];
        int count = 0;
        int next = 0;
        bool operator==(const MeasureCache&) const { return true; }
    };
    const Metrics& measured(double width, std::unique_ptr<QTextDocument>* laidOut = nullptr) const;
    void changed() { m_measured = {}; }

    QList<Run> m_runs;
    QHash<QString, QImage> m_images;
    qsizetype m_length = 0;
    int m_nextImage = 0;
    mutable MeasureCache m_measured;
};

namespace PaintFont {
// The system font at `size` points in the regular or bold weight.
QFont system(double size, bool bold);
// Tests pin the family so sizes are the same on every machine; empty
// returns to the system's.
void setFamilyForTesting(const QString& family);
} // namespace PaintFont
