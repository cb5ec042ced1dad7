#include "Platform/Linux/TesseractRecognition.h"

#include "Foundation/ThreadCheck.h"
#include "Platform/Linux/FaintInk.h"
#include "Platform/Linux/InkContrast.h"
#include "Platform/Linux/PageCuts.h"
#include "Platform/LinesApart.h"
#include "Platform/OccasionalImages.h"
#include "Platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRgb>

#include <dlfcn.h>
#include <malloc.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <chrono>
#include <cmath>
#include <optional>
#include <vector>

// Tesseract's message writer: exported by the library, not declared in its
// public headers.
namespace tesseract {
TESS_API void tprintf(const char* format, ...);
} // namespace tesseract

namespace Platform::Linux {

namespace {

// Gives back to the system what ended engines held: Tesseract's networks
// are many small blocks, which the allocator would otherwise keep.
void trimFreed() { malloc_trim(0); }

// Tesseract writes its messages through one process-wide file, named by a
// process-wide setting and opened on the first message. Both are set once,
// before the first engine starts, so that engines starting and reading on
// several threads only ever read them.
void quietMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        tesseract::TessBaseAPI setter;
        setter.SetVariable("debug_file", "/dev/null");
        tesseract::tprintf("%s", "");
    });
}

// Tesseract runs parts of its networks on an OpenMP team of its own for
// every line. The readers already call it from several threads at once;
// teams on top of that oversubscribe the cores, and their threads spin
// while they wait (a page read seven times slower on a busy machine). The
// calling thread keeps the work: OpenMP regions of this thread run on it
// alone. OpenMP comes with Tesseract, so it is looked up, not linked.
void keepOpenMPOnThisThread() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"))) set(0);
}

// Lines of the inverted pass below this confidence are mostly the texture
// of the background read as letters.
constexpr float kInvertedConfidence = 0.6f;

// Faint lines read at less than this are mostly specks and shades read as
// letters.
constexpr float kFaintConfidence = 0.5f;

// The fewest pixels a side an image (or the area of it) read must have.
constexpr int kSmallestRead = 7;


bool isCJKScalar(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool startsCJK(const QString& text) {
    if (text.isEmpty()) return false;
    const auto scalars = text.toUcs4();
    return !scalars.isEmpty() && isCJKScalar(scalars.first());
}

bool endsCJK(const QString& text) {
    if (text.isEmpty()) return false;
    const auto scalars = text.toUcs4();
    return !scalars.isEmpty() && isCJKScalar(scalars.last());
}

// Punctuation Tesseract gives in its ASCII form after a CJK character, as
// CJK text sets it: full width.
std::optional<QString> fullWidthOf(const QString& symbol) {
    static const QHash<QString, QString> wide{{QStringLiteral("!"), QStringLiteral("！")},
                                              {QStringLiteral("?"), QStringLiteral("？")},
                                              {QStringLiteral(","), QStringLiteral("，")},
                                              {QStringLiteral(":"), QStringLiteral("：")},
                                              {QStringLiteral(";"), QStringLiteral("；")}};
    const auto it = wide.constFind(symbol);
    if (it == wide.constEnd()) return std::nullopt;
    return *it;
}

} // namespace

QString TesseractRecognition::barsReadAsI(const QString& text) {
    // Tesseract reads a capital I standing alone as a vertical bar. A bar
    // alone before a lowercase word, where a clause starts, is that I; a
    // bar between capitalised words ("Home | About") is a bar.
    if (!text.contains(QLatin1Char('|'))) return text;
    QStringList words = text.split(QLatin1Char(' '));
    static const QString closers = QStringLiteral(",.!?;:");
    bool changed = false;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        if (words[i] != QLatin1String("|")) continue;
        const QString& next = words[i + 1];
        if (next.isEmpty() || !next.front().isLower() || next.front().unicode() > 0x24F) continue;
        if (i > 0 && (words[i - 1].isEmpty() || !closers.contains(words[i - 1].back()))) continue;
        words[i] = QStringLiteral("I");
        changed = true;
    }
    return changed ? words.join(QLatin1Char(' ')) : text;
}

void TesseractRecognition::ellipsesPutBack(RecognizedText& reading, const QRectF& box, const std::uint8_t* grey,
                                           const QSize& size) {
    // Tesseract's models have no ellipsis: "…" comes out as three full
    // stops, which screens seldom show closing a word (menus, buttons and
    // notices write the ellipsis; people type "..." too, meaning the same).
    // Glyph shapes cannot tell the two apart in general: measured against
    // the x-height, an ellipsis's dots stand 0.49 to 0.74 apart across
    // common sans and serif fonts, full stops 0.46 to 0.63. Only a
    // monospaced font sets them plainly apart: each full stop takes a cell
    // as wide as a letter's, while proportional full stops and ellipsis
    // dots stand closer than the line's characters do on the whole.
    QString& text = reading.text;
    if (!text.contains(QLatin1String("...")) || !grey || size.isEmpty()) return;
    const QSizeF pixels(size);
    const QRect line = RecognitionBox::toPixels(box, pixels).toAlignedRect() & QRect(QPoint(), size);
    if (line.height() < 4) return;
    const auto glyphAt = [&](qsizetype position) -> const RecognizedText::Glyph* {
        for (const RecognizedText::Glyph& g : reading.glyphs)
            if (g.start == position && g.length == 1) return &g;
        return nullptr;
    };
    const auto columns = [&](const RecognizedText::Glyph& g) { return RecognitionBox::toPixels(g.box, pixels); };
    // What a character takes on the line, on the whole: in a monospaced
    // font one cell, as a full stop does; in a proportional one well over
    // an ellipsis's dot spacing or a full stop's (the engine's own glyph
    // boxes are too rough to measure letters by).
    const double advance = double(line.width()) / double(text.toUcs4().size());
    // Ink is what stands out from the line's lightest and darkest pixels
    // by more than half their difference, whichever way round they are.
    int lightest = 0, darkest = 255;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x) {
            const int v = grey[std::size_t(y) * size.width() + x];
            lightest = std::max(lightest, v);
            darkest = std::min(darkest, v);
        }
    if (lightest - darkest < 40) return;
    const int middle = (lightest + darkest) / 2;
    // The background is what most of the line's pixels are.
    long long light = 0, all = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x, ++all)
            light += grey[std::size_t(y) * size.width() + x] > middle;
    const bool darkInk = light * 2 > all;

    for (qsizetype at = text.lastIndexOf(QLatin1String("...")); at > 0;
         at = text.lastIndexOf(QLatin1String("..."), at - 1)) {
        const qsizetype end = at + 3;
        // Three and no more, closing a word they are glued to.
        if (!text.at(at - 1).isLetter()) continue;
        if (end < text.size() && !text.at(end).isSpace()) continue;
        const RecognizedText::Glyph* before = glyphAt(at - 1);
        const RecognizedText::Glyph* first = glyphAt(at);
        const RecognizedText::Glyph* third = glyphAt(at + 2);
        if (!before || !first || !glyphAt(at + 1) || !third) continue;
        // The dots: marks no taller than a third of the line between the
        // middles of the letter before and of the next word's first (whose
        // box may reach back over the blank).
        const int from = std::max(line.left(), int(columns(*before).center().x()));
        int to = line.right();
        for (const RecognizedText::Glyph& g : reading.glyphs)
            if (g.start >= end) {
                to = std::min(to, int(columns(g).center().x()));
                break;
            }
        struct Mark {
            int x0, x1, top, bottom;
        };
        QList<Mark> marks;
        for (int x = from; x <= to; ++x) {
            int top = -1, bottom = -1;
            for (int y = line.top(); y <= line.bottom(); ++y) {
                const int v = grey[std::size_t(y) * size.width() + x];
                if (darkInk ? v < middle : v > middle) {
                    if (top < 0) top = y;
                    bottom = y;
                }
            }
            if (top < 0) continue;
            if (!marks.isEmpty() && marks.last().x1 == x - 1) {
                Mark& m = marks.last();
                m.x1 = x;
                m.top = std::min(m.top, top);
                m.bottom = std::max(m.bottom, bottom);
            } else {
                marks.append({x, x, top, bottom});
            }
        }
        QList<Mark> dots;
        for (const Mark& m : marks)
            if (m.bottom - m.top + 1 <= line.height() / 3 && m.bottom > line.top() + line.height() / 2) dots.append(m);
        if (dots.size() != 3) continue;
        const auto middleOf = [](const Mark& m) { return (m.x0 + m.x1) / 2.0; };
        const double dotPitch = (middleOf(dots[2]) - middleOf(dots[0])) / 2;
        const double unevenness = std::abs((middleOf(dots[1]) - middleOf(dots[0])) - (middleOf(dots[2]) - middleOf(dots[1])));
        if (!(dotPitch > 0) || unevenness > 0.35 * dotPitch || dotPitch >= 0.93 * advance) continue;
        const QRectF dotsBox = first->box.united(glyphAt(at + 1)->box).united(third->box);
        text.replace(at, 3, QStringLiteral("…"));
        QList<RecognizedText::Glyph> glyphs;
        for (RecognizedText::Glyph g : std::as_const(reading.glyphs)) {
            if (g.start >= at && g.start < end) {
                if (g.start == at) glyphs.append({at, 1, dotsBox});
                continue;
            }
            if (g.start >= end) g.start -= 2;
            glyphs.append(g);
        }
        reading.glyphs = glyphs;
    }
}

namespace {

// Tesseract's text, owned here.
QString take(char* text) {
    const QString out = QString::fromUtf8(text ? text : "");
    delete[] text;
    return out;
}

// Grey bytes, transparent pixels over white, as Tesseract reads them.
std::vector<std::uint8_t> greyOverWhite(const QImage& image) {
    const auto greyOf = [](int r, int g, int b, int a) {
        const int luma = (77 * r + 150 * g + 29 * b) >> 8;
        return std::uint8_t(std::min(255, luma + (255 - a)));
    };
    std::vector<std::uint8_t> grey(size_t(image.width()) * image.height());
    // Screens come as 32-bit pixels, premultiplied or opaque: read as they
    // are, without a converted copy of a whole screen first.
    const QImage::Format format = image.format();
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
        format == QImage::Format_ARGB32_Premultiplied) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            std::uint8_t* out = grey.data() + size_t(y) * image.width();
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = format == QImage::Format_RGB32            ? (row[x] | 0xff000000u)
                               : format == QImage::Format_ARGB32 ? qPremultiply(row[x])
                                                                 : row[x];
                out[x] = greyOf(qRed(p), qGreen(p), qBlue(p), qAlpha(p));
            }
        }
        return grey;
    }
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < rgba.height(); ++y) {
        const std::uint8_t* row = rgba.constScanLine(y);
        std::uint8_t* out = grey.data() + size_t(y) * rgba.width();
        for (int x = 0; x < rgba.width(); ++x) {
            const std::uint8_t* p = row + x * 4;
            out[x] = greyOf(p[0], p[1], p[2], p[3]);
        }
    }
    return grey;
}

void failed(RecognitionResult& result) {
    result.error = RecognitionError::engineFailed;
    result.errorMessage = QStringLiteral("Tesseract failed to read the image");
}

// Grey bytes resampled smoothly to another size.
std::vector<std::uint8_t> scaledGrey(const std::vector<std::uint8_t>& grey, QSize from, QSize to) {
    const QImage source(grey.data(), from.width(), from.height(), from.width(), QImage::Format_Grayscale8);
    const QImage scaled = source.scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<std::uint8_t> out(std::size_t(to.width()) * to.height(), 255);
    for (int y = 0; y < scaled.height() && y < to.height(); ++y)
        std::copy_n(scaled.constScanLine(y), std::min(scaled.width(), to.width()), out.data() + std::size_t(y) * to.width());
    return out;
}

} // namespace

void TesseractRecognition::EngineDeleter::operator()(tesseract::TessBaseAPI* api) const {
    if (!api) return;
    api->End();
    delete api;
}

TesseractRecognition::TesseractRecognition(QString dataPath)
    : m_dataPath(dataPath.isEmpty() ? defaultDataPath() : std::move(dataPath)),
      m_automatic{QStringLiteral("zh-Hans"), QStringLiteral("en")} {
    m_strips.setMaxThreadCount(kMaxStrips - 1);
    // Engines belong to threads: a pool thread that ended would leave its
    // engine behind and the next would start another.
    m_strips.setExpiryTimeout(-1);
}

TesseractRecognition::~TesseractRecognition() { m_strips.waitForDone(); }

QString TesseractRecognition::defaultDataPath() {
    QStringList folders;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty()) folders << prefix << prefix + QStringLiteral("/tessdata");
    folders << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata")
            << QStringLiteral("/usr/share/tessdata") << QStringLiteral("/usr/local/share/tessdata");
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("*.traineddata")}, QDir::Files).isEmpty()) return folder;
    return folders.isEmpty() ? QString() : folders.last();
}

QString TesseractRecognition::modelName(const QString& language) {
    const QString key = QString(language).replace(QLatin1Char('_'), QLatin1Char('-'));
    const QLocale locale(key);
    switch (locale.language()) {
    case QLocale::Chinese: {
        // QLocale settles the script from a region too ("zh-TW" is Traditional).
        return locale.script() == QLocale::TraditionalChineseScript ? QStringLiteral("chi_tra")
                                                                     : QStringLiteral("chi_sim");
    }
    case QLocale::English: return QStringLiteral("eng");
    case QLocale::Japanese: return QStringLiteral("jpn");
    case QLocale::Korean: return QStringLiteral("kor");
    case QLocale::French: return QStringLiteral("fra");
    case QLocale::German: return QStringLiteral("deu");
    case QLocale::Spanish: return QStringLiteral("spa");
    case QLocale::Italian: return QStringLiteral("ita");
    case QLocale::Portuguese: return QStringLiteral("por");
    case QLocale::Russian: return QStringLiteral("rus");
    case QLocale::Ukrainian: return QStringLiteral("ukr");
    case QLocale::Arabic: return QStringLiteral("ara");
    case QLocale::Thai: return QStringLiteral("tha");
    case QLocale::Vietnamese: return QStringLiteral("vie");
    case QLocale::Dutch: return QStringLiteral("nld");
    case QLocale::Polish: return QStringLiteral("pol");
    case QLocale::Turkish: return QStringLiteral("tur");
    case QLocale::Indonesian: return QStringLiteral("ind");
    case QLocale::Malay: return QStringLiteral("msa");
    case QLocale::Hindi: return QStringLiteral("hin");
    default: return {};
    }
}

bool TesseractRecognition::hasModel(const QString& model) const {
    return !model.isEmpty() && QFileInfo::exists(m_dataPath + QLatin1Char('/') + model + QStringLiteral(".traineddata"));
}

QStringList TesseractRecognition::availableLanguages() const {
    static const QStringList known{QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"), QStringLiteral("en"),
                                   QStringLiteral("ja"),      QStringLiteral("ko"),      QStringLiteral("fr"),
                                   QStringLiteral("de"),      QStringLiteral("es"),      QStringLiteral("it"),
                                   QStringLiteral("pt"),      QStringLiteral("ru"),      QStringLiteral("uk"),
                                   QStringLiteral("ar"),      QStringLiteral("th"),      QStringLiteral("vi"),
                                   QStringLiteral("nl"),      QStringLiteral("pl"),      QStringLiteral("tr"),
                                   QStringLiteral("id"),      QStringLiteral("ms"),      QStringLiteral("hi")};
    QStringList out;
    for (const QString& language : known)
        if (hasModel(modelName(language))) out << language;
    return out;
}

QStringList TesseractRecognition::automaticLanguages() const {
    std::lock_guard lock(m_mutex);
    return m_automatic;
}

void TesseractRecognition::setAutomaticLanguages(const QStringList& languages) {
    std::lock_guard lock(m_mutex);
    m_automatic = languages;
}

std::optional<float> TesseractRecognition::settledConfidence() const {
    // Measured on rendered chat windows and pages: lines at or above this
    // were read right or off by a character; reading them again from
    // crops at other scales made more of them worse than better.
    return 0.85f;
}

double TesseractRecognition::enlargement(const QSize& size, double budget) {
    // Screen text is 12 to 20 pixels a line at 1x; Tesseract reads strokes
    // reliably from about twice that. Very large images are left alone.
    const double pixels = double(size.width()) * size.height();
    if (pixels <= 0) return 1;
    return std::clamp(std::floor(std::sqrt(budget / pixels) * 2) / 2, 1.0, kMostEnlarged);
}

double TesseractRecognition::readFactor(int lineHeight, double most) {
    // Text is read at about the height Tesseract reads best: short lines
    // enlarged (up to `most`), very tall ones made smaller, those in
    // between left as they are.
    if (lineHeight <= 0) return 1;
    if (lineHeight > 2 * kWellReadLine) return kWellReadLine / lineHeight;
    return std::clamp(std::floor(2 * kWellReadLine / lineHeight) / 2, 1.0, most);
}

tesseract::TessBaseAPI* TesseractRecognition::engine(const QString& models, bool correction, QString* error) {
    const auto key = std::make_tuple(std::this_thread::get_id(), models, correction);
    {
        std::lock_guard lock(m_mutex);
        auto it = m_engines.find(key);
        if (it != m_engines.end()) return it->second.get();
    }
    if (m_stopped) {
        if (error) *error = QStringLiteral("reading has stopped: the program is ending");
        return nullptr;
    }
    Engine api(new tesseract::TessBaseAPI);
    int status = 0;
    {
        quietMessages();
        // Engines start side by side: a large image's first read waits for
        // one start, not four in a row.
        std::vector<std::string> names;
        std::vector<std::string> values;
        if (!correction) {
            for (const char* name : {"load_system_dawg", "load_freq_dawg", "load_punc_dawg", "load_number_dawg"}) {
                names.emplace_back(name);
                values.emplace_back("0");
            }
        }
        status = api->Init(m_dataPath.toUtf8().constData(), models.toUtf8().constData(), tesseract::OEM_LSTM_ONLY,
                           nullptr, 0, &names, &values, false);
    }
    if (status != 0) {
        if (error) *error = QStringLiteral("Tesseract could not start with %1 from %2").arg(models, m_dataPath);
        return nullptr;
    }
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Local (Sauvola) thresholds: text on coloured bubbles and bars next to
    // a plain page survives, where one global threshold loses it.
    api->SetVariable("thresholding_method", "2");
    std::lock_guard lock(m_mutex);
    auto& slot = m_engines[key];
    slot = std::move(api);
    return slot.get();
}

TesseractRecognition::Running::Running(TesseractRecognition& owner) : m_owner(owner) {
    std::lock_guard lock(owner.m_mutex);
    if (owner.m_stopped) return;
    ++owner.m_running;
    m_admitted = true;
}

TesseractRecognition::Running::~Running() {
    if (!m_admitted) return;
    std::lock_guard lock(m_owner.m_mutex);
    if (--m_owner.m_running == 0) m_owner.m_idle.notify_all();
}

void TesseractRecognition::prepare() {
    const Running running(*this);
    if (!running) return;
    QStringList models;
    for (const QString& language : automaticLanguages()) {
        const QString model = modelName(language);
        if (hasModel(model) && !models.contains(model)) models << model;
    }
    if (models.isEmpty()) return;
    keepOpenMPOnThisThread();
    (void)engine(models.join(QLatin1Char('+')), true, nullptr);
}

bool TesseractRecognition::release() {
    std::map<std::tuple<std::thread::id, QString, bool>, Engine> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_running > 0) return false;
        ended.swap(m_engines);
    }
    if (ended.empty()) return true;
    ended.clear();
    trimFreed();
    return true;
}

qsizetype TesseractRecognition::startedEngines() const {
    std::lock_guard lock(m_mutex);
    return qsizetype(m_engines.size());
}

void TesseractRecognition::endIdleStripEngines() {
    std::vector<Engine> ended;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stripsRead || m_running != 1 ||
            Platform::clock().monotonic() - m_stripsReadAt < kStripEnginesKept)
            return;
        m_stripsRead = false;
        for (auto it = m_engines.begin(); it != m_engines.end();) {
            if (m_stripReaders.contains(std::get<0>(it->first))) {
                ended.push_back(std::move(it->second));
                it = m_engines.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (ended.empty()) return;
    ended.clear();
    trimFreed();
}

void TesseractRecognition::stop() {
    {
        std::unique_lock lock(m_mutex);
        m_stopped = true;
        // Page layout and an engine's start cannot be cut short; on a busy
        // machine they can take many seconds, and the caller decides what
        // to do with a read still inside.
        if (!m_idle.wait_for(lock, std::chrono::seconds(3), [this] { return m_running == 0; })) return;
    }
    m_strips.waitForDone();
}

RecognitionResult TesseractRecognition::recognize(const QImage& image, const RecognitionRequest& request) {
    RecognitionResult result;
    const Running running(*this);
    if (!running) {
        result.error = RecognitionError::engineFailed;
        result.errorMessage = QStringLiteral("reading has stopped: the program is ending");
        return result;
    }
    QStringList languages = request.languages.isEmpty() ? automaticLanguages() : request.languages;
    QStringList models;
    for (const QString& language : languages) {
        const QString model = modelName(language);
        if (hasModel(model) && !models.contains(model)) models << model;
    }
    if (models.isEmpty()) {
        result.error = RecognitionError::languageUnavailable;
        result.errorMessage = QStringLiteral("no installed Tesseract model for %1").arg(languages.join(QLatin1Char(',')));
        return result;
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return result;

    Job job{models.join(QLatin1Char('+')), request.languageCorrection, enlargement(image.size()), LinesApart::here(),
            true, std::nullopt};
    // Grey once for the whole image: the cuts and every piece use it.
    std::vector<std::uint8_t> grey = greyOverWhite(image);
    if (request.region) {
        endIdleStripEngines();
        return readPart(image, std::move(grey), job, request.region);
    }

    // How many pieces a screen is read in follows from the pixels the
    // engine reads, the text enlarged as it will be, not from the screen's
    // own size: small text on a large screen is much more to read.
    const std::optional<int> height = PageCuts::textHeight(grey, image.size());
    const double readAt = height ? readFactor(*height, kMostEnlarged) : 1.0;
    // Far wider than a blank between words, narrower than the margins
    // between panes.
    const int gutter = std::max(16, 3 * height.value_or(8) / 2);
    const QList<PageCuts::Piece> cuts = PageCuts::cut(grey, image.size(), gutter, readAt, kPiecePixels);
    QList<QRect> pieces;
    QList<double> work;
    for (const PageCuts::Piece& piece : cuts) {
        pieces.append(piece.rect);
        work.append(piece.work);
    }
    // The strips of one pane are read at the scale of the pane's text, as
    // the whole pane would be: a strip's own few lines may measure
    // otherwise.
    QHash<QRect, std::optional<int>> paneLines;
    for (const PageCuts::Piece& piece : cuts)
        if (piece.rect != piece.column && !paneLines.contains(piece.column))
            paneLines.insert(piece.column, InkContrast::lineHeight(grey, image.size(), piece.column));
    if (pieces.size() == 1 && pieces.first() == image.rect()) {
        endIdleStripEngines();
        return readPart(image, std::move(grey), job, std::nullopt);
    }

    // Pieces are read at once, each on its own thread with its own engine,
    // and each enlarged as its own text needs, within a share of the pixel
    // budget of a whole image: no more pixels are in the engines at once
    // than when an image is read whole.
    const std::vector<std::uint8_t>& wholeGrey = grey;
    const int w = image.width();
    const auto readPiece = [&](qsizetype k) {
        const QRect& piece = pieces.at(k);
        std::vector<std::uint8_t> part(std::size_t(piece.width()) * piece.height());
        for (int y = 0; y < piece.height(); ++y)
            std::copy_n(wholeGrey.begin() + std::ptrdiff_t(piece.top() + y) * w + piece.left(), piece.width(),
                        part.begin() + std::ptrdiff_t(y) * piece.width());
        Job own = job;
        own.factor = enlargement(piece.size(), kPixelBudget / kMaxStrips);
        own.mayShare = false;
        own.lineHeight = paneLines.value(cuts.at(k).column);
        return readPart(image.copy(piece), std::move(part), own, std::nullopt);
    };
    // Every reader, the caller's thread too, takes the next piece until
    // none is left, the pieces with the most text first, so that the
    // last to start are short; each writes only its own result.
    std::vector<qsizetype> order(std::size_t(pieces.size()));
    for (qsizetype k = 0; k < pieces.size(); ++k)
        order[std::size_t(k)] = k;
    if (work.size() == pieces.size())
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return work[a] > work[b]; });
    // Images that come now and then are read by the strip readers that
    // keep an engine for these models and one more: a watch's pane starts
    // one engine, not three, and takes about as long.
    const qsizetype helpers =
        OccasionalImages::here() ? stripEngines(job.models, job.correction) + 1 : kMaxStrips - 1;
    std::vector<RecognitionResult> parts(std::size_t(pieces.size()));
    shared(pieces.size(), helpers, [&](qsizetype k) {
        parts[std::size_t(order[std::size_t(k)])] = readPiece(order[std::size_t(k)]);
    });
    {
        std::lock_guard lock(m_mutex);
        m_stripsReadAt = Platform::clock().monotonic();
        m_stripsRead = true;
    }

    const QSizeF whole(image.size());
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const QRect& piece = pieces[k];
        const QSizeF size(piece.size());
        const auto moved = [&](const QRectF& box) {
            return RecognitionBox::fromPixels(RecognitionBox::toPixels(box, size).translated(piece.topLeft()), whole);
        };
        const RecognitionResult& part = parts[std::size_t(k)];
        for (TextObservation o : part.observations) {
            o.box = moved(o.box);
            for (RecognizedText& candidate : o.candidates)
                for (RecognizedText::Glyph& glyph : candidate.glyphs)
                    glyph.box = moved(glyph.box);
            result.observations.append(o);
        }
        if (part.error && !result.error) {
            result.error = part.error;
            result.errorMessage = part.errorMessage;
        }
    }
    return result;
}

void TesseractRecognition::shared(qsizetype count, qsizetype helpers, const std::function<void(qsizetype)>& read) {
    std::atomic<qsizetype> next{0};
    const auto readAll = [&] {
        for (qsizetype k = next++; k < count; k = next++)
            read(k);
    };
    helpers = std::clamp<qsizetype>(std::min(helpers, count - 1), 0, kMaxStrips - 1);
    std::latch done(helpers);
    // The pool's queue is Qt's: the thread checker is told of the hand-over
    // of each task, made whole before it is handed over.
    static const char handOver = 0;
    for (qsizetype k = 0; k < helpers; ++k) {
        std::function<void()> task = [&] {
            ThreadCheck::takeOver(&handOver);
            {
                std::lock_guard lock(m_mutex);
                m_stripReaders.insert(std::this_thread::get_id());
            }
            readAll();
            done.count_down();
        };
        ThreadCheck::handOver(&handOver);
        m_strips.start(std::move(task));
    }
    readAll();
    done.wait();
}

qsizetype TesseractRecognition::readyHelpers(const QString& models, bool correction) const {
    // The pool hands a part to any of its idle threads: every strip reader
    // must have the engine, or one may start another (a second and tens
    // of MiB) for a part it would read in a fraction of that.
    std::lock_guard lock(m_mutex);
    qsizetype ready = 0;
    for (const std::thread::id& reader : m_stripReaders) {
        if (!m_engines.contains(std::make_tuple(reader, models, correction))) return 0;
        ++ready;
    }
    return std::min<qsizetype>(ready, kMaxStrips - 1);
}

qsizetype TesseractRecognition::stripEngines(const QString& models, bool correction) const {
    std::lock_guard lock(m_mutex);
    qsizetype kept = 0;
    for (const std::thread::id& reader : m_stripReaders)
        kept += m_engines.contains(std::make_tuple(reader, models, correction)) ? 1 : 0;
    return kept;
}

bool TesseractRecognition::readBands(tesseract::TessBaseAPI& api, const Job& job, const std::vector<std::uint8_t>& grey,
                                     const QSize& size, int gap, qsizetype helpers, QList<TextObservation>& into) {
    const int w = size.width();
    const int h = size.height();
    // Ink of each row (pixels the engine's thresholds may take for ink),
    // and whether a row is blank.
    constexpr std::uint8_t kBlank = 250;
    constexpr std::uint8_t kDark = 192;
    std::vector<long long> ink(std::size_t(h), 0);
    std::vector<bool> blank(std::size_t(h), true);
    long long total = 0;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = grey.data() + std::size_t(y) * w;
        long long dark = 0;
        bool empty = true;
        for (int x = 0; x < w; ++x) {
            dark += row[x] < kDark;
            empty = empty && row[x] >= kBlank;
        }
        ink[std::size_t(y)] = dark;
        blank[std::size_t(y)] = empty;
        total += dark;
    }
    // Bands end in the middle of blank runs `gap` rows tall or more, once
    // they hold their share of the ink. Their number never follows the
    // readers free now: a line reads otherwise in a band than in a taller
    // image, and a screen must read the same whichever engines happen to
    // be started.
    const int count = kMaxStrips;
    QList<QRect> bands;
    int from = 0;
    long long seen = 0;
    for (int y = 0; y < h && bands.size() + 1 < count; ++y) {
        seen += ink[std::size_t(y)];
        if (!blank[std::size_t(y)] || seen * count < total * (bands.size() + 1)) continue;
        int end = y;
        while (end + 1 < h && blank[std::size_t(end + 1)]) ++end;
        int start = y;
        while (start > from && blank[std::size_t(start - 1)]) --start;
        if (end - start + 1 >= gap && start > from) {
            const int cut = (start + end + 1) / 2;
            bands.append(QRect(0, from, w, cut - from));
            from = cut;
        }
        y = end;
    }
    if (bands.isEmpty()) return read(api, grey, size, std::nullopt, into);
    bands.append(QRect(0, from, w, h - from));

    std::vector<QList<TextObservation>> found(std::size_t(bands.size()));
    std::vector<char> ok(std::size_t(bands.size()), 1);
    shared(bands.size(), helpers, [&](qsizetype k) {
        // Each reader reads with its own engine (the caller's is `api`).
        tesseract::TessBaseAPI* engine = this->engine(job.models, job.correction, nullptr);
        keepOpenMPOnThisThread();
        ok[std::size_t(k)] = engine && read(*engine, grey, size, bands[k], found[std::size_t(k)]);
    });
    for (qsizetype k = 0; k < bands.size(); ++k) {
        if (!ok[std::size_t(k)]) return false;
        into.append(found[std::size_t(k)]);
    }
    return true;
}

RecognitionResult TesseractRecognition::readPart(const QImage& image, std::vector<std::uint8_t> plain, const Job& job,
                                                 const std::optional<QRectF>& region) {
    RecognitionResult result;
    keepOpenMPOnThisThread();
    QString error;
    tesseract::TessBaseAPI* api = engine(job.models, job.correction, &error);
    if (!api) {
        result.error = RecognitionError::engineFailed;
        result.errorMessage = error;
        return result;
    }
    const auto sized = [&](double factor) {
        return factor != 1 ? QSize(std::max(1, int(std::lround(image.width() * factor))),
                                   std::max(1, int(std::lround(image.height() * factor))))
                           : image.size();
    };
    const auto areaIn = [&](const QSize& size) -> std::optional<QRect> {
        if (!region) return std::nullopt;
        return RecognitionBox::toPixels(*region, QSizeF(size)).toAlignedRect() & QRect(QPoint(), size);
    };

    const auto height = job.lineHeight ? job.lineHeight : InkContrast::lineHeight(plain, image.size());
    const double readAt = height ? readFactor(*height, job.factor) : job.factor;

    // Screens of flat surfaces are read once, as contrast with their
    // backgrounds, which puts text of both polarities dark on white.
    const QSize readSize = sized(readAt);
    const QSize preparedSize = readAt < 1 ? readSize : image.size();
    if (readAt < 1) plain = scaledGrey(plain, image.size(), readSize);
    if (auto contrast = InkContrast::prepared(plain, preparedSize)) {
        const auto area = areaIn(readSize);
        if (area && area->isEmpty()) return result;
        const std::vector<std::uint8_t> grey =
            readAt > 1 ? scaledGrey(*contrast, image.size(), readSize) : *contrast;
        // Lines apart, read alone, are read in bands cut where a blank band
        // as tall as half a line lies between them, shared with the strip
        // readers that are ready for them.
        const bool inBands = job.linesApart && job.mayShare && !area;
        const qsizetype helpers = inBands ? readyHelpers(job.models, job.correction) : 0;
        const int lineRows = height ? int(std::lround(*height * readAt)) : 0;
        const bool done = inBands ? readBands(*api, job, grey, readSize, std::max(8, lineRows / 2), helpers,
                                                  result.observations)
                                      : read(*api, grey, readSize, area, result.observations);
        if (!done) {
            failed(result);
            return result;
        }
        const int line = height ? int(std::lround(*height * std::min(readAt, 1.0))) : 0;
        readFaint(*api, *contrast, preparedSize, line, readSize, area, result.observations);
        return result;
    }

    const double factor = job.factor;
    const QSize size = sized(factor);
    const auto area = areaIn(size);
    if (area && area->isEmpty()) return result;
    const QImage source = factor > 1 ? image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image;
    std::vector<std::uint8_t> grey = greyOverWhite(source);
    if (!read(*api, grey, source.size(), area, result.observations)) {
        failed(result);
        return result;
    }
    // Text of the other polarity (light on dark inside a light page, such
    // as a button or a coloured bubble) is read from the inverted image;
    // what it finds where nothing was read is added.
    for (std::uint8_t& g : grey)
        g = 255 - g;
    QList<TextObservation> inverted;
    if (read(*api, grey, source.size(), area, inverted)) {
        const QList<TextObservation> found = result.observations;
        for (const TextObservation& o : inverted) {
            if (o.candidates.first().confidence < kInvertedConfidence) continue;
            const bool covered = std::any_of(found.begin(), found.end(), [&](const TextObservation& f) {
                const QRectF both = f.box.intersected(o.box);
                const double smaller = std::min(f.box.width() * f.box.height(), o.box.width() * o.box.height());
                return !both.isEmpty() && both.width() * both.height() > 0.3 * smaller;
            });
            if (!covered) result.observations.append(o);
        }
    }
    return result;
}

void TesseractRecognition::readFaint(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& prepared,
                                     const QSize& preparedSize, int lineHeight, const QSize& readSize,
                                     const std::optional<QRect>& area, QList<TextObservation>& observations) {
    const FaintInk::Found faint = FaintInk::find(prepared, preparedSize, lineHeight);
    if (faint.lines.isEmpty()) return;
    const double toRead = double(readSize.width()) / preparedSize.width();
    const QSizeF readPixels(readSize);
    const auto inRead = [&](const QRect& box) {
        return QRectF(box.x() * toRead, box.y() * toRead, box.width() * toRead, box.height() * toRead);
    };
    const auto share = [](const QRectF& part, const QRectF& of) {
        const QRectF both = part.intersected(of);
        const double whole = of.width() * of.height();
        return both.isEmpty() || whole <= 0 ? 0.0 : both.width() * both.height() / whole;
    };
    // A line something read covers for the most part was seen; the rest
    // were lost, or read only in part.
    QList<bool> wanted;
    QRectF reach;
    const int margin = std::max(4, lineHeight / 2);
    for (const FaintInk::Line& line : faint.lines) {
        const QRectF box = inRead(line.box);
        const bool seen = std::any_of(observations.begin(), observations.end(), [&](const TextObservation& o) {
            return share(RecognitionBox::toPixels(o.box, readPixels), box) >= 0.5;
        });
        const bool inside = !area || share(QRectF(*area), box) >= 0.5;
        wanted << (!seen && inside);
        if (!seen && inside) reach |= inRead(line.box.adjusted(-margin, -margin, margin, margin));
    }
    if (reach.isEmpty()) return;
    QRect readArea = reach.toAlignedRect() & QRect(QPoint(), readSize);
    if (area) readArea &= *area;
    if (readArea.isEmpty()) return;
    std::vector<std::uint8_t> grey = FaintInk::stretched(prepared, preparedSize, faint, wanted);
    if (readSize != preparedSize) grey = scaledGrey(grey, preparedSize, readSize);
    QList<TextObservation> found;
    if (!read(api, grey, readSize, readArea, found)) return;
    for (TextObservation o : found) {
        if (o.candidates.first().confidence < kFaintConfidence) continue;
        o.candidates.first() =
            FaintInk::withWordBreaks(o.candidates.first(), RecognitionBox::toPixels(o.box, readPixels), grey, readSize);
        // Pieces of the line the first read gave (a word it could still
        // see) give way to the whole line.
        const QRectF box = RecognitionBox::toPixels(o.box, readPixels);
        observations.removeIf([&](const TextObservation& first) {
            return share(box, RecognitionBox::toPixels(first.box, readPixels)) >= 0.7;
        });
        observations.append(o);
    }
}

bool TesseractRecognition::read(tesseract::TessBaseAPI& api, const std::vector<std::uint8_t>& grey, const QSize& size,
                                const std::optional<QRect>& area, QList<TextObservation>& into) {
    // Tesseract's local thresholds refuse anything narrower or shorter
    // (and say so on standard error); no line of text fits in it anyway.
    const QRect whole(QPoint(), size);
    const QRect part = area ? (*area & whole) : whole;
    if (part.width() < kSmallestRead || part.height() < kSmallestRead) return true;
    // An area is handed over as an image of its own: Tesseract's own
    // rectangle reads its LSTM lines wrongly (a line of a stack read
    // through it came out as one stray character).
    const std::uint8_t* pixelsOf = grey.data() + std::ptrdiff_t(part.top()) * size.width() + part.left();
    std::vector<std::uint8_t> own;
    int stride = size.width();
    if (part.width() != size.width()) {
        own.resize(std::size_t(part.width()) * part.height());
        for (int y = 0; y < part.height(); ++y)
            std::copy_n(pixelsOf + std::ptrdiff_t(y) * size.width(), part.width(),
                        own.data() + std::ptrdiff_t(y) * part.width());
        pixelsOf = own.data();
        stride = part.width();
    }
    api.SetImage(pixelsOf, part.width(), part.height(), 1, stride);
    // Screens carry no resolution; Tesseract assumes this one anyway, and
    // says so on every call otherwise.
    api.SetSourceResolution(70);
    // Tesseract asks between words whether to go on: not once the
    // program is ending.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* stopped, int) { return static_cast<const std::atomic<bool>*>(stopped)->load(); };
    monitor.cancel_this = &m_stopped;
    if (api.Recognize(&monitor) != 0) {
        api.Clear();
        return false;
    }
    const QSizeF pixels(size);
    const qsizetype first = into.size();
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    std::optional<TextObservation> line;
    const auto finish = [&] {
        if (line && !line->candidates.first().text.trimmed().isEmpty()) into.append(*line);
        line.reset();
    };
    const auto box = [&](tesseract::PageIteratorLevel level) {
        int left = 0, top = 0, right = 0, bottom = 0;
        it->BoundingBox(level, &left, &top, &right, &bottom);
        return RecognitionBox::fromPixels(QRectF(left + part.left(), top + part.top(), right - left, bottom - top),
                                          pixels);
    };
    if (it) {
        do {
            if (it->Empty(tesseract::RIL_SYMBOL)) continue;
            QString symbol = take(it->GetUTF8Text(tesseract::RIL_SYMBOL));
            if (symbol.isEmpty()) continue;
            if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || !line) {
                finish();
                const float confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
                line = TextObservation{box(tesseract::RIL_TEXTLINE), {RecognizedText{{}, confidence, {}}}};
            } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                RecognizedText& reading = line->candidates.first();
                if (!(endsCJK(reading.text) && (startsCJK(symbol) || fullWidthOf(symbol))))
                    reading.text += QLatin1Char(' ');
            }
            RecognizedText& reading = line->candidates.first();
            if (endsCJK(reading.text))
                if (const auto wide = fullWidthOf(symbol)) symbol = *wide;
            reading.glyphs.append({reading.text.size(), symbol.size(), box(tesseract::RIL_SYMBOL)});
            reading.text += symbol;
        } while (it->Next(tesseract::RIL_SYMBOL));
    }
    finish();
    it.reset();
    api.Clear();
    for (qsizetype k = first; k < into.size(); ++k) {
        QString& text = into[k].candidates.first().text;
        text = barsReadAsI(text);
        ellipsesPutBack(into[k].candidates.first(), into[k].box, grey.data(), size);
    }
    return true;
}

} // namespace Platform::Linux
