/*
 * Tests the text page of a capture together with the model behind it. The model holds the phase,
 * rows, notice, draft flag and copy marks, and the page shows them and follows later changes.
 * Clicks on the page go back through the model to the pasteboard. SimTest supplies the pasteboard
 * and a clock that moves only by advance(), so the expiry of a copy mark can be checked at exact
 * moments.
 */
#include "Zephlet/CaptureView/CaptureTextPage.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/CaptureView/CaptureTextPageModel.h"
#include "Zephlet/CaptureView/ScreenResultText.h"

namespace {

using Row = CaptureTextPageModel::Row;
using Phase = CaptureTranslationPhase;

class CaptureTextPageTest : public SimTest {
protected:
    std::optional<QString> clipboard() { return sim().pasteboard().general().string(); }
};

TEST_F(CaptureTextPageTest, StatusLineByPhase) {
    struct Case {
        Phase phase;
        bool preparing;
        bool allNative;
        // No value means the page has nothing to say and hides its status line.
        std::optional<QString> status;
    };
    // The third case leaves preparing set while translating, to show that the flag changes the
    // text only during recognition. A failure shows the general message and not the engine's own
    // words.
    const QList<Case> cases = {
        {{Phase::recognizing, {}}, true, false, tr_("ScreenTranslate", "screen.status.preparingOCR", "正在准备文字识别（首次使用或系统更新后需要，约半分钟）…")},
        {{Phase::recognizing, {}}, false, false, tr_("ScreenTranslate", "screen.status.recognizing", "正在认字…")},
        {{Phase::translating, {}}, true, false, tr_("ScreenTranslate", "screen.status.translating", "正在翻译…")},
        {{Phase::done, {}}, false, true, tr_("ScreenTranslate", "screen.status.allNative", "图里的字已经是你的母语")},
        {{Phase::done, {}}, false, false, std::nullopt},
        {{Phase::noText, {}}, false, false, tr_("ScreenTranslate", "screen.status.noText", "没认出文字")},
        {Phase::failure(QStringLiteral("engine said no")), false, false,
         tr_("ScreenTranslate", "screen.status.failed", "翻译出错（可能要先下载这个语言的语言包）")},
    };
    for (const Case& c : cases) {
        CaptureTextPageModel model;
        model.setPhase(c.phase);
        model.setPreparingOCR(c.preparing);
        model.setAllNative(c.allNative);
        EXPECT_EQ(model.status(), c.status) << int(c.phase.kind);
        // The page is built after the model is filled, so it has to read the current state when
        // constructed and not wait for a change.
        CaptureTextPage page(&model);
        // The page is never shown, so isVisible() would be false for every child. isHidden() tells
        // whether the line itself was hidden.
        EXPECT_EQ(!page.statusLine()->isHidden(), c.status.has_value());
    }
}

// Each copy keeps its mark its full 1.2 s, whatever copy came before it;
// a copy-all and a row's copy mark apart.
TEST_F(CaptureTextPageTest, CopyMarksLastTheirFullTime) {
    CaptureTextPageModel model;
    model.copy(QStringLiteral("A text"), QStringLiteral("a"));
    EXPECT_EQ(model.copiedRow(), QStringLiteral("a"));
    EXPECT_EQ(clipboard(), QStringLiteral("A text"));
    time().advance(0.8);
    // A's mark would end at 1.2 s. B is copied at 0.8 s and lasts until 2.0 s, so the checks at
    // 1.3 s and 2.1 s fall on either side of B's end. A's expiry must not clear a mark that now
    // belongs to B.
    model.copy(QStringLiteral("B text"), QStringLiteral("b"));
    EXPECT_EQ(model.copiedRow(), QStringLiteral("b"));
    time().advance(0.5); // A's time is over: B's mark stays
    EXPECT_EQ(model.copiedRow(), QStringLiteral("b"));
    time().advance(0.8);
    EXPECT_EQ(model.copiedRow(), std::nullopt);

    // The same row copied again keeps its second mark its full time too.
    model.copy(QStringLiteral("A text"), QStringLiteral("a"));
    time().advance(1.0);
    // Comparing row ids is not enough here, as both copies mark row a. The first copy's time ends
    // at 1.2 s, the second's at 2.2 s, and the checks come at 1.5 s and 2.3 s.
    model.copy(QStringLiteral("A text"), QStringLiteral("a"));
    time().advance(0.5);
    EXPECT_EQ(model.copiedRow(), QStringLiteral("a"));
    time().advance(0.8);
    EXPECT_EQ(model.copiedRow(), std::nullopt);

    // Copy-all twice, and a row in between: each mark on its own clock.
    model.copy(QStringLiteral("all"), std::nullopt);
    time().advance(1.0);
    // A copy without a row id is a copy-all. This one and the row's copy both start at 1.0 s, so
    // both marks outlive the first copy-all's end at 1.2 s and are gone by 2.3 s.
    model.copy(QStringLiteral("all again"), std::nullopt);
    model.copy(QStringLiteral("row"), QStringLiteral("c"));
    time().advance(0.5);
    EXPECT_TRUE(model.copiedAll());
    EXPECT_EQ(model.copiedRow(), QStringLiteral("c"));
    time().advance(0.8);
    EXPECT_FALSE(model.copiedAll());
    EXPECT_EQ(model.copiedRow(), std::nullopt);
}

// A desktop without a clipboard: what is written is lost.
class NoClipboard final : public Platform::MemoryPasteboard {
public:
    // The call returns nothing, so a lost write gives no sign of its own.
    void setItems(const Platform::PasteboardItems&) override {}
};

TEST_F(CaptureTextPageTest, WithoutAClipboardNothingIsMarked) {
    CaptureTextPageModel model;
    NoClipboard none;
    // The lambda holds a reference, so the model may use this pasteboard only while none is alive.
    model.pasteboard = [&none]() -> Platform::Pasteboard& { return none; };
    model.copy(QStringLiteral("lost"), QStringLiteral("a"));
    model.copy(QStringLiteral("lost"), std::nullopt);
    EXPECT_EQ(model.copiedRow(), std::nullopt);
    EXPECT_FALSE(model.copiedAll());
}

TEST_F(CaptureTextPageTest, RowsButtonsAndCopyAll) {
    CaptureTextPageModel model;
    CaptureTextPage page(&model);
    // No rows: neither copy-all button.
    EXPECT_TRUE(page.copyAllTranslations()->isHidden());
    EXPECT_TRUE(page.copyAllOriginals()->isHidden());

    // The page already exists, so the rows reach it as a model change. The three rows cover a
    // translation, no translation, and an empty translation, which is not the same as none.
    model.setRows({{QStringLiteral("a"), QStringLiteral("Good morning"), QStringLiteral("Buenos días")},
                   {QStringLiteral("b"), QStringLiteral("OK"), std::nullopt},
                   {QStringLiteral("c"), QStringLiteral("Blank"), QString()}});
    ASSERT_EQ(page.rows().size(), 3);
    EXPECT_FALSE(page.copyAllTranslations()->isHidden());
    EXPECT_FALSE(page.copyAllOriginals()->isHidden());
    // A translated row shows its translation over a small original and
    // offers both copies; an untranslated one shows the original large.
    const auto originalSize = [](CaptureTextRow* row) {
        return row->findChild<QLabel*>(QStringLiteral("capture.text.original"))->font().pointSizeF();
    };
    EXPECT_EQ(originalSize(page.rows()[0]), 12);
    EXPECT_EQ(originalSize(page.rows()[1]), 15);
    EXPECT_EQ(originalSize(page.rows()[2]), 12) << "an empty translation counts as one";
    // The single action belongs to the row without a translation, which has only its original to
    // copy.
    EXPECT_EQ(page.rows()[0]->menuActions().size(), 2);
    EXPECT_EQ(page.rows()[1]->menuActions().size(), 1);
    EXPECT_EQ(page.rows()[2]->menuActions().size(), 2);

    // The row's button: the translation, else the original; marked.
    page.rows()[1]->findChild<QToolButton*>(QStringLiteral("capture.text.copyRow"))->click();
    EXPECT_EQ(clipboard(), QStringLiteral("OK"));
    EXPECT_EQ(model.copiedRow(), QStringLiteral("b"));
    EXPECT_TRUE(page.rows()[1]->copied());
    EXPECT_FALSE(page.rows()[0]->copied());
    page.rows()[0]->menuActions()[1]->trigger(); // "copy original"
    EXPECT_EQ(clipboard(), QStringLiteral("Good morning"));
    EXPECT_TRUE(page.rows()[0]->copied());
    // Only one row is marked at a time: copying from row a takes the mark away from row b.
    EXPECT_FALSE(page.rows()[1]->copied());

    // Copy-all: translations (the empty one too) apart by an empty line.
    page.copyAllTranslations()->click();
    // Row b has no translation and is left out, while row c's empty one still counts. Joining
    // Buenos días and an empty string with a blank line leaves the two trailing line breaks.
    EXPECT_EQ(clipboard(), QStringLiteral("Buenos días\n\n"));
    EXPECT_EQ(page.message()->text(), tr_("ScreenTranslate", "screen.copied", "已复制"));
    page.copyAllOriginals()->click();
    EXPECT_EQ(clipboard(), QStringLiteral("Good morning\n\nOK\n\nBlank"));
    // Two seconds outlast the 1.2 s mark, and with no notice or draft set there is nothing else
    // for the message to show.
    time().advance(2);
    EXPECT_TRUE(page.message()->isHidden());
}

TEST_F(CaptureTextPageTest, BottomBarMessageAndRightToLeftRows) {
    CaptureTextPageModel model;
    CaptureTextPage page(&model);
    model.setNotice(QStringLiteral("limit reached"));
    EXPECT_EQ(page.message()->text(), QStringLiteral("limit reached"));
    // The notice is still set, so this shows that the draft message outranks it. A copy-all's mark
    // outranks both.
    model.setDraft(true);
    EXPECT_EQ(page.message()->text(), tr_("Online", "screen.onlinePending", "联网翻译中…"));
    model.setRows({{QStringLiteral("a"), QStringLiteral("Hello"), QStringLiteral("مرحبا")}});
    model.copy(QStringLiteral("x"), std::nullopt);
    EXPECT_EQ(page.message()->text(), tr_("ScreenTranslate", "screen.copied", "已复制")) << "a copy-all's mark comes first";

    // The language changes after the row was made, so the page has to bring existing rows up to
    // date. The rows are fetched again afterwards because the page may have replaced them.
    model.setTargetLanguage(QStringLiteral("ar"));
    ASSERT_EQ(page.rows().size(), 1);
    const auto* text = page.rows()[0]->findChild<ScreenResultText*>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->layoutDirection(), Qt::RightToLeft);
    // The draft flag was set before there were any rows, so a new row has to take it from the
    // model.
    EXPECT_TRUE(text->draft());
}

} // namespace
