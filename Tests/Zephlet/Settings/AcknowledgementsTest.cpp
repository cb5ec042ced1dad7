#include "Zephlet/Settings/Acknowledgements.h"

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QString kSeparator = QStringLiteral("\n\n") + QString(16, QChar(0x2015)) + QStringLiteral("\n\n");

TEST(AcknowledgementsTest, OnlyLowerCaseTxtInCodePointOrderAndValidUtf8) {
    TempDir dir;
    write(dir.file("b.txt"), "b");
    write(dir.file("A.txt"), "A");
    write(dir.file("a.txt"), "a");
    write(dir.file("NOTICE"), "notice");
    write(dir.file("x.TXT"), "upper");
    write(dir.file("broken.txt"), "\xff\xfe\x80 not UTF-8");
    write(dir.file("\xc3\xa9.txt"), "é"); // after every ASCII name
    EXPECT_EQ(Acknowledgements::load(dir.path()), "A" + kSeparator + "a" + kSeparator + "b" + kSeparator + "é");
}

TEST(AcknowledgementsTest, NothingToShow) {
    TempDir dir;
    EXPECT_EQ(Acknowledgements::load(std::nullopt), "");
    EXPECT_EQ(Acknowledgements::load(dir.file("missing")), "");
    EXPECT_EQ(Acknowledgements::load(dir.path()), "");
    write(dir.file("one.txt"), "only");
    EXPECT_EQ(Acknowledgements::load(dir.path()), "only");
}

TEST(AcknowledgementsTest, TheShippedLicencesAreReadable) {
    const QString text = Acknowledgements::load(Acknowledgements::folder());
    for (const char* name : {"Qt 6", "ICU", "CLD2", "Tesseract", "Apertium", "PocketSphinx", "libsamplerate",
                             "PulseAudio", "QCoro"})
        EXPECT_TRUE(text.contains(QLatin1String(name))) << name;
}

class AcknowledgementsWindowTest : public SimTest {
protected:
    void TearDown() override {
        Acknowledgements::resetForTesting();
        SimTest::TearDown();
    }
};

TEST_F(AcknowledgementsWindowTest, OneWindowLoggedOnce) {
    LogRecorder log;
    Acknowledgements::show();
    QWidget* window = Acknowledgements::window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(620, 520));
    auto* text = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->font().pixelSize(), 11);
    window->close();
    Acknowledgements::show();
    EXPECT_EQ(Acknowledgements::window(), window);
    EXPECT_EQ(log.count("acknowledgements_shown"), 1);
}

} // namespace
