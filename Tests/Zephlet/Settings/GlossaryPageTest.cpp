#include "Zephlet/Settings/GlossaryPage.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/GlossaryEntrySheet.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Settings/GlossaryTable.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

GlossaryEntry entry(const QString& source, std::optional<QString> target, std::optional<QString> language) {
    return {QUuid::createUuid(), source, std::move(target), std::move(language), QDateTime::currentDateTimeUtc()};
}

QList<GlossaryEntry> numbered(int count) {
    QList<GlossaryEntry> list;
    for (int i = 0; i < count; ++i)
        list.append(entry(QStringLiteral("term%1").arg(i), QStringLiteral("t%1").arg(i), QStringLiteral("en")));
    return list;
}

void key(QWidget* to, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(to, &press);
    QApplication::processEvents();
}

class GlossaryPageTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prefs.setForeignLanguage("en");
        prefs.setUserGlossary(
            {entry("Lumen", "流明", "zh-Hans"), entry("Acme", std::nullopt, std::nullopt), entry("Kite", "风筝", "zh-Hans")});
        page = new GlossaryPage(prefs, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(page);
        window.setContentArea(page);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        delete page->sheet();
        SimTest::TearDown();
    }
    GlossaryPageModel& model() { return *page->model(); }
    GlossaryRow* rowAt(int i) { return page->table()->rows().at(i); }

    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};
    Defaults defaults;
    Prefs prefs{defaults};
    DialogWindow window;
    GlossaryPage* page = nullptr;
    LogRecorder log;
};

TEST_F(GlossaryPageTest, TabbingInSelectsAndReturnOpensTheSelectedEntry) {
    EXPECT_EQ(page->countLine()->text(), GlossaryText::used(3, 200));
    EXPECT_FALSE(page->emptyText()->isVisibleTo(page));
    page->addButton()->setFocus();
    key(page->addButton(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), page->table());
    EXPECT_EQ(model().selection(), prefs.userGlossary().first().id);
    EXPECT_TRUE(rowAt(0)->highlighted());

    key(page->table(), Qt::Key_Up);
    EXPECT_EQ(model().selection(), prefs.userGlossary().at(0).id);
    key(page->table(), Qt::Key_Down);
    EXPECT_EQ(model().selection(), prefs.userGlossary().at(1).id);
    EXPECT_TRUE(rowAt(1)->highlighted());
    EXPECT_EQ(rowAt(1)->accessibleName(), "原词 Acme，不翻");

    key(page->table(), Qt::Key_Return);
    GlossaryEntrySheet* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sourceField()->text(), "Acme");
    EXPECT_TRUE(sheet->keepSwitch()->isChecked());
    EXPECT_FALSE(sheet->targetField()->isEnabled());
    EXPECT_EQ(sheet->confirmButton()->text(), "保存");
    EXPECT_FALSE(sheet->duplicateWarning()->isVisibleTo(sheet)) << "an edit is not its own duplicate";

    // Escape from the field closes the sheet and changes nothing.
    const QList<GlossaryEntry> before = prefs.userGlossary();
    key(sheet->sourceField(), Qt::Key_Escape);
    EXPECT_FALSE(model().draft());
    EXPECT_FALSE(page->sheet());
    EXPECT_EQ(prefs.userGlossary(), before);

    // The highlight goes with the focus; the selection stays.
    page->addButton()->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(rowAt(1)->highlighted());
    EXPECT_EQ(model().selection(), before.at(1).id);
}

TEST_F(GlossaryPageTest, DeleteAsksThenDeletes) {
    page->table()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    key(page->table(), Qt::Key_Down);
    const GlossaryEntry doomed = prefs.userGlossary().at(1);
    key(page->table(), Qt::Key_Delete);
    QMessageBox* box = page->confirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), QString::fromUtf8("删除「\u2068Acme\u2069」？")) << "the term isolated from its direction";
    EXPECT_EQ(prefs.userGlossary().size(), 3) << "nothing goes before the answer";
    QAbstractButton* remove = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == "删除") remove = b;
    ASSERT_TRUE(remove);
    remove->click();
    QApplication::processEvents();
    ASSERT_EQ(prefs.userGlossary().size(), 2);
    EXPECT_FALSE(prefs.userGlossary().contains(doomed));
    EXPECT_EQ(model().selection(), prefs.userGlossary().at(1).id) << "the neighbour takes the place";
    EXPECT_FALSE(model().confirmingDelete());
    EXPECT_EQ(log.last("glossary_deleted").value("count"), "2");
}

// A screen reader reaches a row's commands without its menu: the row is a
// selectable item with named edit and delete actions, selected with the
// model's selection whether or not the table has the focus.
TEST_F(GlossaryPageTest, RowsOfferTheirCommandsToAssistiveTechnology) {
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rowAt(2));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(row->text(QAccessible::Name), rowAt(2)->accessibleName());
    EXPECT_TRUE(row->state().selectable);
    EXPECT_FALSE(row->state().selected);
    QAccessibleActionInterface* actions = row->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), (QStringList{"编辑", "删除"}));

    actions->doAction("删除");
    QApplication::processEvents();
    EXPECT_EQ(model().selection(), prefs.userGlossary().at(2).id);
    EXPECT_TRUE(row->state().selected) << "selected while the focus is elsewhere";
    ASSERT_TRUE(page->confirmation());
    EXPECT_EQ(page->confirmation()->text(), QString::fromUtf8("删除「\u2068Kite\u2069」？"));
    page->confirmation()->reject();
    QApplication::processEvents();
    EXPECT_EQ(prefs.userGlossary().size(), 3);

    actions->doAction("编辑");
    QApplication::processEvents();
    ASSERT_TRUE(page->sheet());
    EXPECT_EQ(page->sheet()->sourceField()->text(), "Kite");
}

TEST_F(GlossaryPageTest, TheConfirmButtonFollowsTheRules) {
    model().add();
    GlossaryEntrySheet* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->confirmButton()->text(), "添加");
    EXPECT_TRUE(sheet->languageLine()->text().contains(QStringLiteral("翻成")));
    const struct {
        QString source;
        QString target;
        bool keep;
        bool enabled;
    } cases[] = {
        {"   ", "x", false, false},
        {"Brand", "", false, false},
        {"Brand", "", true, true},
        {QString(61, QChar('b')), "x", false, false},
        {QString(60, QChar('b')), "x", false, true},
        {"Brand", QString(61, QChar('t')), false, false},
        {"Brand", QString(61, QChar('t')), true, true}, // a kept term ignores the target
    };
    for (const auto& c : cases) {
        sheet->keepSwitch()->setChecked(c.keep);
        sheet->sourceField()->setText(c.source);
        Q_EMIT sheet->sourceField()->textEdited(c.source);
        sheet->targetField()->setText(c.target);
        Q_EMIT sheet->targetField()->textEdited(c.target);
        EXPECT_EQ(sheet->confirmButton()->isEnabled(), c.enabled) << c.source.toStdString() << " / " << c.keep;
    }
    // Keep greys the target but keeps its text, and hides the language line.
    sheet->keepSwitch()->setChecked(true);
    EXPECT_FALSE(sheet->targetField()->isEnabled());
    EXPECT_EQ(sheet->targetField()->text(), QString(61, QChar('t')));
    EXPECT_FALSE(sheet->languageLine()->isVisibleTo(sheet));
    sheet->keepSwitch()->setChecked(false);
    EXPECT_TRUE(sheet->languageLine()->isVisibleTo(sheet));

    // Return on a disabled button stores nothing.
    key(sheet->sourceField(), Qt::Key_Return);
    EXPECT_EQ(prefs.userGlossary().size(), 3);
    EXPECT_TRUE(page->sheet());
}

TEST_F(GlossaryPageTest, ADuplicateIsNamedAndReplacedFromTheField) {
    model().add();
    GlossaryEntrySheet* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    sheet->sourceField()->setText("acme");
    Q_EMIT sheet->sourceField()->textEdited("acme");
    sheet->targetField()->setText("艾克米");
    Q_EMIT sheet->targetField()->textEdited("艾克米");
    EXPECT_TRUE(sheet->duplicateWarning()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->duplicateWarning()->text(), "表里已有「Acme」，存了会替换原来那条。");
    EXPECT_EQ(sheet->confirmButton()->text(), "替换");
    key(sheet->targetField(), Qt::Key_Return);
    EXPECT_FALSE(model().draft());
    ASSERT_EQ(prefs.userGlossary().size(), 3);
    EXPECT_EQ(prefs.userGlossary().at(1).source, "acme");
    EXPECT_EQ(prefs.userGlossary().at(1).target, "艾克米");
    EXPECT_EQ(log.last("glossary_saved").value("replaced"), "1");
}

TEST_F(GlossaryPageTest, AFullListShowsTheNoticeAndDimsWhatIsNotUsed) {
    prefs.setUserGlossary(numbered(230));
    QApplication::processEvents();
    EXPECT_EQ(page->countLine()->text(), GlossaryText::activeOfTotal(200, 230));
    ASSERT_EQ(page->table()->rows().size(), 230) << "nothing stored is hidden";
    EXPECT_TRUE(rowAt(199)->active());
    EXPECT_FALSE(rowAt(200)->active());
    EXPECT_FALSE(page->notice()->isVisibleTo(page));
    page->addButton()->click();
    EXPECT_FALSE(page->sheet());
    EXPECT_TRUE(page->notice()->isVisibleTo(page));
}

TEST_F(GlossaryPageTest, AListFilledWhileTheSheetIsOpenKeepsTheEntry) {
    prefs.setUserGlossary(numbered(199));
    model().add();
    GlossaryEntrySheet* sheet = page->sheet();
    ASSERT_TRUE(sheet);
    sheet->sourceField()->setText("Fresh");
    Q_EMIT sheet->sourceField()->textEdited("Fresh");
    sheet->targetField()->setText("新");
    Q_EMIT sheet->targetField()->textEdited("新");
    prefs.setUserGlossary(numbered(200)); // another writer
    sheet->confirmButton()->click();
    EXPECT_EQ(page->sheet(), sheet) << "the sheet stays with what was typed";
    EXPECT_EQ(sheet->sourceField()->text(), "Fresh");
    EXPECT_TRUE(sheet->findChild<QWidget*>("glossaryFullNotice")->isVisibleTo(sheet));
    EXPECT_TRUE(page->notice()->isVisibleTo(page));
}

TEST_F(GlossaryPageTest, TheSelectionIsScrolledIntoView) {
    // The settings window shows its pages in a scroll area.
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* scrolled = new GlossaryPage(prefs);
    scroll.setWidget(scrolled);
    scroll.resize(520, 300);
    scroll.show();
    prefs.setUserGlossary(numbered(40));
    QApplication::processEvents();
    EXPECT_EQ(scroll.verticalScrollBar()->value(), 0);
    scrolled->model()->setSelection(prefs.userGlossary().last().id);
    QApplication::processEvents();
    GlossaryRow* last = scrolled->table()->rows().last();
    const QRect shown(QPoint(0, scroll.verticalScrollBar()->value()), scroll.viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(last->mapTo(scrolled, QPoint(0, 0)), last->size())));
}

TEST(GlossaryPageEmpty, AnEmptyGlossaryShowsTheEmptyText) {
    Defaults defaults;
    Prefs prefs{defaults};
    GlossaryPage page(prefs);
    EXPECT_TRUE(page.emptyText()->isVisibleTo(&page));
    EXPECT_FALSE(page.table()->isVisibleTo(&page));
}

} // namespace
