#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "Platform/Sim/SimAccessibilitySupport.h"
#include "Support/InterfaceLanguage.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Feedback/FeedbackFormView.h"
#include "Zephlet/Feedback/FeedbackWindow.h"
#include "Zephlet/Settings/LocalPackRow.h"
#include "Zephlet/Settings/Onboarding.h"
#include "Zephlet/Settings/SettingsForm.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Settings/StatusMenu.h"

namespace {

Task<bool> accepted(QByteArray) { co_return true; }

// Every shipped language in the windows of fixed width: the settings pages
// (520, the language pack row with its install command), the first-run
// pages (620), the feedback form (480) and the tray menu. A widget
// given less room than its text needs cuts it off (a label) or squeezes it
// (a button); the walk compares each shown widget's own size hint with the
// room its layout gave it.
class L10nFitTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        savedCompleted = Prefs::shared().onboardingCompleted();
        support = std::make_unique<Platform::Sim::SimAccessibilitySupport>(sim().desktop());
    }
    void TearDown() override {
        Onboarding::shared().tearDown();
        support.reset();
        Prefs::shared().setOnboardingCompleted(savedCompleted);
        SimTest::TearDown();
    }

    std::unique_ptr<Platform::Sim::SimAccessibilitySupport> support;
    QStringList faults;

    // Walks `root`'s shown widgets; each one that does not fit is a fault
    // named after `where`.
    void walk(QWidget* root, const QString& where) {
        root->ensurePolished();
        if (QLayout* layout = root->layout()) layout->activate();
        QApplication::processEvents();
        for (QWidget* w : root->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(root) || insideScrolledContent(w, root)) continue;
            const QString name = where + QStringLiteral(" ") + describe(w);
            // Within the window's width, not pushed past its edge.
            const QRect box(w->mapTo(root, QPoint(0, 0)), w->size());
            if (box.left() < 0 || box.right() >= root->width() + 1)
                faults << QStringLiteral("%1 sits at %2..%3 outside %4").arg(name).arg(box.left()).arg(box.right()).arg(root->width());
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                if (label->wordWrap()) {
                    const int needed = label->heightForWidth(label->width());
                    if (label->height() + 1 < needed)
                        faults << QStringLiteral("%1 wraps to %2 px in %3").arg(name).arg(needed).arg(label->height());
                } else if (label->width() + 1 < label->sizeHint().width()) {
                    faults << QStringLiteral("%1 needs %2 px, has %3").arg(name).arg(label->sizeHint().width()).arg(label->width());
                }
                continue;
            }
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && !button->text().isEmpty()) {
                if (button->width() + 1 < button->sizeHint().width())
                    faults << QStringLiteral("%1 needs %2 px, has %3").arg(name).arg(button->sizeHint().width()).arg(button->width());
                continue;
            }
            // A stack asks for its widest page; only the page shown must fit,
            // and it is walked itself.
            if (qobject_cast<QStackedWidget*>(w)) continue;
            const QSize least = w->minimumSizeHint();
            if (least.isValid() && w->width() + 1 < least.width())
                faults << QStringLiteral("%1 needs at least %2 px, has %3").arg(name).arg(least.width()).arg(w->width());
        }
    }

    // Scrolled content (a text editor's lines, a table's rows) may be
    // wider than its view; the view itself is what must fit.
    static bool insideScrolledContent(QWidget* w, QWidget* root) {
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractScrollArea*>(p)) return true;
        return false;
    }

    static QString describe(QWidget* w) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        QString out = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty()) out += QStringLiteral("#") + w->objectName();
        if (!text.isEmpty()) out += QStringLiteral(" \"") + text.left(60) + QStringLiteral("\"");
        return out;
    }

    // A window laid out at its fixed width and the height it asks for.
    static void layOut(QWidget* window, int width) {
        window->setFixedWidth(width);
        const int height = window->hasHeightForWidth() ? window->heightForWidth(width) : window->sizeHint().height();
        window->resize(width, std::max(height, window->minimumSizeHint().height()));
        if (QLayout* layout = window->layout()) layout->activate();
    }

    void settingsPages(const QString& code) {
        static Defaults defaults; // outlives the window, whose deletion is deferred
        // The language pack missing, with no package service: the pack row
        // shows its install command and copy button, its longest form.
        const QString native = Prefs::shared().nativeLanguage(), foreign = Prefs::shared().foreignLanguage();
        const Platform::PackAvailability missing{Platform::PackStatus::supported, QStringLiteral("apertium-eng-spa")};
        sim().translation().setStatus(native, foreign, missing);
        sim().translation().setStatus(foreign, native, missing);
        sim().packageInstaller().setAvailable(false);
        SettingsWindowController controller(defaults, &SettingsWindowController::makePage, [](QWidget* w) { w->show(); });
        controller.show(SettingsTab::translate);
        time().runPending();
        LocalPackRow* pack = nullptr; // no meta-object of its own
        for (QWidget* w : controller.window()->findChildren<QWidget*>())
            if (auto* row = dynamic_cast<LocalPackRow*>(w)) pack = row;
        ASSERT_TRUE(pack);
        EXPECT_EQ(pack->shown(), "command") << code.toStdString();
        // One note, saying what will happen: the command, not the system
        // asking first.
        QStringList notes;
        for (QLabel* label : pack->findChildren<QLabel*>())
            if (label->isVisibleTo(pack)) notes << label->text();
        EXPECT_TRUE(notes.contains(tr_("Settings", "settings.localPack.note.manual",
                                       "下载后没网也能翻。这里没有能自动安装的软件包服务：复制下面的命令，在终端里运行。")))
            << code.toStdString();
        EXPECT_FALSE(notes.contains(
            tr_("Settings", "settings.localPack.note", "下载后没网也能翻。系统会先问你，再在后台下载。")))
            << code.toStdString();
        EXPECT_TRUE(notes.contains(pack->command())) << code.toStdString();
        DialogWindow* window = controller.window();
        walk(window->findChild<QWidget*>(QStringLiteral("settingsToolBar")), code + QStringLiteral(" settings tool bar"));
        for (SettingsTab tab : SettingsTabs::all()) {
            // Shown as the user sees it: a tab's page is laid out once shown.
            controller.show(tab);
            QApplication::processEvents();
            auto* scroll = window->findChild<QScrollArea*>(SettingsTabs::rawValue(tab));
            ASSERT_TRUE(scroll && scroll->widget());
            QWidget* page = scroll->widget();
            page->resize(SettingsForm::kWidth, std::max(page->height(), page->sizeHint().height()));
            walk(page, code + QStringLiteral(" settings ") + SettingsTabs::rawValue(tab));
        }
        window->close();
    }

    void firstRunPages(const QString& code) {
        const struct {
            const char* name;
            Onboarding::Step step;
            bool bus, enabled;
        } pages[] = {{"try", Onboarding::Step::tryTranslate, true, false},
                     {"accessibility", Onboarding::Step::accessibility, true, false},
                     {"no bus", Onboarding::Step::accessibility, false, false},
                     {"ready", Onboarding::Step::ready, true, true}};
        for (const auto& p : pages) {
            support->setBus(p.bus);
            support->setEnabled(p.enabled);
            Onboarding::shared().show(p.step);
            DialogWindow* window = Onboarding::shared().window();
            ASSERT_NE(window, nullptr);
            window->show();
            layOut(window, 620);
            walk(window, code + QStringLiteral(" first run ") + QLatin1String(p.name));
            Onboarding::shared().tearDown();
        }
    }

    void feedbackForm(const QString& code) {
        FeedbackWindow feedback(
            [] { return std::optional<FeedbackFormModel::Send>(&accepted); }, [] { return QString(); },
            [](QWidget* w) { w->show(); }, [](const QString&) { return false; });
        feedback.show();
        FeedbackFormView* form = feedback.form();
        ASSERT_NE(form, nullptr);
        QWidget* window = form->window();
        layOut(window, FeedbackFormView::kWidth);
        walk(window, code + QStringLiteral(" feedback"));
        window->close();
    }

    // The tray menu as it opens: nothing drawn within a few pixels of its
    // left or right border (a cut or crowded shortcut, a long title).
    void trayMenu(const QString& code) {
        StatusMenu menu(StatusMenu::Actions{});
        menu.refresh();
        QMenu* m = menu.menu();
        m->ensurePolished();
        m->resize(m->sizeHint());
        const QImage image = m->grab().toImage();
        constexpr int kClear = 3;
        for (QAction* action : m->actions()) {
            if (action->isSeparator()) continue;
            const QRect row = m->actionGeometry(action);
            const QColor ground = image.pixelColor(row.center().x(), row.top() + 1);
            auto ink = [&](int x) {
                for (int y = row.top(); y <= row.bottom(); ++y) {
                    // Not the menu's top or bottom frame line.
                    if (std::abs(image.pixelColor(row.center().x(), y).lightness() - ground.lightness()) > 60) continue;
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.lightness() - ground.lightness()) > 60) return true;
                }
                return false;
            };
            // Inside the menu's own frame line, which the row runs under.
            auto framed = [&](int x) {
                return std::abs(image.pixelColor(x, row.center().y()).lightness() - ground.lightness()) > 60;
            };
            int left = row.left(), right = row.right();
            while (left < row.center().x() && framed(left)) ++left;
            while (right > row.center().x() && framed(right)) --right;
            for (int i = 0; i < kClear; ++i) {
                if (ink(left + i) || ink(right - i)) {
                    faults << QStringLiteral("%1 tray menu \"%2\" reaches the border").arg(code, action->text());
                    break;
                }
            }
        }
    }

private:
    bool savedCompleted = false;
};

// The writing system of a language whose script is not Latin or Cyrillic.
std::optional<QFontDatabase::WritingSystem> writingSystem(const QString& code) {
    static const QMap<QString, QFontDatabase::WritingSystem> scripts = {
        {QStringLiteral("zh-Hans"), QFontDatabase::SimplifiedChinese},
        {QStringLiteral("zh-Hant"), QFontDatabase::TraditionalChinese},
        {QStringLiteral("ja"), QFontDatabase::Japanese},
        {QStringLiteral("ko"), QFontDatabase::Korean},
        {QStringLiteral("ar"), QFontDatabase::Arabic},
        {QStringLiteral("th"), QFontDatabase::Thai},
        {QStringLiteral("hi"), QFontDatabase::Devanagari},
    };
    const auto it = scripts.find(code);
    if (it == scripts.end()) return std::nullopt;
    return *it;
}

TEST_F(L10nFitTest, EveryLanguageFitsTheFixedWidthWindows) {
    const QStringList codes = UILanguage::available();
    ASSERT_EQ(codes.size(), 20);
    QStringList unmeasured;
    for (const QString& code : codes) {
        // Text of a script no installed font covers is drawn as boxes of no
        // telling width (the setup installs fonts for every one).
        const auto script = writingSystem(code);
        if (script && QFontDatabase::families(*script).isEmpty()) {
            unmeasured << code;
            continue;
        }
        InterfaceLanguage language(code);
        settingsPages(code);
        firstRunPages(code);
        feedbackForm(code);
        trayMenu(code);
    }
    if (!unmeasured.isEmpty()) std::printf("no font here for: %s\n", qPrintable(unmeasured.join(QLatin1Char(' '))));
    EXPECT_TRUE(faults.isEmpty()) << faults.size() << " faults:\n" << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
