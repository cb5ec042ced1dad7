#include "Zephlet/Settings/GlossaryPage.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/GlossaryEntrySheet.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Settings/GlossaryTable.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/PageWidgets.h"
#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"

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
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->table());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 3);
    QAccessibleInterface* row = list->child(2);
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
    EXPECT_EQ(sheet->duplicateWarning()->text(), QString::fromUtf8("表里已有「\u2068Acme\u2069」，存了会替换原来那条。"));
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

// A change touches only its rows: every other row stays the very widget it
// was (a list of thousands is never rebuilt), rows crossing the 200th take
// the look of their new place, and what shows is the stored list.
TEST_F(GlossaryPageTest, AChangeTouchesOnlyItsRows) {
    prefs.setUserGlossary(numbered(260));
    QApplication::processEvents();
    const QList<GlossaryRow*> before = page->table()->rows();
    auto same = [&](qsizetype from, qsizetype to, qsizetype shift) {
        for (qsizetype i = from; i < to; ++i)
            if (page->table()->rows().at(i) != before.at(i + shift)) return false;
        return true;
    };
    auto shownEntries = [&] {
        QList<GlossaryEntry> out;
        for (GlossaryRow* r : page->table()->rows())
            out.append(r->entry());
        return out;
    };

    // Deleting the sixth entry: the row after the 200th moves into use.
    model().remove(prefs.userGlossary().at(5));
    ASSERT_EQ(page->table()->rows().size(), 259);
    EXPECT_TRUE(same(0, 5, 0));
    EXPECT_TRUE(same(5, 259, 1));
    EXPECT_TRUE(rowAt(199)->active());
    EXPECT_FALSE(rowAt(200)->active());
    EXPECT_EQ(shownEntries(), prefs.userGlossary());

    // Editing one entry redraws its own row.
    GlossaryEntry edited = prefs.userGlossary().at(7);
    GlossaryDraft draft;
    draft.id = QUuid::createUuid();
    draft.editing = edited;
    draft.source = "Renamed";
    draft.target = "新";
    draft.language = "zh-Hans";
    ASSERT_TRUE(model().save(draft));
    EXPECT_EQ(rowAt(7), before.at(8));
    EXPECT_TRUE(same(0, 5, 0));
    EXPECT_TRUE(same(5, 259, 1));
    EXPECT_EQ(rowAt(7)->entry().source, "Renamed");
    EXPECT_EQ(rowAt(7)->accessibleName(), GlossaryPageModel::accessibilityLabel(rowAt(7)->entry(), true));
    EXPECT_EQ(shownEntries(), prefs.userGlossary());

    // Another writer puts an entry first: everything moves down one place.
    QList<GlossaryEntry> list = prefs.userGlossary();
    list.prepend(entry("First", std::nullopt, std::nullopt));
    prefs.setUserGlossary(list);
    QApplication::processEvents();
    EXPECT_EQ(page->table()->rows().size(), 260);
    EXPECT_EQ(rowAt(1), before.at(0));
    EXPECT_TRUE(rowAt(199)->active());
    EXPECT_FALSE(rowAt(200)->active());
    EXPECT_EQ(shownEntries(), prefs.userGlossary());

    // And a list replaced by a shorter one of other entries shows just it.
    prefs.setUserGlossary(numbered(3));
    EXPECT_EQ(shownEntries(), prefs.userGlossary());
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
    GlossaryRow* last = scrolled->table()->row(prefs.userGlossary().last().id);
    ASSERT_TRUE(last);
    const QRect shown(QPoint(0, scroll.verticalScrollBar()->value()), scroll.viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(last->mapTo(scrolled, QPoint(0, 0)), last->size())));
}

// What happens to row widgets anywhere: each made row is shown once; the
// rows placed elsewhere are counted once each.
class RowWork : public QObject {
public:
    RowWork() { qApp->installEventFilter(this); }
    ~RowWork() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* object, QEvent* event) override {
        if (qobject_cast<GlossaryRow*>(object)) {
            if (event->type() == QEvent::Show) ++made;
            if (event->type() == QEvent::Move) moved.insert(object);
        }
        return false;
    }
    int made = 0;
    QSet<QObject*> moved;
};

// A glossary of ten thousand entries, in the settings window's scroll area.
class GlossaryTableAtTenThousand : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prefs.setUserGlossary(numbered(10000));
        scroll.setWidgetResizable(true);
        scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        page = new GlossaryPage(prefs);
        scroll.setWidget(page);
        scroll.resize(520, 800);
        scroll.show();
        QApplication::processEvents();
    }
    GlossaryTable* table() { return page->table(); }
    void scrollTo(qsizetype index) {
        scroll.verticalScrollBar()->setValue(table()->mapTo(page, table()->rowRect(index).topLeft()).y());
        QApplication::processEvents();
    }
    // The rows made are the rows on the screen, each where its entry is
    // and showing it.
    void expectRowsOnTheScreen() {
        ASSERT_EQ(table()->entries(), prefs.userGlossary());
        const qsizetype first = table()->firstRow();
        const QList<GlossaryRow*> rows = table()->rows();
        EXPECT_EQ(table()->findChildren<GlossaryRow*>().size(), rows.size());
        for (qsizetype k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows.at(k)->entry(), prefs.userGlossary().at(first + k)) << first + k;
            EXPECT_EQ(rows.at(k)->geometry(), table()->rowRect(first + k)) << first + k;
            EXPECT_EQ(rows.at(k)->active(), first + k < GlossaryPageModel::kCapacity) << first + k;
        }
        const QRect seen(table()->mapFrom(page, QPoint(0, scroll.verticalScrollBar()->value())),
                         scroll.viewport()->size());
        for (qsizetype i = 0; i < prefs.userGlossary().size(); ++i)
            if (table()->rowRect(i).intersects(seen)) {
                EXPECT_GE(i, first);
                EXPECT_LT(i, first + rows.size());
            }
    }

    Defaults defaults;
    Prefs prefs{defaults};
    QScrollArea scroll;
    GlossaryPage* page = nullptr;
};

// A change makes and moves no more rows than fit on the screen, wherever
// it is and wherever the list is scrolled.
TEST_F(GlossaryTableAtTenThousand, AChangeMakesAndMovesNoMoreThanAScreenful) {
    const int screenful = scroll.viewport()->height() / table()->rowRect(0).height() + 2;
    expectRowsOnTheScreen();
    EXPECT_LE(table()->rows().size(), screenful);
    enum class Change { remove, edit };
    const struct {
        const char* what;
        qsizetype scrolledTo;
        qsizetype changed; // -1: the last
        Change change;
    } cases[] = {
        {"a row on the screen goes", 0, 3, Change::remove},
        {"a row far below goes", 0, 5000, Change::remove},
        {"a row above the screen goes", 5000, 10, Change::remove},
        {"a row on the screen is edited", 5000, 5003, Change::edit},
        {"a row above the screen is edited", 5000, 20, Change::edit},
        {"the last row goes", 9990, -1, Change::remove},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scrollTo(c.scrolledTo);
        expectRowsOnTheScreen();
        const qsizetype at = c.changed < 0 ? prefs.userGlossary().size() - 1 : c.changed;
        const GlossaryEntry entry = prefs.userGlossary().at(at);
        RowWork work;
        if (c.change == Change::remove) {
            page->model()->remove(entry);
        } else {
            GlossaryDraft draft;
            draft.id = QUuid::createUuid();
            draft.editing = entry;
            draft.source = entry.source + " (new)";
            draft.keep = true;
            ASSERT_TRUE(page->model()->save(draft));
        }
        QApplication::processEvents();
        EXPECT_LE(work.made, screenful);
        EXPECT_LE(work.moved.size(), screenful);
        EXPECT_LE(table()->rows().size(), screenful);
        expectRowsOnTheScreen();
    }
}

// Walking down with the keyboard past the screen brings each selected row
// on it, the only one highlighted.
TEST_F(GlossaryTableAtTenThousand, TheKeyboardWalksPastTheScreen) {
    scroll.activateWindow();
    table()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), table());
    for (int i = 0; i < 40; ++i)
        key(table(), Qt::Key_Down);
    const GlossaryEntry selected = prefs.userGlossary().at(40);
    EXPECT_EQ(page->model()->selection(), selected.id);
    GlossaryRow* row = table()->row(selected.id);
    ASSERT_TRUE(row);
    const QRect shown(QPoint(0, scroll.verticalScrollBar()->value()), scroll.viewport()->size());
    EXPECT_TRUE(shown.contains(QRect(row->mapTo(page, QPoint(0, 0)), row->size())));
    for (GlossaryRow* r : table()->rows())
        EXPECT_EQ(r->highlighted(), r == row);
    expectRowsOnTheScreen();
}

// Assistive technology finds every entry, made or not, at its place as the
// list changes, and a command on one far off brings its row on the screen.
TEST_F(GlossaryTableAtTenThousand, EveryEntryIsReachedByAssistiveTechnology) {
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->childCount(), 10000);
    QAccessibleInterface* tracked = list->child(9000);
    ASSERT_TRUE(tracked);
    const GlossaryEntry trackedEntry = prefs.userGlossary().at(9000);
    EXPECT_EQ(tracked->text(QAccessible::Name), GlossaryPageModel::accessibilityLabel(trackedEntry, false));
    EXPECT_TRUE(tracked->state().offscreen);
    QAccessibleInterface* doomed = list->child(10);
    const QAccessible::Id doomedId = QAccessible::uniqueId(doomed);
    page->model()->remove(prefs.userGlossary().at(10));
    EXPECT_EQ(list->childCount(), 9999);
    EXPECT_EQ(list->indexOfChild(tracked), 8999);
    EXPECT_EQ(list->child(8999), tracked);
    EXPECT_FALSE(QAccessible::accessibleInterface(doomedId)) << "a gone entry's item goes";

    QAccessibleActionInterface* actions = tracked->actionInterface();
    ASSERT_TRUE(actions);
    actions->doAction(actions->actionNames().first()); // edit
    QApplication::processEvents();
    ASSERT_TRUE(page->sheet());
    EXPECT_EQ(page->sheet()->sourceField()->text(), trackedEntry.source);
    EXPECT_TRUE(table()->row(trackedEntry.id)) << "the entry is scrolled into view";
    EXPECT_FALSE(tracked->state().offscreen);
    expectRowsOnTheScreen();
    delete page->sheet();
}

// A stored list with entries this version cannot read (a hand-edited file,
// another version's): the page says how many it cannot show, and deleting
// another entry from the page writes every one of them back as it was.
class GlossaryPageStored : public SimTest {};

TEST_F(GlossaryPageStored, EntriesThatCannotBeShownAreCountedAndKept) {
    InterfaceLanguage english{QStringLiteral("en")};
    Defaults defaults;
    QJsonArray stored;
    for (const GlossaryEntry& e : numbered(12))
        stored.append(e.toJson());
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QJsonValue damaged[] = {
        QJsonObject{{"id", id}, {"source", "dated"}, {"added", "2024-05-01"}},
        QJsonObject{{"id", "42"}, {"source", "Acme"}, {"added", 1}},
        QJsonObject{{"id", id}, {"source", QJsonArray{"Ac", "me"}}, {"added", 1}},
        QJsonValue("Acme"),
    };
    for (int i = 0; i < 4; ++i)
        stored.insert(1 + i * 3, damaged[i]);
    defaults.set("userGlossary", stored);
    Prefs prefs{defaults};
    GlossaryPage page(prefs);
    ASSERT_EQ(page.table()->rows().size(), 12);
    EXPECT_TRUE(page.unreadableLine()->isVisibleTo(&page));
    EXPECT_EQ(page.unreadableLine()->text(), GlossaryText::unreadable(4));
    EXPECT_TRUE(page.unreadableLine()->text().contains("4"));
    EXPECT_FALSE(page.notice()->isVisibleTo(&page)) << "the full notice stays for a full list";

    page.model()->remove(prefs.userGlossary().at(5));
    const QJsonArray after = defaults.array("userGlossary").value_or(QJsonArray());
    EXPECT_EQ(after.size(), 15);
    for (const QJsonValue& d : damaged)
        EXPECT_TRUE(after.contains(d)) << QJsonDocument(QJsonArray{d}).toJson().toStdString();
    EXPECT_EQ(Prefs(defaults).unreadableGlossaryEntries(), 4);

    Defaults clean;
    Prefs none{clean};
    GlossaryPage plain(none);
    EXPECT_FALSE(plain.unreadableLine()->isVisibleTo(&plain));
}

// A change that cannot be written (here: the settings folder is a file)
// says so on the page at once, whether made by deleting or from the sheet,
// and keeps saying so until a change is written.
TEST_F(GlossaryPageStored, AChangeThatCannotBeSavedSaysSoOnThePage) {
    InterfaceLanguage english{QStringLiteral("en")};
    TempDir dir;
    QFile blocker(dir.path() + "/folder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Defaults defaults(dir.path() + "/folder/settings.json");
    Prefs prefs{defaults};
    prefs.setUserGlossary(numbered(3));
    time().runPending();
    LogRecorder log;
    GlossaryPage page(prefs);
    EXPECT_FALSE(page.saveFailedWarning()->isVisibleTo(&page));

    page.model()->remove(prefs.userGlossary().first());
    EXPECT_EQ(prefs.userGlossary().size(), 2);
    defaults.waitForWrites();
    time().runPending();
    EXPECT_TRUE(page.saveFailedWarning()->isVisibleTo(&page));
    EXPECT_EQ(page.saveFailedWarning()->text(), GlossaryText::saveFailed());
    EXPECT_EQ(log.count("glossary_save_failed"), 1);

    page.model()->add();
    GlossaryEntrySheet* sheet = page.sheet();
    ASSERT_TRUE(sheet);
    sheet->sourceField()->setText("Fresh");
    Q_EMIT sheet->sourceField()->textEdited("Fresh");
    sheet->keepSwitch()->setChecked(true);
    sheet->confirmButton()->click();
    EXPECT_EQ(prefs.userGlossary().size(), 3);
    defaults.waitForWrites();
    time().runPending();
    EXPECT_TRUE(page.saveFailedWarning()->isVisibleTo(&page));
    EXPECT_EQ(log.count("glossary_save_failed"), 2);
    delete page.sheet();
}

// A stored term holding a direction override or a NUL is drawn, named and
// matched without it, and the page says which entries were changed; text
// typed or pasted into the sheet loses such characters as it arrives, and
// the sheet says how many.
TEST_F(GlossaryPageStored, HiddenCharactersAreRemovedAndShown) {
    InterfaceLanguage english{QStringLiteral("en")};
    Defaults defaults;
    GlossaryEntry spoof = entry(u"pelican\u202Edrowssap"_qs, std::nullopt, std::nullopt);
    GlossaryEntry nul = entry(QString::fromUtf16(u"Ac\0me", 5), u"阿克\u202Bme"_qs, "zh-Hans");
    const GlossaryEntry plain = entry("Kite", "风筝", "zh-Hans");
    defaults.set("userGlossary", QJsonArray{spoof.toJson(), nul.toJson(), plain.toJson()});
    Prefs prefs{defaults};
    GlossaryPage page(prefs);
    ASSERT_EQ(page.table()->rows().size(), 3);
    EXPECT_EQ(page.table()->rows().at(0)->entry().source, "pelicandrowssap");
    EXPECT_EQ(page.table()->rows().at(1)->entry().source, "Acme");
    EXPECT_EQ(*page.table()->rows().at(1)->entry().target, "阿克me");
    for (GlossaryRow* row : page.table()->rows())
        EXPECT_EQ(Text::cleanForDocument(row->accessibleName()), row->accessibleName());
    EXPECT_TRUE(page.cleanedLine()->isVisibleTo(&page));
    EXPECT_EQ(page.cleanedLine()->text(), GlossaryText::cleaned({"pelicandrowssap", "Acme"}));
    EXPECT_FALSE(page.cleanedLine()->text().contains("Kite"));
    // The cleaned term matches where the stored one never could.
    EXPECT_EQ(UserGlossary::active(prefs).hits("Acme ships today", "zh-Hans").pairs.size(), 1);

    page.model()->add();
    GlossaryEntrySheet* sheet = page.sheet();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->cleanedNote()->isVisibleTo(sheet));
    const QString pasted = QString::fromUtf16(u"Lu\u202Emen\0", 7);
    sheet->sourceField()->setText(pasted);
    sheet->sourceField()->setCursorPosition(4);
    Q_EMIT sheet->sourceField()->textEdited(pasted);
    EXPECT_EQ(sheet->sourceField()->text(), "Lumen");
    EXPECT_EQ(sheet->sourceField()->cursorPosition(), 3);
    EXPECT_EQ(sheet->workingCopy().source, "Lumen");
    EXPECT_TRUE(sheet->cleanedNote()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->cleanedNote()->text(), GlossaryText::cleanedWhileTyping(2));
    sheet->keepSwitch()->setChecked(true);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    sheet->confirmButton()->click();
    EXPECT_EQ(prefs.userGlossary().last().source, "Lumen");
    delete page.sheet();
}

TEST(GlossaryPageEmpty, AnEmptyGlossaryShowsTheEmptyText) {
    Defaults defaults;
    Prefs prefs{defaults};
    GlossaryPage page(prefs);
    EXPECT_TRUE(page.emptyText()->isVisibleTo(&page));
    EXPECT_FALSE(page.table()->isVisibleTo(&page));
}

} // namespace
