/*
 * Finds patches of registered colours in an image and reports each as text with evenly spaced
 * glyphs. A read copies the settings under the mutex and then works on the copies unlocked, so
 * setters may run meanwhile without changing that read. For each block whose languages fit, it
 * masks the matching pixels, splits the mask into patches and later turns each patch into an
 * observation. A set failure is checked before the languages, and the languages before the image.
 */
#include "Platform/Sim/SimTextRecognition.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace Platform::Sim {

namespace {

struct Patch {
    QRect pixels;
    // Pixels really in the patch, which can be fewer than its box holds, as with an L shape.
    int area = 0;
};

// The connected patches (4-neighbours) of the pixels a mask marks.
QList<Patch> patches(std::vector<std::uint8_t>& mask, int width, int height, int minimumArea) {
    QList<Patch> out;
    std::vector<int> stack;
    for (int start = 0; start < width * height; ++start) {
        if (!mask[start]) continue;
        // A pixel is cleared when it goes on the stack, not when it comes off, so it enters once
        // and the fill ends. The caller's mask is used up this way.
        mask[start] = 0;
        stack.assign(1, start);
        // The edges start inverted, so the first pixel sets all four.
        int left = width, top = height, right = -1, bottom = -1, area = 0;
        while (!stack.empty()) {
            const int i = stack.back();
            stack.pop_back();
            const int x = i % width;
            const int y = i / width;
            ++area;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const auto visit = [&](int nx, int ny) {
                // Without the column check, the left neighbour of x = 0 would be the last pixel of
                // the row above.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height) return;
                const int n = ny * width + nx;
                if (!mask[n]) return;
                mask[n] = 0;
                stack.push_back(n);
            };
            visit(x - 1, y);
            visit(x + 1, y);
            visit(x, y - 1);
            visit(x, y + 1);
        }
        // QRect takes inclusive corners here: columns 2 to 5 give a width of 4.
        if (area >= minimumArea) out.append({QRect(QPoint(left, top), QPoint(right, bottom)), area});
    }
    return out;
}

// A reading whose characters share the box evenly, left to right.
RecognizedText reading(const QString& text, float confidence, const QRectF& box) {
    RecognizedText out{text, confidence, {}};
    QList<std::pair<qsizetype, qsizetype>> characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Steps by grapheme, not by UTF-16 unit: an emoji made of two units becomes one glyph of
    // length 2.
    while (finder.toNextBoundary() != -1) {
        characters.append({start, finder.position() - start});
        start = finder.position();
    }
    // Empty text has no characters and must not divide by zero. A box 0.6 wide with three
    // characters gives 0.2 each, the last one starting 0.4 from the left edge.
    const double width = characters.isEmpty() ? 0 : box.width() / double(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i)
        out.glyphs.append({characters[i].first, characters[i].second,
                           QRectF(box.x() + width * double(i), box.y(), width, box.height())});
    return out;
}

} // namespace

void SimTextRecognition::addBlock(const Block& block) {
    std::lock_guard lock(m_mutex);
    // rgb() leaves alpha out, so colours that differ only in alpha replace each other. The new
    // block goes to the end, which also moves its observations behind those of the other blocks.
    m_blocks.removeIf([&](const Block& b) { return b.color.rgb() == block.color.rgb(); });
    m_blocks.append(block);
}

void SimTextRecognition::addBlock(const QColor& color, const QString& text, float confidence) {
    // No lock here: the other overload takes the mutex, which is not recursive.
    addBlock(Block{color, {text}, confidence, {}});
}

void SimTextRecognition::clearBlocks() {
    std::lock_guard lock(m_mutex);
    m_blocks.clear();
}

void SimTextRecognition::setTolerance(int tolerance) {
    std::lock_guard lock(m_mutex);
    m_tolerance = tolerance;
}

void SimTextRecognition::setMinimumArea(int pixels) {
    std::lock_guard lock(m_mutex);
    m_minimumArea = pixels;
}

void SimTextRecognition::setFailure(std::optional<RecognitionError> error) {
    std::lock_guard lock(m_mutex);
    m_failure = error;
}

void SimTextRecognition::setSettledConfidence(std::optional<float> confidence) {
    std::lock_guard lock(m_mutex);
    m_settled = confidence;
}

std::optional<float> SimTextRecognition::settledConfidence() const {
    std::lock_guard lock(m_mutex);
    return m_settled;
}

void SimTextRecognition::setAvailableLanguages(const QStringList& languages) {
    std::lock_guard lock(m_mutex);
    m_available = languages;
}

bool SimTextRecognition::release() {
    std::lock_guard lock(m_mutex);
    ++m_releases;
    return true;
}

int SimTextRecognition::releases() const {
    std::lock_guard lock(m_mutex);
    return m_releases;
}

QList<SimTextRecognition::Call> SimTextRecognition::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

void SimTextRecognition::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

QStringList SimTextRecognition::availableLanguages() const {
    std::lock_guard lock(m_mutex);
    return m_available;
}

QStringList SimTextRecognition::automaticLanguages() const {
    std::lock_guard lock(m_mutex);
    return m_automatic;
}

void SimTextRecognition::setAutomaticLanguages(const QStringList& languages) {
    std::lock_guard lock(m_mutex);
    m_automatic = languages;
}

RecognitionResult SimTextRecognition::recognize(const QImage& image, const RecognitionRequest& request) {
    QList<Block> blocks;
    int tolerance = 0;
    int minimumArea = 0;
    QStringList languages = request.languages;
    {
        std::lock_guard lock(m_mutex);
        // Recorded before any check, so failing reads show up in calls() too.
        m_calls.append({image.size(), request});
        if (m_failure) return {{}, m_failure, QStringLiteral("simulated failure")};
        blocks = m_blocks;
        tolerance = m_tolerance;
        minimumArea = m_minimumArea;
        // The automatic languages stand in only for an empty request and are filtered like the
        // others. With the default lists, a request for fr and en keeps en, while fr alone leaves
        // nothing and fails below instead of falling back.
        if (languages.isEmpty()) languages = m_automatic;
        const QStringList available = m_available;
        languages.removeIf([&](const QString& l) { return !available.contains(l); });
    }
    if (languages.isEmpty()) return {{}, RecognitionError::languageUnavailable, QStringLiteral("no language")};
    // A null image is no failure; it just has no observations.
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};

    // This format keeps the bytes in the order red, green, blue, alpha on every platform, which
    // the indices 0 to 3 below rely on.
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = pixels.width();
    const int height = pixels.height();
    QRect area(0, 0, width, height);
    // Rounds outward to whole pixels, then clips to the image so that the scan stays inside the
    // buffer. A region wholly outside leaves nothing to scan.
    if (request.region) area &= RecognitionBox::toPixels(*request.region, pixels.size()).toAlignedRect();

    struct Found {
        QRect pixels;
        // Points into the local list of blocks, which must not change until the result is built.
        const Block* block;
    };
    QList<Found> found;
    std::vector<std::uint8_t> mask(size_t(width) * height);
    for (const Block& block : blocks) {
        if (!block.languages.isEmpty() &&
            std::none_of(languages.begin(), languages.end(), [&](const QString& l) { return block.languages.contains(l); }))
            continue;
        std::fill(mask.begin(), mask.end(), 0);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const std::uint8_t* row = pixels.constScanLine(y);
            for (int x = area.left(); x <= area.right(); ++x) {
                const std::uint8_t* p = row + x * 4;
                // With a tolerance of 6, a red of 200 accepts 194 to 206; a pixel that is not
                // fully opaque never matches. The mask is rebuilt for each block, so a red of 204
                // can count for two blocks whose reds are 200 and 208.
                mask[size_t(y) * width + x] = p[3] == 255 && std::abs(p[0] - block.color.red()) <= tolerance &&
                                              std::abs(p[1] - block.color.green()) <= tolerance &&
                                              std::abs(p[2] - block.color.blue()) <= tolerance;
            }
        }
        for (const Patch& patch : patches(mask, width, height, minimumArea))
            found.append({patch.pixels, &block});
    }
    RecognitionResult result;
    for (const Found& f : found) {
        // Relative to the whole image, even when a region limited the scan.
        const QRectF box = RecognitionBox::fromPixels(QRectF(f.pixels), pixels.size());
        TextObservation observation{box, {}};
        // At least one reading is given even when 0 are asked for, but no more than the block has:
        // 5 wanted and 2 texts give 2. A block without texts gives none and is left out below.
        const int count = std::min<int>(std::max(request.maxCandidates, 1), f.block->texts.size());
        for (int i = 0; i < count; ++i)
            observation.candidates.append(reading(f.block->texts[i], f.block->confidence, box));
        if (!observation.candidates.isEmpty()) result.observations.append(observation);
    }
    return result;
}

} // namespace Platform::Sim
