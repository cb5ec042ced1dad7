#include "Zephlet/App/DebugSwitches.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "Support/PngClaim.h"

namespace {

// Every switch that shows a window on its own keeps the launch free of the
// first-run window and the single-instance rule; the values of switches
// do not.
TEST(DebugSwitchesTest, PreviewsAreDebugLaunches) {
    const struct {
        QStringList arguments;
        bool debug;
    } cases[] = {
        {{"--tone-menu"}, true},
        {{"--status-menu"}, true},
        {{"--usage-panel"}, true},
        {{"--usage-panel", "--usage-reply", "usage.json"}, true},
        {{"--online-choice"}, true},
        {{"--paste-box", "--print-result"}, true},
        {{"--paste-boxes"}, false},
        {{"--usage-reply", "usage.json"}, false},
        {{"--tone-menus"}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugSwitches::isDebugLaunch(c.arguments), c.debug) << c.arguments.join(' ').toStdString();
    EXPECT_TRUE(DebugSwitches::armsPasteBox({"--print-result", "--paste-box"}));
    EXPECT_FALSE(DebugSwitches::armsPasteBox({"--show"}));
}

// "--clipboard-image --image FILE": a file that cannot be read as an image
// is an error naming it, never a reason to read the user's clipboard; one
// that reads goes to the private clipboard as it is, under its own type.
TEST(DebugSwitchesTest, ClipboardImageFileIsReadOrNamedAsAnError) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    const auto encoded = [](const QImage& image, const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    };
    QImage page(64, 32, QImage::Format_RGB32);
    page.fill(Qt::white);
    const QByteArray png = encoded(page, "PNG");
    // A PNG whose header claims 9000 x 9000 pixels.
    const QByteArray huge = pngClaimingSize(png, 9000, 9000);

    const struct {
        const char* what;
        QString path;
        QString type; // empty: an error
    } cases[] = {
        {"missing", folder.filePath(QStringLiteral("gone.png")), {}},
        {"a folder", folder.path(), {}},
        {"zero bytes", write(QStringLiteral("empty.png"), {}), {}},
        {"truncated", write(QStringLiteral("cut.png"), png.left(40)), {}},
        {"not an image", write(QStringLiteral("words.webp"), "RIFF\x10\0\0\0WEBPVP8 not really"), {}},
        {"over the allocation limit", write(QStringLiteral("huge.png"), huge), {}},
        {"a PNG", write(QStringLiteral("page.png"), png), QStringLiteral("image/png")},
        {"a JPEG named .png", write(QStringLiteral("photo.png"), encoded(page, "JPEG")), QStringLiteral("image/jpeg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DebugSwitches::ClipboardImageFile got = DebugSwitches::readClipboardImageFile(c.path);
        EXPECT_EQ(got.type, c.type);
        if (c.type.isEmpty()) {
            EXPECT_TRUE(got.error.startsWith(c.path + QStringLiteral(": "))) << got.error.toStdString();
            EXPECT_TRUE(got.bytes.isEmpty());
        } else {
            EXPECT_TRUE(got.error.isEmpty()) << got.error.toStdString();
            QFile file(c.path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(got.bytes, file.readAll());
        }
    }
}

} // namespace
