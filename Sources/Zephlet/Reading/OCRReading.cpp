#include "Zephlet/Reading/OCRReading.h"

#include <QDir>
#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Foundation/QueueTask.h"
#include "Foundation/SerialQueue.h"
#include "Platform/OccasionalImages.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Reading/BandReading.h"
#include "Zephlet/Reading/EngineRest.h"
#include "Zephlet/Reading/ReadCancel.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingTuning.h"
#include "Zephlet/Reading/WholePage.h"
#include "Zephlet/Text/LocalWarmUp.h"

namespace {

OCRReading::WarmUpOnce& warmUpState() {
    static OCRReading::WarmUpOnce state;
    return state;
}

bool atLeastAPixel(const QRectF& r) { return !r.isNull() && r.width() >= 1 && r.height() >= 1; }

} // namespace

namespace ReadingOCR {

std::shared_ptr<SerialQueue> readingQueue() {
    // Never destroyed: a read or warm-up still running at exit keeps its
    // thread, which the process ends with.
    static auto* queue = new std::shared_ptr<SerialQueue>(std::make_shared<SerialQueue>(QStringLiteral("zephlet.reading")));
    return *queue;
}

void warmUp() {
    Platform::textRecognition().prepare();
    QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QFont font;
        font.setPixelSize(24);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The text's baseline 14 pixels above the bottom edge.
        painter.drawText(QPointF(8, 48 - 14), QStringLiteral("Hello 你好"));
    }
    (void)recognizeWhole(image);
}

} // namespace ReadingOCR

OCRReading::OCRReading(std::shared_ptr<SerialQueue> queue)
    : m_queue(queue ? std::move(queue) : ReadingOCR::readingQueue()) {}

OCRReading::Clipped OCRReading::clipped(const QList<ReadingLayout::Band>& bands, const WatchSelection& selection,
                                        double scale, int imageWidth, int imageHeight, bool stacked) {
    const QRectF image(0, 0, imageWidth, imageHeight);
    const auto selected = selection.rect();
    if (!stacked || !selected) return {bands, image};

    const QRectF r = *selected;
    QRectF clip;
    if (selection.kind() == WatchSelection::Kind::pane)
        clip = QRectF((r.left() - 4) * scale, 0, (r.width() + 8) * scale, 0);
    else
        clip = QRectF(0, 0, imageWidth, 0);
    clip.setTop((r.top() - 96) * scale);
    clip.setHeight((r.height() + 192) * scale);
    const auto region = Geometry::pixelRegion(clip, QSize(imageWidth, imageHeight));
    if (!region || !atLeastAPixel(QRectF(*region))) return {};
    const QRectF cut(*region);

    const auto clip1 = [&](const ReadingLayout::Band& band) -> std::optional<ReadingLayout::Band> {
        const auto rect = Geometry::intersection(band.rect, cut);
        if (!rect || !atLeastAPixel(*rect)) return std::nullopt;
        ReadingLayout::Band out{*rect, {}};
        for (const QRectF& change : band.changed)
            if (const auto c = Geometry::intersection(change, cut); c && atLeastAPixel(*c)) out.changed.append(*c);
        if (out.changed.isEmpty()) return std::nullopt;
        return out;
    };
    Clipped out;
    for (const ReadingLayout::Band& band : bands)
        if (auto c = clip1(band)) out.bands.append(*c);
    if (const auto pane = clip1({image, {image}})) out.pane = pane->rect;
    return out;
}

std::optional<double> OCRReading::knownWidest(const std::optional<Widest>& kept, double windowWidth) {
    if (!kept || std::abs(kept->windowWidth - windowWidth) > 1) return std::nullopt;
    return kept->width;
}

std::optional<OCRReading::Widest> OCRReading::keptAfterRead(std::optional<double> known, std::optional<double> found,
                                                            bool wholeRead, double windowWidth) {
    if (!found) {
        if (known) return Widest{*known, windowWidth};
        return std::nullopt;
    }
    if (wholeRead) return Widest{*found, windowWidth};
    return Widest{std::max(*found, known.value_or(*found)), windowWidth};
}

std::optional<OCRReading::Widest> OCRReading::kept(std::uint32_t windowID) const {
    const auto it = m_widest.constFind(windowID);
    if (it == m_widest.cend()) return std::nullopt;
    return *it;
}

Task<QList<Segment>> OCRReading::read(Frame frame, WatchedWindow window,
                                      std::function<void(const QList<Segment>&)> partial, CancelToken token) {
    const double scale = std::max(frame.scale, 1.0);
    const int W = frame.image.width();
    const int H = frame.image.height();
    const QList<ReadingLayout::Band> all = ReadingLayout::bands(frame.changed, scale, W, H, 96, 0.6);
    const Clipped clip = clipped(all, window.selection, scale, W, H, ReadingOCR::useStacked());
    if (clip.bands.isEmpty()) co_return QList<Segment>{};

    const double windowWidth = W / scale;
    const std::uint32_t windowID = window.windowID;
    const std::optional<double> known = knownWidest(kept(windowID), windowWidth);

    auto cancel = std::make_shared<ReadCancel>();
    const int handler = token.onCancel([cancel] { cancel->cancel(); });
    auto work = [image = frame.image, scale, bands = clip.bands, known, cancel, partial]() {
        const auto deliver = [cancel, partial](const QList<Segment>& segments) {
            if (!partial || cancel->isCancelled()) return;
            // Later than the chunk: the read may be cancelled meanwhile.
            Platform::scheduler().post([cancel, partial, segments] {
                if (!cancel->isCancelled()) partial(segments);
            });
        };
        // A watch reads its pane whole now and then, and small changes
        // in between.
        const Platform::OccasionalImages occasional;
        return ReadingOCR::readBands(image, scale, bands, known, ReadingTuning::watch(),
                                     [cancel] { return cancel->isCancelled(); }, deliver);
    };
    ReadingOCR::BandRead result;
    try {
        result = co_await runOn(*m_queue, std::move(work));
    } catch (...) {
        token.removeCallback(handler);
        throw;
    }
    token.removeCallback(handler);
    EngineRest::touch();
    if (cancel->isCancelled()) throw Cancelled();

    const bool wholeRead = clip.pane && clip.bands.size() == 1 && clip.bands.first().rect.contains(*clip.pane);
    if (const auto keep = keptAfterRead(known, result.widest, wholeRead, windowWidth))
        m_widest.insert(windowID, *keep);
    else
        m_widest.remove(windowID);
    co_return result.segments;
}

Task<QList<Segment>> OCRReading::readCapture(QImage image, double scale, CancelToken token) {
    auto cancel = std::make_shared<ReadCancel>();
    const int handler = token.onCancel([cancel] { cancel->cancel(); });
    auto work = [image = std::move(image), scale, cancel] {
        return ReadingOCR::readBands(image, std::max(scale, 1.0), ReadingOCR::wholeImageBand(image.size()),
                                     std::nullopt, ReadingTuning::capture(),
                                     [cancel] { return cancel->isCancelled(); })
            .segments;
    };
    QList<Segment> segments;
    try {
        segments = co_await runOn(*ReadingOCR::readingQueue(), std::move(work));
    } catch (...) {
        token.removeCallback(handler);
        throw;
    }
    token.removeCallback(handler);
    EngineRest::touch();
    if (cancel->isCancelled()) throw Cancelled();
    co_return segments;
}

bool OCRReading::needsWarmUpAtLaunch(int osMajor, const std::optional<QString>& osBuild,
                                     const QStringList& cacheRoots) {
    if (osMajor <= 26 || !osBuild) return false;
    for (const QString& root : cacheRoots) {
        const QDir folder(root + QLatin1Char('/') + *osBuild);
        // A folder that cannot be listed counts as empty.
        if (!folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty())
            return false;
    }
    return true;
}

std::optional<QString> OCRReading::currentOSBuild() { return std::nullopt; }

QStringList OCRReading::modelCacheRoots() { return {}; }

bool OCRReading::needsWarmUp() { return !warmUpState().started(); }

bool OCRReading::warmUp() {
    if (!warmUpState().begin()) return false;
    // What is read is translated next: that engine starts meanwhile too.
    LocalWarmUp::forScreenText();
    const bool queued = ReadingOCR::readingQueue()->async([] {
        const double start = Platform::clock().monotonic();
        ReadingOCR::warmUp();
        warmUpState().finish();
        Log::event(QStringLiteral("ocr_warm"), {{QStringLiteral("ms"), Log::ms(start)}});
        Platform::scheduler().post(EngineRest::touch);
    });
    if (!queued) warmUpState().finish();
    return true;
}

bool OCRReading::isPreparingModel() {
    if (warmUpState().started()) return warmUpState().busy();
    return needsWarmUp();
}

void OCRReading::engineRested() { warmUpState().reset(); }

bool OCRReading::endBackgroundWork() {
    Platform::textRecognition().stop();
    if (!ReadingOCR::readingQueue()->drain(5.0)) return false;
    ReadingOCR::readingQueue()->stop();
    // Nothing reads any more: the engines and their dictionaries go back
    // now rather than with the process, whose end does not free them.
    (void)Platform::textRecognition().release();
    return true;
}

bool OCRReading::WarmUpOnce::begin() {
    std::lock_guard lock(m_lock);
    if (m_done) return false;
    m_done = m_busy = true;
    return true;
}

void OCRReading::WarmUpOnce::finish() {
    std::lock_guard lock(m_lock);
    m_busy = false;
}

void OCRReading::WarmUpOnce::reset() {
    std::lock_guard lock(m_lock);
    if (!m_busy) m_done = false;
}

bool OCRReading::WarmUpOnce::started() const {
    std::lock_guard lock(m_lock);
    return m_done;
}

bool OCRReading::WarmUpOnce::busy() const {
    std::lock_guard lock(m_lock);
    return m_busy;
}
