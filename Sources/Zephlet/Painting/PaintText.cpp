/*
 * Holds formatted text as runs and measures or lays it out through a QTextDocument built from
 * them. Appending and cutting work on the runs alone; a document is built only when a size or the
 * document itself is asked for. Measurements pass through two caches, first the few widths kept in
 * the object, then a per-thread table keyed by the content, before a new layout is made. A method
 * that changes the content has to call changed(), or the object would go on answering with old
 * sizes. Font sizes are converted so that the layout's pixels match the view's points.
 */
#include "Zephlet/Painting/PaintText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QRawFont>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Text layout works in 26.6 fixed point; widths beyond this would
// overflow it. No window is this wide.
constexpr double largestWidth = 100000;

// The negated test also catches NaN, so zero, negative and NaN widths become 1, while infinity
// becomes 100000.
double layoutWidth(double width) {
    if (!(width >= 1)) return 1;
    return std::min(width, largestWidth);
}

// Texts longer than this are measured afresh each time (their keys would
// cost more memory than their layouts cost time).
constexpr qsizetype largestKeptText = 4000;

// Measurements of recent texts on this thread, by layout key and width.
// Emptied when full: what a repaint needs comes back at once.
struct KeptMetrics {
    static constexpr qsizetype kLimit = 2000;
    QHash<QString, std::pair<double, double>> byKey;
};

KeptMetrics& keptMetrics() {
    thread_local KeptMetrics kept;
    return kept;
}

QString& testFamily() {
    static QString family;
    return family;
}

} // namespace

namespace PaintFont {

QFont system(double size, bool bold) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!testFamily().isEmpty()) font.setFamilies({testFamily()});
    // Sizes are in the view's points (device-independent pixels); a font's
    // point size is turned into pixels at the layout's resolution, the
    // primary screen's logical one (text layout's own default).
    double dpi = 100;
    if (qGuiApp && QGuiApplication::primaryScreen()) dpi = std::round(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    if (!(dpi > 0)) dpi = 100;
    // The finite test comes first because std::clamp would pass NaN through. At 96 dpi, a size of
    // 14 becomes 14 * 72 / 96 = 10.5 points, which the layout turns back into 14 pixels.
    const double clamped = std::clamp(std::isfinite(size) ? size : 10.0, 1.0, 1000.0);
    font.setPointSizeF(clamped * 72.0 / dpi);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setKerning(true);
    return font;
}

void setFamilyForTesting(const QString& family) { testFamily() = family; }

} // namespace PaintFont

QString PaintText::string() const {
    QString out;
    out.reserve(m_length);
    for (const Run& run : m_runs) out += run.text;
    return out;
}

// Walks the runs, taking each run's length off the index: with runs "ab" and "cde", index 3
// becomes 1 in the second. An index past the end gives a default format.
QTextCharFormat PaintText::formatAt(qsizetype index) const {
    for (const Run& run : m_runs) {
        if (index < run.text.size()) return run.format;
        index -= run.text.size();
    }
    return {};
}

void PaintText::append(const QString& text, const QTextCharFormat& format) {
    if (text.isEmpty()) return;
    changed();
    // Joining text of the same format keeps the run list short, and the run's font key stays right
    // because the format does not change. A picture stays a one-character run of its own, since
    // its name and size belong to that single character.
    if (!m_runs.isEmpty() && m_runs.last().format == format && !format.isImageFormat()) {
        m_runs.last().text += text;
    } else {
        m_runs.append({text, format, format.font().key()});
    }
    m_length += text.size();
}

void PaintText::append(const PaintText& other) {
    for (const Run& run : other.m_runs) {
        if (run.format.isImageFormat()) {
            const QTextImageFormat image = run.format.toImageFormat();
            // The picture is added under a new name from this text's counter, as both texts may
            // already hold a "kept:0".
            appendImage(other.m_images.value(image.name()), QSizeF(image.width(), image.height()), run.format,
                        run.format.property(keptTextProperty).toString());
            // Keep a paragraph spacing the picture's format carried.
            m_runs.last().format.setProperty(spacingBeforeProperty, run.format.property(spacingBeforeProperty));
            if (!run.format.hasProperty(spacingBeforeProperty)) m_runs.last().format.clearProperty(spacingBeforeProperty);
        } else {
            append(run.text, run.format);
        }
    }
}

void PaintText::appendImage(const QImage& image, const QSizeF& size, const QTextCharFormat& format,
                            const QString& keptText) {
    changed();
    QTextImageFormat imageFormat;
    // Merged before the settings below, because the format may itself be a picture's, and its old
    // name and size must be replaced.
    imageFormat.merge(format);
    const QString name = QStringLiteral("kept:%1").arg(m_nextImage++);
    imageFormat.setName(name);
    imageFormat.setWidth(size.width());
    imageFormat.setHeight(size.height());
    imageFormat.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    imageFormat.setProperty(keptTextProperty, keptText);
    m_images.insert(name, image);
    m_runs.append({QString(QChar(objectCharacter)), imageFormat, imageFormat.font().key()});
    m_length += 1;
}

void PaintText::setSpacingBefore(double spacing) {
    if (m_runs.isEmpty()) return;
    changed();
    Run& first = m_runs.first();
    if (first.text.size() > 1 && !first.format.isImageFormat()) {
        // Only the first character carries it; split the run.
        Run rest{first.text.mid(1), first.format, first.fontKey};
        // With "ab\ncd", a spacing left on the whole run would also reach the paragraph that
        // starts at "c", because document() reads the first character of each block.
        first.text.truncate(1);
        first.format.setProperty(spacingBeforeProperty, spacing);
        // Done last, since inserting may move the runs and leave the reference to the first one
        // dangling.
        m_runs.insert(1, rest);
        return;
    }
    first.format.setProperty(spacingBeforeProperty, spacing);
}

PaintText PaintText::left(qsizetype count) const {
    PaintText out;
    // Carries the counter on, so a picture appended to the cut text cannot take the name of one it
    // kept.
    out.m_nextImage = m_nextImage;
    qsizetype taken = 0;
    for (const Run& run : m_runs) {
        if (taken >= count) break;
        const qsizetype n = std::min<qsizetype>(run.text.size(), count - taken);
        out.m_runs.append({run.text.left(n), run.format, run.fontKey});
        out.m_length += n;
        if (run.format.isImageFormat()) {
            const QString name = run.format.toImageFormat().name();
            out.m_images.insert(name, m_images.value(name));
        }
        taken += n;
    }
    return out;
}

qsizetype PaintText::imageCount() const {
    return std::count_if(m_runs.begin(), m_runs.end(), [](const Run& run) { return run.format.isImageFormat(); });
}

std::unique_ptr<QTextDocument> PaintText::document(double width) const {
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setTextWidth(layoutWidth(width));
    for (auto it = m_images.begin(); it != m_images.end(); ++it)
        document->addResource(QTextDocument::ImageResource, QUrl(it.key()), it.value());

    QTextCursor cursor(document.get());
    for (const Run& run : m_runs) {
        if (run.format.isImageFormat()) {
            cursor.insertImage(run.format.toImageFormat());
            continue;
        }
        // Each line break becomes a block boundary, which takes one position in the document just
        // as it takes one character here. For "ab\ncd" the second block starts at position 3, the
        // index of "c", which is why the loop below can pass block positions to formatAt().
        const QList<QStringView> pieces = QStringView(run.text).split(u'\n');
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0) cursor.insertBlock(QTextBlockFormat(), run.format);
            if (!pieces[i].isEmpty()) cursor.insertText(pieces[i].toString(), run.format);
        }
    }
    // Paragraph spacing: set on each block from its first character.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const qsizetype position = block.position();
        // A text that ends in a line break has a last block with no character to read.
        if (position >= m_length) break;
        const QTextCharFormat format = formatAt(position);
        if (!format.hasProperty(spacingBeforeProperty)) continue;
        QTextCursor c(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        blockFormat.setTopMargin(format.property(spacingBeforeProperty).toDouble());
        c.setBlockFormat(blockFormat);
    }
    document->documentLayout(); // lays it out
    return document;
}

// The returned reference points into the ring of four entries and holds its value only until a
// later measurement reuses the slot or the content changes, so callers copy the number out at
// once. `laidOut` is filled only when neither cache had the answer.
const PaintText::Metrics& PaintText::measured(double width, std::unique_ptr<QTextDocument>* laidOut) const {
    MeasureCache& cache = m_measured;
    for (int i = 0; i < cache.count; ++i)
        if (cache.entries[i].width == width) return cache.entries[i];
    Metrics& slot = cache.entries[cache.next];
    slot.width = width;
    QString key = layoutKey();
    // Seventeen significant digits tell any two different doubles apart, so close widths do not
    // share an entry.
    if (!key.isEmpty()) key += QStringLiteral("\u001F%1").arg(width, 0, 'g', 17);
    KeptMetrics& kept = keptMetrics();
    if (const auto found = kept.byKey.constFind(key); !key.isEmpty() && found != kept.byKey.constEnd()) {
        slot.height = found->first;
        slot.used = found->second;
    } else {
        auto document = this->document(width);
        // Taking off 1e-9 before rounding up keeps tiny floating-point excess from adding a point:
        // 20.0000000001 gives 20, and 20.2 gives 21.
        slot.height = std::ceil(document->documentLayout()->documentSize().height() - 1e-9);
        slot.used = std::ceil(document->idealWidth() - 1e-9);
        if (!key.isEmpty()) {
            if (kept.byKey.size() >= KeptMetrics::kLimit) kept.byKey.clear();
            kept.byKey.insert(key, {slot.height, slot.used});
        }
        if (laidOut) *laidOut = std::move(document);
    }
    cache.next = (cache.next + 1) % MeasureCache::kSize;
    cache.count = std::min(cache.count + 1, int(MeasureCache::kSize));
    return slot;
}

std::optional<double> PaintText::oneFontLineHeight() const {
    if (m_runs.isEmpty()) return std::nullopt;
    const QTextCharFormat& format = m_runs.first().format;
    if (format.isImageFormat() || format.hasProperty(spacingBeforeProperty)) return std::nullopt;
    const QFont font = format.font();
    double dpi = 0;
    if (qGuiApp && QGuiApplication::primaryScreen()) dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    const QString key = QString::number(dpi, 'g', 17) + u'\u001E' + font.key();
    // The font itself, without the fallbacks a text's other scripts take.
    struct Kept {
        QRawFont own;
        std::optional<double> line;
    };
    thread_local QHash<QString, Kept> fonts;
    // Cleared before the lookup, so the iterator found below stays valid to the end.
    if (fonts.size() >= 64) fonts.clear();
    auto found = fonts.find(key);
    if (found == fonts.end()) found = fonts.insert(key, Kept{QRawFont::fromFont(font), std::nullopt});
    if (!found->own.isValid()) return std::nullopt;
    for (const Run& run : m_runs) {
        if (run.format != format) return std::nullopt;
        for (const char32_t c : QStringView(run.text).toUcs4())
            if (c == U'\n' || c == objectCharacter || !found->own.supportsCharacter(c)) return std::nullopt;
    }
    if (!found->line) {
        constexpr double kWide = 1e6;
        // layoutWidth() cuts this width to 100000. The result is stored for the font, so later
        // texts that pass the checks above get it without a layout.
        found->line = height(kWide);
    }
    return found->line;
}

QString PaintText::layoutKey() const {
    if (m_length > largestKeptText) return {};
    QString key;
    key.reserve(m_length + 64 * m_runs.size());
    // Point sizes become pixels at the screen's resolution.
    double dpi = 0;
    if (qGuiApp && QGuiApplication::primaryScreen()) dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    key += QString::number(dpi, 'g', 17);
    for (const Run& run : m_runs) {
        const QTextCharFormat& f = run.format;
        key += u'\u001E';
        key += run.fontKey;
        if (f.hasProperty(spacingBeforeProperty))
            key += QStringLiteral("|s%1").arg(f.property(spacingBeforeProperty).toDouble(), 0, 'g', 17);
        if (f.isImageFormat()) {
            const QTextImageFormat image = f.toImageFormat();
            key += QStringLiteral("|i%1x%2/%3")
                       .arg(image.width(), 0, 'g', 17)
                       .arg(image.height(), 0, 'g', 17)
                       .arg(int(image.verticalAlignment()));
        }
        // The length before the characters marks where the run ends, so text that happens to
        // contain a separator cannot make two different contents give the same key. A run "ab"
        // adds "|2:ab".
        key += QStringLiteral("|%1:").arg(run.text.size());
        key += run.text;
    }
    return key;
}

double PaintText::height(double width) const {
    // An empty document would still be one line high, so an empty text is answered without a
    // layout.
    if (isEmpty()) return 0;
    return measured(width).height;
}

std::unique_ptr<QTextDocument> PaintText::measure(double width) const {
    std::unique_ptr<QTextDocument> laidOut;
    if (!isEmpty()) measured(width, &laidOut);
    return laidOut;
}

double PaintText::usedWidth(double width) const {
    if (isEmpty()) return 0;
    return measured(width).used;
}
