#include "Zephlet/Feedback/Feedback.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

#include "Platform/Pasteboard.h"
#include "Platform/Platform.h"
#include "Support/ChildScenario.h"
#include "Support/InterfaceLanguage.h"
#include "Support/SimTest.h"
#include "Support/UrlCatcher.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Feedback/MailDraft.h"
#include "Zephlet/Feedback/MailHandler.h"

namespace {

// A name inside a sentence, isolated from its direction.
QString named(const char* before, const char* name, const char* after) {
    return QString::fromUtf8(before) + QChar(0x2068) + QString::fromUtf8(name) + QChar(0x2069) + QString::fromUtf8(after);
}

QStringList buttonTexts(const QMessageBox& box) {
    QStringList out;
    for (QAbstractButton* b : box.buttons())
        out.append(b->text());
    return out;
}

class FeedbackMailTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        BundleInfo::setOverride(BundleInfo::kSupportEmail, QStringLiteral("help@zephlet.app"));
        BundleInfo::setOverride(BundleInfo::kMailComposeURL, QStringLiteral("https://mail.example.com/compose?to="));
        BundleInfo::setOverride(BundleInfo::kMailComposeName, QStringLiteral("WebMail"));
    }
    void TearDown() override {
        Feedback::setHooksForTesting({});
        BundleInfo::clearOverrides();
        SimTest::TearDown();
    }
    // Answers the alerts with the given button indexes in turn; records
    // what each alert offered.
    void answer(QList<int> choices, std::optional<QString> mailApp = QStringLiteral("Fake Mail"), bool opens = true) {
        Feedback::setHooksForTesting({
            [this, choices](QMessageBox& box) mutable {
                asked.append(buttonTexts(box));
                return choices.isEmpty() ? -1 : choices.takeFirst();
            },
            opens ? std::function<bool(const QUrl&)>() : [](const QUrl&) { return false; },
            [mailApp] { return mailApp; },
            [](const QString&) { return true; },
        });
    }
    QString clipboard() { return Platform::pasteboards().general().string().value_or(QString()); }

    QList<QStringList> asked;
    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};
};

TEST_F(FeedbackMailTest, AnEmptyMessageOpensADraftOfTheHeaderLines) {
    UrlCatcher mail(QStringLiteral("mailto"));
    answer({0});
    const Feedback::Result result = Feedback::show(QString());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], (QStringList{named("用“", "Fake Mail", "”发送"), named("用“", "WebMail", "”发送"), "复制地址", "取消"}));
    ASSERT_TRUE(result.choice);
    EXPECT_EQ(result.choice->kind, Feedback::Choice::Kind::mailApp);
    EXPECT_TRUE(result.draftOpened);
    ASSERT_EQ(mail.opened.size(), 1);
    const QString url = mail.opened[0].toString(QUrl::FullyEncoded);
    EXPECT_TRUE(url.startsWith("mailto:help@zephlet.app?subject=Zephlet%20feedback&body=Version%3A%20"));
    const QString body = QUrl::fromPercentEncoding(url.section("body=", 1).toUtf8());
    EXPECT_EQ(body.count("\r\n"), 4) << "three header lines, then two empty lines";
    EXPECT_TRUE(body.endsWith("\r\n\r\n"));
}

TEST_F(FeedbackMailTest, WithoutAMailApplicationThreeChoicesRemain) {
    UrlCatcher web(QStringLiteral("https"));
    answer({0}, std::nullopt);
    const Feedback::Result result = Feedback::show(QStringLiteral("hi"));
    EXPECT_EQ(asked[0], (QStringList{named("用“", "WebMail", "”发送"), "复制地址", "取消"}));
    ASSERT_EQ(web.opened.size(), 1);
    EXPECT_TRUE(web.opened[0].toString().startsWith("https://mail.example.com/compose?to=help%40zephlet.app&su="));
    EXPECT_TRUE(result.draftOpened);
}

TEST_F(FeedbackMailTest, AShortenedDraftLeavesTheWholeMessageOnTheClipboard) {
    UrlCatcher mail(QStringLiteral("mailto"));
    const QString message = QString(3000, QChar(0x4E2D)) + QStringLiteral("\nend");
    answer({0});
    Feedback::show(message);
    ASSERT_EQ(mail.opened.size(), 1);
    EXPECT_LE(mail.opened[0].toString(QUrl::FullyEncoded).size(), MailDraft::kMaxURL);
    EXPECT_EQ(clipboard(), message);
}

TEST_F(FeedbackMailTest, CopyingTheAddressOpensNothing) {
    UrlCatcher mail(QStringLiteral("mailto"));
    answer({2});
    const Feedback::Result result = Feedback::show(QStringLiteral("hi"));
    EXPECT_EQ(result.choice->kind, Feedback::Choice::Kind::copyAddress);
    EXPECT_FALSE(result.draftOpened);
    EXPECT_EQ(clipboard(), "help@zephlet.app");
    EXPECT_TRUE(mail.opened.isEmpty());

    answer({});
    EXPECT_FALSE(Feedback::show(QStringLiteral("hi")).choice) << "an alert closed without a button";
}

TEST_F(FeedbackMailTest, ADraftThatCannotOpenIsReported) {
    answer({0, 0}, QStringLiteral("Fake Mail"), false);
    const Feedback::Result result = Feedback::show(QStringLiteral("hi"));
    EXPECT_EQ(result.choice->kind, Feedback::Choice::Kind::mailApp);
    EXPECT_FALSE(result.draftOpened) << "the form that asked stays open";
    ASSERT_EQ(asked.size(), 2) << "the user is told";
    EXPECT_EQ(clipboard(), "hi");
}

// The desktop's own opener with no program for web pages (and none for
// mail): Qt's opener would start xdg-open and answer true; the draft is
// not taken as opened, the text goes to the clipboard and the alert says
// so. Run in a child with empty XDG folders, as GIO reads them once.
ZL_CHILD_SCENARIO(feedbackWithNoProgramToOpenTheDraft) {
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
    QApplication app(argc, argv);
    InterfaceLanguage english(QStringLiteral("en"));
    BundleInfo::setOverride(BundleInfo::kSupportEmail, QStringLiteral("help@zephlet.app"));
    BundleInfo::setOverride(BundleInfo::kMailComposeURL, QStringLiteral("https://mail.example.com/compose?to="));
    QStringList texts;
    QList<int> answers{0, 0};
    Feedback::Hooks hooks;
    hooks.ask = [&](QMessageBox& box) {
        texts.append(box.text());
        return answers.isEmpty() ? -1 : answers.takeFirst();
    };
    Feedback::setHooksForTesting(hooks);
    const QString message = QStringLiteral("the bar hides my text");
    const Feedback::Result result = Feedback::show(message);
    const QString copied = Platform::pasteboards().general().string().value_or(QString());
    Feedback::setHooksForTesting({});
    int failures = 0;
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    check(result.choice && result.choice->kind == Feedback::Choice::Kind::webMail, "web mail is the first choice");
    check(!result.draftOpened, "the draft is not taken as opened");
    check(copied == message, "the text is on the clipboard");
    check(texts.size() == 2 && texts.last() == L10n::text(QStringLiteral("Settings"),
                                                            QStringLiteral("feedback.mail.openFailedCopied"), {}),
          "the alert says the text is on the clipboard");
    return failures;
}


TEST_F(FeedbackMailTest, NamesShowAsPlainText) {
    std::unique_ptr<QMessageBox> box(Feedback::alert(Feedback::choices(QStringLiteral("A&B <b>Mail</b>"))));
    EXPECT_EQ(buttonTexts(*box).first(), named("用“", "A&&B <b>Mail</b>", "”发送"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->buttons().first());
    EXPECT_EQ(box->escapeButton(), box->buttons().last());
}

// GIO reads the desktop's folders once per process, so the lookup runs in
// a child with its own XDG folders.
ZL_CHILD_SCENARIO(mailHandlerFromXdgFolders) {
    const std::optional<QString> name = MailHandler::defaultName();
    std::printf("%s\n", name ? qPrintable(*name) : "(none)");
    const QByteArray expected = qgetenv("ZL_TEST_MAIL_NAME");
    return name.value_or(QStringLiteral("(none)")) == QString::fromUtf8(expected) ? 0 : 1;
}

class MailHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kVariables)
            saved.append(qgetenv(name));
        QDir(dir.path()).mkpath("data/applications");
        QDir(dir.path()).mkpath("config");
        QDir(dir.path()).mkpath("system");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.filePath("system")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(dir.filePath("system")));
    }
    void TearDown() override {
        for (int i = 0; i < int(std::size(kVariables)); ++i) {
            if (saved[i].isNull())
                qunsetenv(kVariables[i]);
            else
                qputenv(kVariables[i], saved[i]);
        }
    }
    void write(const QString& path, const QByteArray& text) {
        QFile file(dir.filePath(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    int run(const char* expected, QString* output) {
        qputenv("ZL_TEST_MAIL_NAME", expected);
        const int status = ChildScenario::run("mailHandlerFromXdgFolders", output);
        qunsetenv("ZL_TEST_MAIL_NAME");
        return status;
    }

    static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
    QList<QByteArray> saved;
    QTemporaryDir dir;
};

TEST_F(MailHandlerTest, TheDefaultMailApplicationByItsName) {
    write("data/applications/fakemail.desktop",
          "[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=true %u\nMimeType=x-scheme-handler/mailto;\n");
    write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=fakemail.desktop\n");
    QString output;
    EXPECT_EQ(run("Fake Mail", &output), 0) << output.toStdString();
}

TEST_F(MailHandlerTest, ControlCharactersInTheNameAreDropped) {
    write("data/applications/odd.desktop", "[Desktop Entry]\nType=Application\nName=Odd\\tMail\\n\xE2\x80\xAE!\nExec=true "
                                           "%u\nMimeType=x-scheme-handler/mailto;\n");
    write("config/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=odd.desktop\n");
    QString output;
    EXPECT_EQ(run("Odd Mail !", &output), 0) << output.toStdString();
}

TEST_F(MailHandlerTest, NoHandlerNoName) {
    QString output;
    EXPECT_EQ(run("(none)", &output), 0) << output.toStdString();
}

TEST_F(MailHandlerTest, NoProgramForTheDraftKeepsTheTextOnTheClipboard) {
    QString output;
    EXPECT_EQ(ChildScenario::run("feedbackWithNoProgramToOpenTheDraft", &output), 0) << output.toStdString();
}

} // namespace
