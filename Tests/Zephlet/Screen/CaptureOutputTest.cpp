#include "Zephlet/Screen/CaptureOutput.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtEndian>

#include <cstdio>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "Foundation/SerialQueue.h"
#include "Platform/Pasteboard.h"
#include "Platform/Sim/SimServices.h"
#include "Support/ChildScenario.h"
#include "Support/FullDisk.h"
#include "Support/LogRecorder.h"
#include "Support/PngClaim.h"
#include "Support/SimTest.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"

namespace {

using CaptureOutput::SaveResult;

QImage filled(int w, int h, QColor c) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

// A stand-in translation view in a chosen phase.
class PhaseView final : public CaptureTranslationViewing {
public:
    explicit PhaseView(CaptureTranslationPhase phase, std::optional<QImage> translated = {})
        : m_phase(std::move(phase)), m_translated(std::move(translated)) {}
    CapturePage page() const override { return CapturePage::image; }
    void setPage(CapturePage) override {}
    CaptureTranslationPhase phase() const override { return m_phase; }
    QSizeF preferredTextPageSize() const override { return {}; }
    std::optional<QImage> translatedImage() const override { return m_translated; }

private:
    CaptureTranslationPhase m_phase;
    std::optional<QImage> m_translated;
};

// A PNG claiming any size: a real one's header with the size patched and
// its checksum made good again, so only the size is a lie.
QByteArray pngClaiming(quint32 w, quint32 h) {
    return pngClaimingSize(*CaptureOutput::pngData(filled(2, 2, Qt::red), 1), w, h);
}

class CaptureOutputTest : public SimTest {
protected:
    // Finishes work on the encoding thread and lets its results land.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            CaptureOutput::encodingQueue().drain(10);
            time().runPending();
        }
    }
    LogRecorder log;
};

TEST_F(CaptureOutputTest, PngCarriesTheCaptureResolution) {
    for (const auto& [scale, dpi] : {std::pair{2.0, 144}, {1.0, 72}, {0.0, 72}, {-1.0, 72}}) {
        SCOPED_TRACE(scale);
        const std::optional<QByteArray> png = CaptureOutput::pngData(filled(20, 10, Qt::green), scale);
        ASSERT_TRUE(png);
        const QImage back = QImage::fromData(*png, "PNG");
        EXPECT_EQ(back.size(), QSize(20, 10));
        EXPECT_EQ(std::lround(back.dotsPerMeterX() * 0.0254), dpi);
        EXPECT_EQ(std::lround(back.dotsPerMeterY() * 0.0254), dpi);
    }
    EXPECT_FALSE(CaptureOutput::pngData(QImage(), 1));
}

TEST_F(CaptureOutputTest, CopyPutsOnePngItemAndAFailureLeavesTheClipboard) {
    Platform::MemoryPasteboard board;
    board.setString(QStringLiteral("the user's text"));
    EXPECT_FALSE(CaptureOutput::copy(QImage(), 2, board));
    EXPECT_EQ(board.string(), QStringLiteral("the user's text"));
    ASSERT_TRUE(CaptureOutput::copy(filled(40, 20, Qt::blue), 2, board));
    ASSERT_EQ(board.items().size(), 1);
    // One item: the PNG, and the TIFF beside it where the toolkit writes
    // TIFF (the image formats plugins), at the same size and resolution.
    const bool tiffWriter = QImageWriter::supportedImageFormats().contains("tiff");
    const QStringList types =
        tiffWriter ? QStringList{Platform::kPngType, CaptureOutput::kTiffType} : QStringList{Platform::kPngType};
    EXPECT_EQ(board.contents().keys(), types);
    if (tiffWriter) {
        const QImage tiff = QImage::fromData(board.contents().value(CaptureOutput::kTiffType), "TIFF");
        EXPECT_EQ(tiff.size(), QSize(40, 20));
        EXPECT_EQ(tiff.pixelColor(3, 3), QColor(Qt::blue));
        EXPECT_EQ(std::lround(tiff.dotsPerMeterX() * 0.0254), 144);
    }
    // What comes back from a copy of ours is the same capture at its scale.
    const CaptureOutput::ClipboardCapture back = CaptureOutput::clipboardCapture(board);
    ASSERT_TRUE(back.capture);
    EXPECT_EQ(back.capture->scale, 2);
    EXPECT_EQ(back.capture->image.size(), QSize(40, 20));
    EXPECT_FALSE(back.capture->screenRect);
}

TEST_F(CaptureOutputTest, FileNameIsFixedWhateverTheLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt)); // 12-hour, other digits
    const QDateTime date(QDate(2027, 1, 3), QTime(9, 5, 7), Qt::LocalTime);
    const QString name = CaptureOutput::fileName(date);
    QLocale::setDefault(saved);
    EXPECT_TRUE(name.endsWith(QStringLiteral(" 2027-01-03 09.05.07.png"))) << name.toStdString();
    EXPECT_TRUE(name.startsWith(QStringLiteral("Zephlet "))) << name.toStdString();
    EXPECT_FALSE(name.contains(QLatin1Char('/')));
    EXPECT_FALSE(name.contains(QLatin1Char(':')));
}

TEST_F(CaptureOutputTest, OutputImageFollowsTheTranslationPhase) {
    const CaptureImage capture{filled(10, 10, Qt::white), 2, QRectF(0, 0, 5, 5)};
    // No annotations: the very same capture, nothing drawn.
    const std::optional<CaptureImage> same = CaptureOutput::annotated(capture, {});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->image.cacheKey(), capture.image.cacheKey());
    // Annotations are drawn into a copy; the capture is left as it was.
    const Annotation box{Annotation::Rectangle{QRectF(1, 1, 3, 3)}};
    const std::optional<CaptureImage> marked = CaptureOutput::annotated(capture, {box});
    ASSERT_TRUE(marked);
    EXPECT_NE(marked->image, capture.image);
    EXPECT_EQ(capture.image.pixelColor(2, 2), QColor(Qt::white));
    // A capture with no pixels cannot be drawn on: logged, none.
    const CaptureImage empty{QImage(), 2, QRectF(0, 0, 5, 5)};
    EXPECT_FALSE(CaptureOutput::annotated(empty, {box}));
    EXPECT_EQ(log.last("screen_annotate_render_failed").value("count"), "1");

    const QImage translated = filled(10, 10, Qt::red);
    EXPECT_EQ(CaptureOutput::image(capture, nullptr)->cacheKey(), capture.image.cacheKey());
    struct Case {
        CaptureTranslationPhase phase;
        std::optional<QImage> rendered;
        std::optional<qint64> expected; // cache key, none: nothing put out
    };
    const Case cases[] = {
        {{CaptureTranslationPhase::recognizing, {}}, translated, std::nullopt},
        {{CaptureTranslationPhase::translating, {}}, translated, std::nullopt},
        {{CaptureTranslationPhase::done, {}}, translated, translated.cacheKey()},
        {{CaptureTranslationPhase::done, {}}, std::nullopt, capture.image.cacheKey()},
        {{CaptureTranslationPhase::noText, {}}, translated, capture.image.cacheKey()},
        {CaptureTranslationPhase::failure("x"), translated, capture.image.cacheKey()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase.kind));
        PhaseView view(c.phase, c.rendered);
        const std::optional<QImage> out = CaptureOutput::image(capture, &view);
        ASSERT_EQ(out.has_value(), c.expected.has_value());
        if (out) {
            EXPECT_EQ(out->cacheKey(), *c.expected);
        }
    }
}

TEST_F(CaptureOutputTest, ClipboardImagesAreCheckedBeforeTheyAreRead) {
    Platform::MemoryPasteboard board;
    struct Case {
        const char* name;
        Platform::PasteboardContents contents;
        CaptureOutput::ClipboardRefusal refusal;
    };
    const Case cases[] = {
        {"text only", {{Platform::kPlainTextType, "hello"}}, CaptureOutput::ClipboardRefusal::undecodable},
        {"garbage", {{Platform::kPngType, QByteArray("\x89PNG\r\n\x1a\nnot really", 18)}},
         CaptureOutput::ClipboardRefusal::undecodable},
        // 20 M pixels would be read scaled; this header has no pixels.
        {"over the pixel limit, cut short", {{Platform::kPngType, pngClaiming(5000, 4000)}},
         CaptureOutput::ClipboardRefusal::undecodable},
        {"over the decode limit", {{Platform::kPngType, pngClaiming(10000, 8000)}},
         CaptureOutput::ClipboardRefusal::tooLarge},
        {"huge claim", {{Platform::kPngType, pngClaiming(1u << 30, 1u << 30)}},
         CaptureOutput::ClipboardRefusal::tooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board.setContents(c.contents);
        const CaptureOutput::ClipboardCapture got = CaptureOutput::clipboardCapture(board);
        EXPECT_FALSE(got.capture);
        // A claim past what the decoder accepts at all is refused as
        // undecodable before any pixel is allocated.
        const bool either = c.refusal == CaptureOutput::ClipboardRefusal::tooLarge &&
                            got.refusal == CaptureOutput::ClipboardRefusal::undecodable && QByteArray(c.name) == "huge claim";
        if (!either) {
            EXPECT_EQ(got.refusal, c.refusal);
        }
    }
    // Of several types the widest wins; a plain image is at scale 1.
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    filled(30, 30, Qt::yellow).save(&buffer, "BMP");
    board.setContents({{Platform::kPngType, *CaptureOutput::pngData(filled(10, 10, Qt::red), 1)},
                       {QStringLiteral("image/bmp"), bmp}});
    const CaptureOutput::ClipboardCapture got = CaptureOutput::clipboardCapture(board);
    ASSERT_TRUE(got.capture);
    EXPECT_EQ(got.capture->image.width(), 30);
    EXPECT_EQ(got.capture->scale, 1);
}

// A screenshot of two 4K screens (over 16 M pixels) is read, scaled down
// to the limit, rather than refused; its points stay where its stored
// resolution allows.
TEST_F(CaptureOutputTest, LargeClipboardImagesAreReadScaled) {
    QImage wide(6000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::white);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "JPEG");
    const struct {
        const char* what;
        QByteArray bytes;
        double scale;
    } cases[] = {
        {"a PNG without a resolution", *CaptureOutput::pngData(wide, 1), 1},
        {"a 2x PNG", *CaptureOutput::pngData(wide, 2), 2 * 5656.0 / 6000},
        {"a JPEG", jpeg, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CaptureOutput::ClipboardCapture got = CaptureOutput::readCapture(c.bytes);
        ASSERT_TRUE(got.capture);
        EXPECT_EQ(got.refusal, CaptureOutput::ClipboardRefusal::none);
        const QSize size = got.capture->image.size();
        EXPECT_LE(qint64(size.width()) * size.height(), CaptureOutput::kClipboardPixelLimit);
        EXPECT_NEAR(size.width(), 5656, 2);
        EXPECT_NEAR(double(size.width()) / size.height(), 2.0, 0.01);
        EXPECT_NEAR(got.capture->scale, c.scale, 0.01);
    }
}

TEST_F(CaptureOutputTest, SaveWritesThePngOrSaysCancelled) {
    const QString folder = QDir::tempPath() + QStringLiteral("/zl-save-%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    QString offered;
    auto run = [&](std::optional<QString> answer) {
        std::optional<SaveResult> result;
        auto task = [&]() -> Task<void> {
            result = co_await CaptureOutput::runSavePanel(
                filled(8, 8, Qt::cyan), 2, QDateTime(QDate(2027, 1, 3), QTime(9, 5, 7)),
                [&](const QString& where, const QString& name) {
                    offered = where + QLatin1Char('/') + name;
                    return answer;
                });
        };
        detach(task());
        settle();
        return result;
    };
    EXPECT_EQ(run(std::nullopt), SaveResult::cancelled);
    EXPECT_TRUE(offered.endsWith(QStringLiteral(" 2027-01-03 09.05.07.png")));
    const QString path = folder + QStringLiteral("/shot.png");
    EXPECT_EQ(run(path), SaveResult::saved);
    const QImage back(path);
    EXPECT_EQ(back.size(), QSize(8, 8));
    EXPECT_EQ(std::lround(back.dotsPerMeterX() * 0.0254), 144);
    // A folder in the way of the file: failed, logged, nothing written.
    EXPECT_EQ(run(path + QStringLiteral("/inside.png")), SaveResult::failed);
    EXPECT_TRUE(log.last("screen_save_error").contains("error"));
    EXPECT_EQ(QImage(path).size(), QSize(8, 8));
    QDir(folder).removeRecursively();
}

ZL_CHILD_SCENARIO(captureSaveOnAFullDisk) {
    FullDisk disk(256 * 1024);
    if (!disk.usable()) return FullDiskScenario::kUnusable;
    auto services = std::make_unique<Platform::Sim::SimServices>();
    Platform::Sim::VirtualTime& time = services->time();
    Platform::Services::install(std::move(services));
    FullDiskScenario::Checks check;
    QStringList errors;
    Log::setSink([&](const QString& name, const Log::Fields&) { errors.append(name); });
    auto save = [&](const QString& path, const QImage& image) {
        std::optional<SaveResult> result;
        auto task = [&]() -> Task<void> {
            result = co_await CaptureOutput::runSavePanel(image, 1, QDateTime::currentDateTime(),
                                                          [&](const QString&, const QString&) { return path; });
        };
        detach(task());
        for (int i = 0; i < 5; ++i) {
            CaptureOutput::encodingQueue().drain(10);
            time.runPending();
        }
        return result;
    };
    const QString path = disk.file(QStringLiteral("shot.png"));
    check(save(path, filled(16, 16, Qt::red)) == SaveResult::saved, "a save with room succeeds");
    QFile first(path);
    first.open(QIODevice::ReadOnly);
    const QByteArray good = first.readAll();
    first.close();
    check(disk.fill(), "the disk fills up");
    // Noise compresses badly, so the PNG cannot fit.
    QImage noise(300, 300, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            noise.setPixel(x, y, seed);
        }
    check(save(path, noise) == SaveResult::failed, "a save on a full disk fails");
    QFile again(path);
    again.open(QIODevice::ReadOnly);
    check(again.readAll() == good, "the old file is kept whole");
    check(errors.contains(QStringLiteral("screen_save_error")), "the failure is logged");

    disk.makeRoom();
    const QByteArray folder = QFile::encodeName(disk.path());
    check(::mount(nullptr, folder.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0, "read-only again");
    check(save(disk.file(QStringLiteral("new.png")), filled(4, 4, Qt::red)) == SaveResult::failed,
          "a save into a read-only folder fails");
    check(!QFile::exists(disk.file(QStringLiteral("new.png"))), "and leaves nothing");
    Log::setSink(nullptr);
    return check.failures;
}

// The save dialog's folder on a home without a desktop folder, as many
// desktops leave it: the pictures folder the user's folder list names,
// else home; never the working folder.
ZL_CHILD_SCENARIO(captureSaveFolder) {
    QTemporaryDir home;
    if (!home.isValid()) return 100;
    const QString root = home.path();
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/.config")));
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir::setCurrent(QDir::tempPath());
    struct Case {
        const char* what;
        QStringList made;    // folders made under home
        QByteArray userDirs; // the user's folder list, when there is one
        QString expected;    // under home
    };
    const QList<Case> cases = {
        {"no desktop, no pictures", {}, {}, QString()},
        {"the default pictures folder", {QStringLiteral("Pictures")}, {}, QStringLiteral("/Pictures")},
        {"a listed pictures folder, the listed desktop never made",
         {QStringLiteral("Bilder")},
         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         QStringLiteral("/Bilder")},
        {"a desktop folder", {QStringLiteral("Desktop"), QStringLiteral("Pictures")}, {}, QStringLiteral("/Desktop")},
    };
    int failures = 0;
    for (const Case& c : cases) {
        for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != QLatin1String(".config")) QDir(root + QLatin1Char('/') + name).removeRecursively();
        QFile::remove(root + QStringLiteral("/.config/user-dirs.dirs"));
        for (const QString& name : c.made)
            QDir(root).mkpath(name);
        if (!c.userDirs.isEmpty()) {
            QFile list(root + QStringLiteral("/.config/user-dirs.dirs"));
            if (!list.open(QIODevice::WriteOnly) || list.write(c.userDirs) != c.userDirs.size()) return 101;
        }
        const QString got = CaptureOutput::saveFolder();
        if (QDir(got).canonicalPath() != QDir(root + c.expected).canonicalPath()) {
            std::fprintf(stderr, "%s: %s\n", c.what, qPrintable(got));
            ++failures;
        }
    }
    return failures;
}

TEST(CaptureOutputFolder, TheSaveDialogStartsInAFolderThatExists) {
    QString output;
    EXPECT_EQ(ChildScenario::run("captureSaveFolder", &output), 0) << output.toStdString();
}

TEST(CaptureOutputDisk, AFailedSaveKeepsTheOldFile) {
    ZL_EXPECT_FULL_DISK_SCENARIO("captureSaveOnAFullDisk");
}

} // namespace
