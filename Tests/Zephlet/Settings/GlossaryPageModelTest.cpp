#include "Zephlet/Settings/GlossaryPageModel.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"

namespace {

GlossaryEntry stored(const QString& source, std::optional<QString> target, std::optional<QString> language) {
    GlossaryEntry e;
    e.id = QUuid::createUuid();
    e.source = source;
    e.target = std::move(target);
    e.language = std::move(language);
    e.added = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return e;
}

QList<GlossaryEntry> numbered(int count) {
    QList<GlossaryEntry> list;
    for (int i = 0; i < count; ++i)
        list.append(stored(QStringLiteral("term%1").arg(i), QStringLiteral("t%1").arg(i), QStringLiteral("en")));
    return list;
}

class GlossaryPageModelTest : public SimTest {
protected:
    GlossaryDraft draft(const QString& source, const QString& target, bool keep, const QString& language) {
        GlossaryDraft d;
        d.id = QUuid::createUuid();
        d.source = source;
        d.target = target;
        d.keep = keep;
        d.language = language;
        return d;
    }

    Defaults defaults;
    Prefs prefs{defaults};
    GlossaryPageModel model{prefs};
    LogRecorder log;
    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};
};

TEST_F(GlossaryPageModelTest, DuplicatesFollowCaseKeepsAndLanguageKeys) {
    const GlossaryEntry hans = stored("Lumen", "流明", "zh-Hans");
    const GlossaryEntry hant = stored("lumen", "流明", "zh-Hant");
    const GlossaryEntry kept = stored("Acme", std::nullopt, std::nullopt);
    const GlossaryEntry noLanguage = stored("Widget", "物件", std::nullopt);
    prefs.setUserGlossary({hans, hant, kept, noLanguage});

    const struct {
        const char* name;
        GlossaryDraft draft;
        std::optional<QUuid> expected;
    } cases[] = {
        {"zh keys as zh-Hans", draft("LUMEN", "流明", false, "zh"), hans.id},
        {"zh-TW keys as zh-Hant", draft("LUMEN", "流明", false, "zh-TW"), hant.id},
        {"kept draft matches any language", draft("lumen", "", true, "fr"), hans.id},
        {"translated draft matches a kept term", draft("ACME", "艾克米", false, "zh-Hans"), kept.id},
        {"other language: none", draft("Lumen", "lumen", false, "fr"), std::nullopt},
        {"stored without language: none", draft("widget", "物件", false, "zh-Hans"), std::nullopt},
        {"kept draft vs no language", draft("widget", "", true, "zh-Hans"), noLanguage.id},
        {"refused source: none", draft("  ", "x", false, "zh"), std::nullopt},
        {"full-width stays different", draft("ＬＵＭＥＮ", "流明", false, "zh"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = model.duplicate(c.draft);
        EXPECT_EQ(found ? std::optional<QUuid>(found->id) : std::nullopt, c.expected) << c.name;
    }

    // An entry being edited is never its own duplicate.
    model.edit(hans);
    ASSERT_TRUE(model.draft());
    EXPECT_FALSE(model.duplicate(*model.draft()));
}

TEST_F(GlossaryPageModelTest, TermsAreCleanedBeforeSaving) {
    const struct {
        QString source;
        bool saved;
    } cases[] = {
        {QString(60, QChar('a')), true},
        {QString(61, QChar('b')), false},
        {QStringLiteral("a⟦b"), false},
        {QStringLiteral("  spaced  "), true},
        {QStringLiteral("line\nbreak"), false},
    };
    for (const auto& c : cases) {
        model.add();
        EXPECT_EQ(model.save(draft(c.source, "x", false, "en")), c.saved) << c.source.toStdString();
        EXPECT_EQ(model.draft().has_value(), !c.saved) << "a refused save keeps the sheet open";
        model.setDraft(std::nullopt);
    }
    ASSERT_EQ(prefs.userGlossary().size(), 2);
    EXPECT_EQ(prefs.userGlossary().at(1).source, "spaced");
    // A kept term needs no target; a translated one does.
    EXPECT_TRUE(model.save(draft("Keep", "", true, "en")));
    EXPECT_FALSE(prefs.userGlossary().last().target);
    EXPECT_FALSE(prefs.userGlossary().last().language);
    EXPECT_FALSE(model.save(draft("Other", " ", false, "en")));
}

TEST_F(GlossaryPageModelTest, AnUnchangedEditWritesNothing) {
    const QList<GlossaryEntry> list = {stored("a", "x", "en"), stored("b", std::nullopt, std::nullopt)};
    prefs.setUserGlossary(list);
    int writes = 0;
    QObject::connect(&prefs, &Prefs::userGlossaryChanged, [&] { ++writes; });
    model.edit(list[1]);
    ASSERT_TRUE(model.draft());
    EXPECT_TRUE(model.draft()->keep);
    EXPECT_EQ(model.draft()->language, prefs.foreignLanguage());
    EXPECT_FALSE(model.save(*model.draft()));
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(prefs.userGlossary(), list);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(log.count("glossary_saved"), 0);
}

TEST_F(GlossaryPageModelTest, AnEditThatMergesTakesTheFirstPlace) {
    const GlossaryEntry b = stored("Beta", "贝塔", "zh-Hans");
    const GlossaryEntry middle = stored("m", "m", "en");
    const GlossaryEntry a = stored("Alpha", "阿尔法", "zh-Hans");
    prefs.setUserGlossary({b, middle, a});
    model.edit(a);
    GlossaryDraft d = *model.draft();
    d.source = "beta";
    EXPECT_TRUE(model.save(d));
    const QList<GlossaryEntry> list = prefs.userGlossary();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].id, a.id);
    EXPECT_EQ(list[0].source, "beta");
    EXPECT_EQ(list[0].added, a.added);
    EXPECT_EQ(list[1].id, middle.id);
    EXPECT_EQ(model.selection(), a.id);
    const Log::Fields fields = log.last("glossary_saved");
    EXPECT_EQ(fields.value("replaced"), "1");
    EXPECT_EQ(fields.value("edit"), "true");
    EXPECT_EQ(fields.value("keep"), "false");
    EXPECT_EQ(fields.value("count"), "2");
}

TEST_F(GlossaryPageModelTest, AFullListRefusesAddsUntilOneIsDeleted) {
    prefs.setUserGlossary(numbered(200));
    EXPECT_EQ(model.countText(), GlossaryText::used(200, 200));
    model.add();
    EXPECT_FALSE(model.draft());
    EXPECT_EQ(model.notice(), GlossaryPageModel::Notice::full);
    EXPECT_EQ(log.last("glossary_full"), (Log::Fields{{"count", "200"}, {"limit", "200"}}));
    EXPECT_TRUE(GlossaryText::fullNotice().contains("200"));

    model.remove(prefs.userGlossary().first());
    EXPECT_FALSE(model.notice());
    EXPECT_FALSE(model.triedAddingWhenFull());
    EXPECT_EQ(log.last("glossary_deleted").value("count"), "199");
}

TEST_F(GlossaryPageModelTest, AListFilledByAnotherWriterKeepsTheSheetOpen) {
    prefs.setUserGlossary(numbered(199));
    model.add();
    ASSERT_TRUE(model.draft());
    GlossaryDraft typed = *model.draft();
    typed.source = "Fresh";
    typed.target = "新";
    // Another writer fills the list while the sheet is open.
    prefs.setUserGlossary(numbered(200));
    EXPECT_FALSE(model.save(typed));
    ASSERT_TRUE(model.draft()) << "the sheet stays open with what was typed";
    EXPECT_EQ(model.draft()->id, typed.id);
    EXPECT_EQ(model.notice(), GlossaryPageModel::Notice::full);
    EXPECT_EQ(prefs.userGlossary().size(), 200);
    // A duplicate still replaces in a full list.
    typed.source = "TERM5";
    typed.language = "en";
    EXPECT_TRUE(model.save(typed));
    EXPECT_EQ(prefs.userGlossary().at(5).source, "TERM5");
}

TEST_F(GlossaryPageModelTest, ListsWrittenElsewhereOverTheCapacityCountTheActiveOnes) {
    prefs.setUserGlossary(numbered(230));
    EXPECT_EQ(model.countText(), GlossaryText::activeOfTotal(200, 230));
    // Nothing past the 200th is dropped by an edit.
    model.edit(prefs.userGlossary().at(220));
    GlossaryDraft d = *model.draft();
    d.target = "changed";
    EXPECT_TRUE(model.save(d));
    EXPECT_EQ(prefs.userGlossary().size(), 230);
    EXPECT_EQ(prefs.userGlossary().at(220).target, "changed");
}

TEST_F(GlossaryPageModelTest, SelectionMovesWithDeletesAndSteps) {
    const QList<GlossaryEntry> list = numbered(3);
    prefs.setUserGlossary(list);

    model.moveSelection(-1);
    EXPECT_EQ(model.selection(), list[2].id) << "up with nothing selected takes the last";
    model.moveSelection(+1);
    EXPECT_EQ(model.selection(), list[2].id) << "down from the last stays";
    model.setSelection(list[0].id);
    model.moveSelection(-1);
    EXPECT_EQ(model.selection(), list[0].id) << "up from the first stays";
    model.moveSelection(+1);
    EXPECT_EQ(model.selection(), list[1].id);

    model.setConfirmingDelete(list[1]);
    model.remove(list[1]);
    EXPECT_EQ(model.selection(), list[2].id) << "the next entry takes the deleted one's place";
    EXPECT_FALSE(model.confirmingDelete());
    model.remove(list[2]);
    EXPECT_EQ(model.selection(), list[0].id) << "deleting the last selects the new last";
    model.remove(list[2]);
    EXPECT_EQ(log.count("glossary_deleted"), 2) << "an entry no longer stored is left alone";
    model.remove(list[0]);
    EXPECT_FALSE(model.selection());

    // Focusing the table selects the first entry unless one is selected.
    prefs.setUserGlossary(list);
    model.focusTable();
    EXPECT_EQ(model.selection(), list[0].id);
    model.setSelection(list[2].id);
    model.focusTable();
    EXPECT_EQ(model.selection(), list[2].id);
}

TEST_F(GlossaryPageModelTest, EveryStoreChangeAnnouncesAChange) {
    int changes = 0;
    QObject::connect(&model, &GlossaryPageModel::changed, [&] { ++changes; });
    prefs.setBackTranslation(!prefs.backTranslation());
    prefs.setUserGlossary(numbered(1));
    EXPECT_EQ(changes, 2);
}

TEST_F(GlossaryPageModelTest, RowLabelsNameTermTargetAndLanguage) {
    EXPECT_EQ(GlossaryPageModel::accessibilityLabel(stored("Acme", std::nullopt, std::nullopt), true), "原词 Acme，不翻");
    EXPECT_EQ(GlossaryPageModel::accessibilityLabel(stored("Acme", "艾克米", std::nullopt), false), "原词 Acme，译成 艾克米，");
    // A term holding a placeholder of its own stays as typed, isolated so
    // that a right-to-left interface keeps the quote marks around it.
    EXPECT_EQ(GlossaryText::duplicate("%@x"), QString::fromUtf8("表里已有「\u2068%@x\u2069」，存了会替换原来那条。"));
}

} // namespace
