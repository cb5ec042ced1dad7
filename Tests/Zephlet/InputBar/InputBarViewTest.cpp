/*
 * Checks the bar's views over an input model: what BarShown picks from the model's state, how the
 * widgets size, wrap, scroll and paint it, and what typing and keys write back. makeView() builds
 * the model first and then the view on it, sizes the view and shows it. Plain members of the model
 * change silently, so a test calls presentationChanged() after setting them, and sends posted
 * events before it reads a layout. The measuring, font and painting tests compare the bar with a
 * result worked out afresh.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>

#include <functional>

#include "InputModelFixture.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/InputBar/BarField.h"
#include "Zephlet/InputBar/BarPieces.h"
#include "Zephlet/InputBar/BarPreview.h"
#include "Zephlet/InputBar/BarShown.h"
#include "Zephlet/InputBar/BarTexts.h"
#include "Zephlet/InputBar/InputBarView.h"
#include "Zephlet/InputBar/SingleBarView.h"
#include "Zephlet/InputBar/TwoLayerBar.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Tone/ToneBadge.h"
#include "Zephlet/Views/Appearance.h"

namespace {

// The bar's views over the model: what they show, what they write back.
class InputBarViewTest : public InputModelTest {
protected:
    void TearDown() override {
        // The view was built on *model, so it has to go before the base fixture is torn down.
        view.reset();
        InputModelTest::TearDown();
    }
    InputBarView& makeView() {
        make();
        view = std::make_unique<InputBarView>(*model);
        // The height depends on where the text wraps, so the width is settled first and the height
        // asked for that width.
        view->resize(view->sizeHint().width(), view->heightForWidth(view->sizeHint().width()));
        view->show();
        // Layout requests are posted, not carried out at once; without this the children could
        // still have their old geometry.
        QCoreApplication::sendPostedEvents();
        return *view;
    }
    // The line that shows the translation. Editing happens in translationField(), another widget,
    // which is visible only while the translation is being edited.
    BarField* translationView() const { return view->twoLayer()->translationView(); }
    static void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers);
        // Delivered straight to the widget and handled before the call returns, so no focus or
        // active window is needed.
        QApplication::sendEvent(target, &down);
    }
    // For changes to members such as coveringProbe or singleNote, which have no setter to announce
    // them.
    void presentationChanged() { Q_EMIT model->presentationChanged(); }

    std::unique_ptr<InputBarView> view;
};

TEST_F(InputBarViewTest, WhatTheBarShowsFollowsTheRules) {
    InputModel& m = make();
    // Taken from the model alone, without a view. It is a snapshot, so it has to be taken again
    // after each change.
    BarShown s = BarShown::from(m);
    EXPECT_FALSE(s.backLine);
    EXPECT_EQ(s.main, BarShown::Main::pair);
    EXPECT_FALSE(s.badge);

    prefs->setBackTranslation(true);
    // The back line needs both the preference and a text; either one alone leaves it hidden.
    m.setBackTranslation(QStringLiteral("你好"));
    s = BarShown::from(m);
    EXPECT_TRUE(s.backLine);
    const QString label = BarTexts::backPrefix(BarTexts::backLabel()); // "译文意思：" in Chinese
    EXPECT_EQ(s.backText, label + QStringLiteral("你好"));
    // The number of characters at the start of backText that belong to the label and not to the
    // translation's meaning.
    EXPECT_EQ(s.backLead, label.size());
    prefs->setBackTranslation(false); // switched off: hidden even with one there
    EXPECT_FALSE(BarShown::from(m).backLine);

    // The single line: the note, else the translation, else the pair.
    m.setTranslation(QStringLiteral("Hello"));
    // The translation is set as well at this point, so this shows that the note goes before it.
    m.singleNote = QStringLiteral("已换成译文");
    EXPECT_EQ(BarShown::from(m).main, BarShown::Main::note);
    m.singleNote.clear();
    EXPECT_EQ(BarShown::from(m).mainText, QStringLiteral("Hello"));

    // A status line wins over the pending-online line; the hint comes with
    // hovering too.
    m.setNotice(QStringLiteral("联网翻译太慢"));
    EXPECT_EQ(BarShown::from(m).status, QStringLiteral("联网翻译太慢"));
    EXPECT_FALSE(BarShown::from(m).pending);
    m.hovering = true;
    EXPECT_TRUE(BarShown::from(m).hint);
    useOnline();
    EXPECT_TRUE(BarShown::from(m).badge);
}

TEST_F(InputBarViewTest, BackLabelAndDirectionRules) {
    // The label is trimmed first. A full-width colon brings its own space, while an ASCII colon
    // gets one added.
    EXPECT_EQ(BarTexts::backPrefix(QStringLiteral(" 译文意思： ")), QStringLiteral("译文意思："));
    EXPECT_EQ(BarTexts::backPrefix(QStringLiteral("Meaning:")), QStringLiteral("Meaning: "));
    // The language decides, whatever region follows it, as in ar-EG.
    for (const char* rtl : {"ar", "he", "fa", "ur", "ar-EG"}) EXPECT_TRUE(BarTexts::isRightToLeft(QString::fromLatin1(rtl))) << rtl;
    // An empty or unknown code falls back to left to right.
    for (const char* ltr : {"en", "zh-Hans", "ja", "", "xx"}) EXPECT_FALSE(BarTexts::isRightToLeft(QString::fromLatin1(ltr))) << ltr;
    EXPECT_EQ(BarTexts::arrow(QLocale(QStringLiteral("ar"))), QStringLiteral("↲"));
    EXPECT_EQ(BarTexts::arrow(QLocale(QStringLiteral("zh_CN"))), QStringLiteral("↳"));
    // Line ends stay breaks, controls go.
    EXPECT_EQ(BarTexts::forDisplay(QStringLiteral("a\r\nb\u0007c\td")),
              QStringLiteral("a") + QChar(QChar::LineSeparator) + QStringLiteral("bc d"));
}

TEST_F(InputBarViewTest, TypingWritesTheSourceAndReturnCommits) {
    makeView();
    BarField* field = view->twoLayer()->sourceField();
    // Goes in through the field, as typing does, so the way from view to model is tested;
    // setSource() further down tests the other way.
    field->insertPlainText(QStringLiteral("你好"));
    EXPECT_EQ(model->source(), QStringLiteral("你好"));
    // Until the translation is there, the translation line says one is
    // coming.
    EXPECT_TRUE(BarShown::from(*model).coming);
    // The translation line is filled from the model when the presentation changes, so the signal
    // is sent to make it show the "…".
    Q_EMIT model->presentationChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(translationView()->toPlainText(), QStringLiteral("…"));
    // Enough simulated time for the typed text to be translated; no real waiting is involved.
    time().advance(0.5);
    EXPECT_EQ(translationView()->toPlainText(), QStringLiteral("Hello"));
    press(field, Qt::Key_Return);
    // What is committed is the translation, not the source that was typed.
    EXPECT_EQ(committed, QStringList{QStringLiteral("Hello")});
    // The model's own write reaches the field.
    model->setSource(QStringLiteral("谢谢"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("谢谢"));
    // Shift+Return starts a new line instead.
    press(field, Qt::Key_Return, Qt::ShiftModifier);
    // Still the one commit from before: with Shift held, Return is left to the field as a line
    // break.
    EXPECT_EQ(committed.size(), 1);
    EXPECT_TRUE(field->toPlainText().contains(QLatin1Char('\n')));
}

TEST_F(InputBarViewTest, TabEditsTheTranslationOnlyWhenThereIsOne) {
    makeView();
    BarField* field = view->twoLayer()->sourceField();
    press(field, Qt::Key_Tab);
    EXPECT_FALSE(model->editingTranslation()); // nothing to edit: Tab keeps its meaning

    field->insertPlainText(QStringLiteral("你好"));
    time().advance(0.5);
    // Asserted, because Tab would do nothing without a translation and the checks below would fail
    // for the wrong reason.
    ASSERT_EQ(model->translation(), QStringLiteral("Hello"));
    press(field, Qt::Key_Tab);
    EXPECT_TRUE(model->editingTranslation());
    BarField* editor = view->twoLayer()->translationField();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello"));
    editor->setFocus();
    // The text lands behind Hello, so the editor has to open with its cursor at the end.
    editor->insertPlainText(QStringLiteral("!"));
    EXPECT_EQ(model->translation(), QStringLiteral("Hello!"));
    EXPECT_TRUE(model->translationEdited());
    // The same key leads back out, and this time it is sent to the editor and not to the source
    // field.
    press(editor, Qt::Key_Tab);
    EXPECT_FALSE(model->editingTranslation());
    EXPECT_FALSE(editor->isVisible());
}

TEST_F(InputBarViewTest, OutsideTextIsNeverMarkup) {
    makeView();
    // A tag, an entity and an image: read as rich text, the tags would vanish and &amp; would turn
    // into a single &.
    model->setTranslation(QStringLiteral("<b>bold</b> &amp; <img src=x>"));
    EXPECT_EQ(translationView()->toPlainText(), QStringLiteral("<b>bold</b> &amp; <img src=x>"));
    // QLabel guesses the format by default and would take such text for rich text. Checking every
    // label in the view also covers those this text does not reach.
    for (QLabel* any : view->findChildren<QLabel*>()) EXPECT_EQ(any->textFormat(), Qt::PlainText);
}

TEST_F(InputBarViewTest, ACoveringProbeHidesTheTypedLetterAndItsWidth) {
    makeView();
    // Measured while the source is empty, as the width the covered bar has to come back to.
    const int empty = view->sizeHint().width();
    model->setSource(QString(30, QChar(0x4F60))); // 你 × 30
    model->coveringProbe = true;
    presentationChanged();
    // Thirty wide characters are in the model, yet the bar is as narrow as without them, so its
    // size does not give away what is hidden.
    EXPECT_EQ(view->sizeHint().width(), empty);
    BarField* field = view->twoLayer()->sourceField();
    // The text is not removed but drawn fully transparent, so it can come back as soon as the
    // probe is over.
    EXPECT_EQ(field->palette().color(QPalette::Text).alpha(), 0);
    EXPECT_EQ(field->cursorWidth(), 0); // no caret after the hidden letter
    model->coveringProbe = false;
    presentationChanged();
    // The same text now counts towards the width again, without having been typed or set a second
    // time.
    EXPECT_GT(view->sizeHint().width(), empty);
    EXPECT_GT(field->palette().color(QPalette::Text).alpha(), 0);
    EXPECT_GT(field->cursorWidth(), 0);
}

TEST_F(InputBarViewTest, TheBarHugsItsTextUpTo380PointsAndWrapsBeyond) {
    makeView();
    const QSize empty = view->sizeHint();
    EXPECT_LT(empty.width(), BarLook::kMaxWidth + 2 * BarLook::kInsetX);
    // Turns 200 letters into 40 words of four, so the text has places to wrap.
    model->setTranslation(QString(200, QLatin1Char('x')).replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")));
    const QSize wide = view->sizeHint();
    // The limit holds for the text alone; the inset on either side comes on top of it.
    EXPECT_EQ(wide.width(), BarLook::kMaxWidth + 2 * BarLook::kInsetX);
    // A margin of 10 asks for a real further line, more than rounding could account for.
    EXPECT_GT(view->heightForWidth(wide.width()), empty.height() + 10); // wrapped onto more lines
    // An empty translation keeps its line.
    model->setTranslation(QString());
    // A single space stands in for the empty text, which gives the line its height without showing
    // anything.
    EXPECT_EQ(translationView()->toPlainText(), QStringLiteral(" "));
}

TEST_F(InputBarViewTest, DragExcludedPartsAndTheBadgeFrameReachTheModel) {
    // Set before the view is made, so that the bar has its tone badge from the start.
    useOnline();
    makeView();
    view->resize(view->sizeHint().width(), view->heightForWidth(view->sizeHint().width()));
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(model->dragExcluded.isEmpty());
    // The model keeps these rectangles in the view's coordinates, so the field's corner is mapped
    // up to the view before comparing.
    const QRectF source(QPointF(view->twoLayer()->sourceField()->mapTo(view.get(), QPoint(0, 0))),
                        QSizeF(view->twoLayer()->sourceField()->size()));
    // Looks for this exact rectangle among the list's entries; one that merely encloses the field
    // would not do.
    EXPECT_TRUE(model->dragExcluded.contains(source));
    // The margin around the rows stays draggable.
    for (const QRectF& r : model->dragExcluded) EXPECT_FALSE(r.contains(QPointF(2, 2)));
    ToneBadge* badge = view->toneBadge();
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(model->toneBadgeFrame, QRectF(QPointF(badge->mapTo(view.get(), QPoint(0, 0))), QSizeF(badge->size())));
}

TEST_F(InputBarViewTest, TheSingleLineLookReplacesTheTwoLayerBar) {
    makeView();
    model->singleLayer = true;
    presentationChanged();
    EXPECT_TRUE(view->single()->isVisible());
    EXPECT_FALSE(view->twoLayer()->isVisible());
    // The single line has nothing to click or type into that would need keeping from a drag.
    EXPECT_TRUE(model->dragExcluded.isEmpty());
    model->setTranslation(QStringLiteral("Hello"));
    // A setter announces its own change, so no presentationChanged() is needed here, unlike for
    // singleNote below.
    EXPECT_EQ(view->single()->mainText(), QStringLiteral("Hello"));
    model->singleNote = QStringLiteral("已换成译文");
    presentationChanged();
    EXPECT_EQ(view->single()->mainText(), QStringLiteral("已换成译文"));
    model->singleNote.clear();
    model->setTranslation(QString());
    presentationChanged();
    // With neither a note nor a translation the line falls back to the language pair, known here
    // by its arrow.
    EXPECT_TRUE(view->single()->mainText().contains(QStringLiteral("→")));
}

TEST_F(InputBarViewTest, RightToLeftTranslationLaysOutRightToLeft) {
    prefs->setForeignLanguage(QStringLiteral("ar"));
    makeView();
    EXPECT_EQ(translationView()->layoutDirection(), Qt::RightToLeft);
    // Each line follows its own language, so an Arabic translation leaves the source as it was.
    EXPECT_EQ(view->twoLayer()->sourceField()->layoutDirection(), Qt::LeftToRight);
    prefs->setForeignLanguage(QStringLiteral("en"));
    // Changing the preference is enough to turn an existing view around.
    EXPECT_EQ(translationView()->layoutDirection(), Qt::LeftToRight);
}

TEST_F(InputBarViewTest, TheHintFallsBackToWhatFits) {
    HintLine hint;
    const QString plain = QStringLiteral("回车填入 · Esc 收起");
    const QString full = plain + QStringLiteral(" · 中文 → English");
    hint.resize(380, 20);
    hint.show();
    hint.setHints(full, plain);
    EXPECT_EQ(hint.text(), full);
    EXPECT_EQ(hint.font().pixelSize(), 10);
    // The full hint's width at its usual size and, on the next line, at the smaller one; the
    // widths tried below are derived from these.
    const int at10 = int(QFontMetricsF(BarLook::font(hint, 10)).horizontalAdvance(full));
    const int at85 = int(QFontMetricsF(BarLook::font(hint, 8.5)).horizontalAdvance(full));
    // The midpoint used next lies between the two sizes only if they really differ.
    ASSERT_LT(at85, at10);
    // Halfway between the two widths: too narrow for size 10, wide enough for 8.5, so the full
    // text stays and only shrinks.
    hint.resize((at10 + at85) / 2, 20);
    EXPECT_EQ(hint.text(), full);
    EXPECT_LT(QFontMetricsF(hint.font()).horizontalAdvance(full), at10); // the smaller size
    // Too narrow even for the smaller size, so the decoration is dropped and the plain hint
    // remains.
    hint.resize(at85 - 5, 20);
    EXPECT_EQ(hint.text(), plain);
    // Undecorated, the hint is simply the hint.
    hint.setHints(plain, plain);
    EXPECT_EQ(hint.text(), plain);
}

TEST_F(InputBarViewTest, AVeryLongTextKeepsTheBarWithinHalfTheScreenAndScrolls) {
    prefs->setBackTranslation(true);
    makeView();
    // Taken from the screen the test runs on, so the limit is not tied to one resolution.
    const double half = view->screen()->availableGeometry().height() / 2.0;
    QString longText;
    while (longText.size() < 10000) longText += QStringLiteral("Shall we have dinner together tonight? ");
    // Source, translation and back line are all very long at once, so they have to share the
    // height that is allowed.
    model->setSource(QString(10000, QChar(0x4F60)));
    model->setTranslation(longText);
    model->setBackTranslation(longText);
    const int width = view->sizeHint().width();
    EXPECT_EQ(width, BarLook::kMaxWidth + 2 * BarLook::kInsetX);
    EXPECT_LE(view->heightForWidth(width), half);
    // The source stops at five lines, the translation at what is left; both
    // scroll beyond.
    BarField* source = view->twoLayer()->sourceField();
    // The text is Chinese, and the font that fills in for it may have taller lines than the
    // field's own; the factor of 1.5 leaves room for that.
    EXPECT_LE(source->heightForWidth(BarLook::kMaxWidth), 5 * QFontMetricsF(source->font()).lineSpacing() * 1.5);
    // The bar is resized and its events sent first, because the scroll bars and heights read below
    // follow from the layout.
    view->resize(width, view->heightForWidth(width));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(source->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(translationView()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // However long the source is, at least three lines are left to the translation.
    EXPECT_GE(translationView()->height(), 3 * QFontMetricsF(translationView()->font()).lineSpacing());
    // A short translation again: no scroll bar, one line.
    model->setTranslation(QStringLiteral("Hello"));
    view->resize(view->sizeHint().width(), view->heightForWidth(view->sizeHint().width()));
    QCoreApplication::sendPostedEvents();
    // The scroll bar has to go again; a field that only ever switched it on would fail here.
    EXPECT_EQ(translationView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(InputBarViewTest, APartialRepaintDrawsWhatAWholeOneDraws) {
    // Only what changed is repainted; the rounded edge and its outline must
    // come out as in a repaint of the whole bar.
    makeView();
    QWidget* bar = view->twoLayer();
    const QRect all = bar->rect();
    // Draws one region into an otherwise transparent image of full size, with each pixel at its
    // own place in the bar. The empty flags keep render() from drawing child widgets and the
    // window background, so texts and carets do not disturb the comparison.
    const auto draw = [&](const QRegion& part) {
        QImage image(all.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The bar's own painting, at its place in the bar.
        bar->render(&image, part.boundingRect().topLeft(), part, QWidget::RenderFlags());
        return image;
    };
    // The reference is painted directly, without going through a widget's paint event or any
    // clipping.
    QImage whole(all.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        // Kept in its own block so that the painter has ended before the image is compared.
        QPainter painter(&whole);
        BarLook::paintBackground(painter, QRectF(all), bar->palette());
    }
    // A whole repaint has to match the reference first, or the comparisons of single parts below
    // would say nothing.
    ASSERT_EQ(draw(QRegion(all)), whole);
    const QRect field(view->twoLayer()->sourceField()->mapTo(bar, QPoint()), view->twoLayer()->sourceField()->size());
    // One part lies inside the bar, the others touch its corners and outline, where a clipped
    // repaint could leave a seam or cut the curve differently.
    const QRect parts[] = {field,
                           QRect(0, 0, 12, 12),                           // a corner
                           QRect(all.width() - 12, all.height() - 12, 12, 12),
                           QRect(0, all.height() / 2, 12, 10),            // the left outline
                           QRect(all.width() / 2, all.height() - 3, 20, 3), // the bottom outline
                           QRect(8, 1, all.width() - 16, 6),              // just inside the top outline
                           QRect(1, 8, 6, all.height() - 16)};
    for (const QRect& part : parts) {
        const QImage partial = draw(QRegion(part));
        // Compares within the part only, since the rest of the partial image stays transparent.
        // The assertion stops at the first pixel that differs, to spare thousands of messages.
        for (int y = part.top(); y <= part.bottom(); ++y)
            for (int x = part.left(); x <= part.right(); ++x)
                ASSERT_EQ(partial.pixel(x, y), whole.pixel(x, y))
                    << "at " << x << "," << y << " repainting " << part.x() << "," << part.y() << " " << part.width() << "x" << part.height();
    }
}

TEST_F(InputBarViewTest, WhatSettlesAMeasureIsAllItRead) {
    // A measure that says which first characters settled it must give the
    // same answer for any text that starts with them.
    const QFont font = BarLook::font(QWidget(), 13);
    QString latin, chinese, hebrew, emoji;
    while (latin.size() < 3000) latin += QStringLiteral("Shall we have dinner together tonight? ");
    while (chinese.size() < 3000) chinese += QStringLiteral("明天上午十点的会议改到下午三点，");
    while (hebrew.size() < 3000) hebrew += QStringLiteral("שלום, מה שלומך היום? ");
    while (emoji.size() < 3000) emoji += QStringLiteral("ok 😀😀 ");
    // The mixed one begins with short lines and an empty one; the last is a single word without a
    // place to break.
    const QString texts[] = {latin, chinese, hebrew, emoji, QStringLiteral("one\ntwo\n\nthree\n") + chinese,
                             QString(3000, QLatin1Char('x'))};
    // Tails that would each change the result if it hung on what follows: a letter that lengthens
    // the last word, empty lines, another script, and a very long text.
    const QString tails[] = {QString(), QStringLiteral("x"), QStringLiteral("\n\n\n\n\n\n"), QStringLiteral("你好"),
                             QString(5000, QChar(0x4F60))};
    for (const QString& text : texts)
        for (const double width : {376.0, 96.0})
            for (const auto& [lines, cap] : {std::pair{5, 0.0}, std::pair{1000, 200.0}}) {
                // Each text is cut in two ways: at 5 lines without a height limit, and at a height
                // of 200 with more lines allowed than fit.
                bool more = false;
                // Starts at a value no measure gives, so a call that leaves it unset fails the
                // check that it is above 0.
                qsizetype read = -1;
                const double height = wrappedHeight(text, font, width, lines, cap, &more, &read);
                ASSERT_TRUE(more) << "lines are left over in each";
                ASSERT_GT(read, 0);
                ASSERT_LT(read, text.size()) << "only the first lines are read";
                // The empty tail ends the text right where reading stopped. More must be true even
                // then, so the characters read have to reach beyond the lines that fit.
                for (const QString& tail : tails) {
                    bool moreAfter = false;
                    EXPECT_EQ(wrappedHeight(text.left(read) + tail, font, width, lines, cap, &moreAfter), height)
                        << text.left(8).toStdString() << " at " << width << " after " << read;
                    EXPECT_TRUE(moreAfter);
                }
                qsizetype widthRead = -1;
                // The widest line keeps a count of its own: it may be settled after fewer or more
                // characters than the height.
                const double widest = widestLine(text, font, width, &widthRead);
                ASSERT_LT(widthRead, text.size());
                for (const QString& tail : tails)
                    EXPECT_EQ(widestLine(text.left(widthRead) + tail, font, width), widest);
            }
    // What fits whole was read whole.
    bool more = true;
    // Both start at the opposite of what is expected, so a call that did not write them would be
    // noticed.
    qsizetype read = -1;
    (void)wrappedHeight(QStringLiteral("Hello"), font, 376, 5, 0, &more, &read);
    EXPECT_FALSE(more);
    // All five letters of Hello: with no lines left over, every character had a part in the
    // result, and any text added could change it.
    EXPECT_EQ(read, 5);
}

TEST_F(InputBarViewTest, AnEditedLongTextMeasuresAsAFreshOne) {
    // The field remembers its measures by the characters that settled
    // them; after every edit it must size itself as a field that never
    // measured anything.
    makeView();
    BarField* field = view->twoLayer()->sourceField();
    QString latin;
    while (latin.size() < 3000) latin += QStringLiteral("Shall we have dinner together tonight? ");
    // Moves the field's own cursor and inserts there, so the edit goes through the field as typing
    // does.
    const auto typeAt = [&](int position, const QString& text) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(position);
        field->setTextCursor(cursor);
        field->insertPlainText(text);
    };
    // Removes the count characters before position, so count must not be larger than position. The
    // cursor is a copy, but removing through it changes the field's document all the same.
    const auto eraseBack = [&](int position, int count) {
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(position);
        cursor.setPosition(position - count, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    };
    // The text in what names the step in a failure message.
    struct Step {
        const char* what;
        std::function<void()> edit;
    };
    // The order matters, as each step edits what the one before it left, and sizes are read when a
    // step runs. Near the end, all but 400 characters are erased, then 180 of those, leaving 220;
    // the paste makes that 10,220, and the last step leaves 5.
    const Step steps[] = {
        {"a short text", [&] { field->insertPlainText(QStringLiteral("Shall we")); }},
        {"a long text after it", [&] { field->insertPlainText(latin); }},
        {"a letter at its end", [&] { typeAt(int(field->toPlainText().size()), QStringLiteral("x")); }},
        {"taken back", [&] { eraseBack(int(field->toPlainText().size()), 1); }},
        {"a taller script in its fourth line", [&] { typeAt(200, QStringLiteral("你好")); }},
        {"and in its first", [&] { typeAt(3, QStringLiteral("你好")); }},
        {"a new line in its first lines", [&] { typeAt(20, QStringLiteral("\n\n")); }},
        {"the first lines emptied", [&] { eraseBack(400, 400); }},
        {"all but its first lines erased",
         [&] { eraseBack(int(field->toPlainText().size()), int(field->toPlainText().size()) - 400); }},
        {"some of those erased", [&] { eraseBack(300, 180); }},
        {"a paste of 10,000 characters at its end",
         [&] { typeAt(int(field->toPlainText().size()), QString(10000, QChar(0x4F60))); }},
        {"all but one word erased", [&] { eraseBack(int(field->toPlainText().size()), int(field->toPlainText().size()) - 5); }},
    };
    for (const Step& step : steps) {
        step.edit();
        QCoreApplication::sendPostedEvents();
        // Made anew for each step, so it has no remembered measures. Font, least width and text
        // are copied from the field, which leaves the memory as the one thing that could make them
        // differ.
        BarField fresh;
        fresh.setFont(field->font());
        fresh.minWidth = field->minWidth;
        fresh.setPlainText(field->toPlainText());
        EXPECT_EQ(field->heightForWidth(BarLook::kMaxWidth), fresh.heightForWidth(BarLook::kMaxWidth)) << step.what;
        EXPECT_EQ(field->naturalWidth(), fresh.naturalWidth()) << step.what;
        bool more = false;
        (void)wrappedHeight(field->toPlainText(), field->font(), field->viewport()->width() - 4, field->maxLines, 0, &more);
        // The policy is set against a measure made here from the field's text, font, inner width
        // and line limit, so a remembered answer that has gone stale shows up.
        EXPECT_EQ(field->verticalScrollBarPolicy(), more ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff) << step.what;
    }
}

TEST_F(InputBarViewTest, TextInOtherScriptsIsDrawnInTheSameFontsOnceTheyAreNamed) {
    // The fonts that fill in for the field's own are named in its font so a
    // long text needs no search at every character; its letters must still
    // come out in the fonts the search would have found. (A space between
    // words of another script may take the bar's own face.)
    const auto layOut = [](const QString& text, const QFont& font) {
        // Held by pointer because a QTextLayout cannot be copied out of the lambda.
        auto layout = std::make_unique<QTextLayout>(text, font);
        layout->beginLayout();
        // Creating the lines is all the loop does; createLine() returns an invalid line once the
        // text is used up. Glyph runs exist only for text that has been laid out.
        while (layout->createLine().isValid()) {
        }
        layout->endLayout();
        return layout;
    };
    const auto familiesOf = [&](const QString& text, const QFont& font) {
        const auto layout = layOut(text, font);
        QStringList families;
        for (const QGlyphRun& run : layout->glyphRuns()) families.append(run.rawFont().familyName());
        // Duplicates and order are dropped, as it matters here which fonts are used and not where.
        families.removeDuplicates();
        families.sort();
        return families;
    };
    // Here the order is kept, one character after another, so that two fonts trading places
    // between letters would be noticed.
    const auto letterFamilies = [&](const QString& text, const QFont& font) {
        const auto layout = layOut(text, font);
        QStringList families;
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i).isSpace()) continue;
            for (const QGlyphRun& run : layout->glyphRuns(i, 1)) families.append(run.rawFont().familyName());
        }
        return families;
    };
    const QString texts[] = {
        QStringLiteral("明天上午十点的会议改到下午三点。"),
        QStringLiteral("See you at six, שלום and 你好 then こんにちは"),
        QStringLiteral("مرحبا بك"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        makeView();
        BarField* field = view->twoLayer()->sourceField();
        // The font from before any text was typed, cut down to its first family: whatever it lacks
        // has to be found by Qt's own search, which gives the result to compare with.
        QFont own = field->font();
        own.setFamilies({own.family()});
        field->insertPlainText(text);
        QCoreApplication::sendPostedEvents();
        // Read after the events have run, when the field has had its chance to name the fonts for
        // the new text.
        const QStringList named = field->font().families();
        EXPECT_EQ(letterFamilies(text, field->font()), letterFamilies(text, own));
        // Goes by the fonts really used for drawing: a font missing from the list would mean the
        // search still takes place.
        for (const QString& family : familiesOf(text, field->font()))
            EXPECT_TRUE(named.contains(family)) << family.toStdString();
    }
}

TEST_F(InputBarViewTest, LatinAfterAnotherScriptKeepsTheBarsFace) {
    // Naming the fonts found for another script must not hand the Latin
    // typed after it to one of them: it stays in the bar's own face.
    const auto latinFamilies = [](BarField* field, int from) {
        // The field's own layout, as it is drawn, and not a fresh one made from the same text.
        const QTextLayout* layout = field->document()->firstBlock().layout();
        QStringList families;
        for (const QGlyphRun& run : layout->glyphRuns(from, field->toPlainText().size() - from))
            families.append(run.rawFont().familyName());
        families.removeDuplicates();
        return families;
    };
    makeView();
    BarField* plain = view->twoLayer()->sourceField();
    plain->insertPlainText(QStringLiteral("good morning"));
    QCoreApplication::sendPostedEvents();
    const QStringList own = latinFamilies(plain, 0);
    // Plain Latin must come out in a single face, or there is no one face to compare the later
    // runs with.
    ASSERT_EQ(own.size(), 1);
    const QString others[] = {
        QStringLiteral("早上好"), QStringLiteral("สวัสดีตอนเช้า"), QStringLiteral("صباح الخير"),
        QStringLiteral("सुप्रभात"), QStringLiteral("おはよう"), QStringLiteral("안녕하세요"),
    };
    for (const QString& other : others) {
        SCOPED_TRACE(other.toStdString());
        // A new bar for each script, so the fonts named for one are not in the field when the next
        // is tried.
        makeView();
        BarField* field = view->twoLayer()->sourceField();
        field->insertPlainText(other);
        QCoreApplication::sendPostedEvents();
        // Typed only after the events have run, so the other script's fonts may already be named
        // when the Latin arrives.
        field->insertPlainText(QStringLiteral(" good morning"));
        QCoreApplication::sendPostedEvents();
        // Starts behind the other script and the space after it; the space may take either font
        // and is not judged.
        EXPECT_EQ(latinFamilies(field, int(other.size()) + 1), own) << field->font().families().join(", ").toStdString();
    }
}

TEST_F(InputBarViewTest, AScriptNoInstalledFontCoversIsTypedAsBoxes) {
    // Such text is drawn by a stand-in without a font file or a name; the
    // field must neither name it nor fail on it.
    std::optional<QFontDatabase::WritingSystem> bare;
    // Starts at Latin, which leaves out Any, and stops at the first writing system without a font
    // family. Which one that is depends on the machine.
    for (int ws = QFontDatabase::Latin; ws < QFontDatabase::WritingSystemsCount && !bare; ++ws)
        if (QFontDatabase::families(QFontDatabase::WritingSystem(ws)).isEmpty()) bare = QFontDatabase::WritingSystem(ws);
    if (!bare) GTEST_SKIP() << "every writing system has a font here";
    const QString sample = QFontDatabase::writingSystemSample(*bare);
    makeView();
    BarField* field = view->twoLayer()->sourceField();
    field->insertPlainText(sample);
    field->insertPlainText(QStringLiteral(" ok"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(field->toPlainText(), sample + QStringLiteral(" ok"));
    for (const QString& family : field->font().families()) EXPECT_FALSE(family.isEmpty());
}

TEST_F(InputBarViewTest, ARightToLeftSourceStartsAtItsLeadingEdge) {
    prefs->setTypingSource(QStringLiteral("he"));
    makeView();
    BarField* field = view->twoLayer()->sourceField();
    field->insertPlainText(QStringLiteral("שלום"));
    // The bar is made as wide as it gets, far wider than the one word, since in a bar that hugs
    // its text both edges would lie close together.
    view->resize(BarLook::kMaxWidth + 2 * BarLook::kInsetX, view->heightForWidth(BarLook::kMaxWidth + 16));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(field->layoutDirection(), Qt::RightToLeft);
    const QTextLayout* layout = field->document()->firstBlock().layout();
    ASSERT_TRUE(layout && layout->lineCount() == 1);
    // The part of the line its text takes up; the line's own rectangle spans the full width and
    // would start at the left in either direction.
    const QRectF line = layout->lineAt(0).naturalTextRect();
    EXPECT_GT(line.left(), field->viewport()->width() / 2.0); // at the right edge, not the left
}

TEST_F(InputBarViewTest, StatusLinesAreLegibleInBothLooks) {
    // The bar's light and dark looks, and the platform's own palette.
    struct Look {
        const char* name;
        QColor window, text;
    };
    const Look looks[] = {
        {"light", QColor(246, 246, 246), QColor(28, 28, 30)},
        {"dark", QColor(44, 44, 46), QColor(242, 242, 247)},
        {"white", Qt::white, Qt::black},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        QPalette palette;
        palette.setColor(QPalette::Window, look.window);
        palette.setColor(QPalette::WindowText, look.text);
        const QColor status = BarLook::statusInk(palette);
        EXPECT_GE(BarLook::contrast(status, look.window), 4.5);
        // The ink may be made lighter or darker to reach the contrast, but its hue has to stay
        // within 0.01 of the orange it came from.
        EXPECT_NEAR(status.hslHueF(), Appearance::orange(palette).hslHueF(), 0.01); // still orange
        EXPECT_GE(BarLook::contrast(BarLook::secondaryInk(palette), look.window), 4.5);
    }
    // An ink that is legible already stays as it is.
    EXPECT_EQ(BarLook::legible(QColor(20, 20, 20), Qt::white), QColor(20, 20, 20));
    // Black on white is the largest contrast there is: (1 + 0.05) / (0 + 0.05) = 21. This ties
    // down the scale on which the 4.5 above is measured.
    EXPECT_NEAR(BarLook::contrast(Qt::black, Qt::white), 21, 0.01);
}

TEST_F(InputBarViewTest, EveryLineOfEveryStateIsLegibleInBothLooks) {
    // Not only the status line: the back line, the draft translation, the
    // note after filling, the voice line, the hints and the arrow are read
    // too, at small sizes. Only the placeholder over a covering probe is
    // meant to be faint.
    make();
    const auto seen = [](const QColor& ink, const QColor& ground) { return BarLook::legible(ink, ground, 1); };
    for (const bool dark : {false, true}) {
        const QPalette palette = Appearance::previewPalette(dark);
        const QColor ground = palette.color(QPalette::Window);
        for (const BarPreview::State& state : BarPreview::states()) {
            SCOPED_TRACE(state.name.toStdString() + (dark ? " dark" : " light"));
            // New bars for each state, so nothing shown for the state before can linger and be
            // judged again.
            TwoLayerBar two(*model);
            SingleBarView single(*model);
            for (QWidget* bar : {static_cast<QWidget*>(&two), static_cast<QWidget*>(&single)}) {
                bar->setPalette(palette);
                // The state is handed to the bar directly, so the model's own content plays no
                // part in what is shown.
                if (bar == &two) two.display(state.shown); else single.display(state.shown);
                // (The bar's pieces have no meta-objects of their own.)
                for (const QWidget* part : bar->findChildren<QWidget*>()) {
                    // The bars themselves are never shown, so isVisible() would be false for each
                    // part; isVisibleTo() asks whether it would appear if its bar did.
                    if (!part->isVisibleTo(bar)) continue;
                    if (const auto* line = dynamic_cast<const BarLine*>(part)) {
                        if (dynamic_cast<const BarField*>(line->parent())) continue; // the probe's placeholder
                        EXPECT_GE(BarLook::contrast(seen(line->color(), ground), ground), 4.5)
                            << line->text().toStdString();
                    } else if (const auto* label = dynamic_cast<const QLabel*>(part)) {
                        EXPECT_GE(BarLook::contrast(seen(label->palette().color(QPalette::WindowText), ground), ground),
                                  4.5);
                    } else if (const auto* link = dynamic_cast<const LinkButton*>(part)) {
                        EXPECT_GE(BarLook::contrast(seen(link->ink(), ground), ground), 4.5);
                    }
                }
            }
            // The translation is a BarField, which none of the casts above looks for, so its ink
            // is checked here.
            EXPECT_GE(BarLook::contrast(seen(two.translationView()->ink(), ground), ground), 4.5);
        }
    }
}

TEST_F(InputBarViewTest, ThePreviewSpeaksTheInterfaceLanguage) {
    // Every state's interface texts in English, and no other system's key
    // symbols (what is typed and translated is the user's).
    ASSERT_EQ(UILanguage::interfaceCode(), QStringLiteral("en"));
    // Notes whether some state has a translation of at least 10,000 characters, so the preview
    // keeps covering very long text.
    bool veryLong = false;
    for (const BarPreview::State& state : BarPreview::states()) {
        SCOPED_TRACE(state.name.toStdString());
        const BarShown& s = state.shown;
        QStringList texts{s.hintFull, s.hintPlain, s.status, s.filledNote};
        // The main text may be the translation itself, which can be in another language by right;
        // otherwise it belongs to the interface and is checked too.
        if (s.main != BarShown::Main::translation) texts.append(s.mainText);
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QChar(0x2318))) << text.toStdString(); // ⌘
            // Looks at one character at a time, so a single one left in the middle of an English
            // line is found and named with its text.
            for (qsizetype i = 0; i < text.size(); ++i)
                ASSERT_FALSE(Text::isCJK(text.mid(i, 1))) << text.toStdString();
        }
        veryLong = veryLong || s.translation.size() >= 10000;
    }
    EXPECT_TRUE(veryLong);
}

} // namespace
