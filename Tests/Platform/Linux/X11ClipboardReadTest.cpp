#include "Platform/Linux/X11ClipboardRead.h"

#include <gtest/gtest.h>

namespace {

using Platform::kPlainTextType;
using Platform::Linux::clipboardTargets;
using Platform::Linux::keptData;
using Targets = QList<std::pair<QByteArray, QString>>;

// What owners of several kinds offer, and what of it is worth keeping: the
// text once in its best encoding, the other types under their own names,
// never the selection protocol's own targets.
TEST(X11ClipboardRead, KeepsTheTextOnceAndEveryTypedFormat) {
    const struct {
        const char* name;
        QList<QByteArray> offered;
        Targets wanted;
    } cases[] = {
        {"GTK text",
         {"TIMESTAMP", "TARGETS", "MULTIPLE", "SAVE_TARGETS", "UTF8_STRING", "COMPOUND_TEXT", "TEXT", "STRING",
          "text/plain;charset=utf-8", "text/plain"},
         {{"text/plain;charset=utf-8", kPlainTextType}}},
        {"Qt rich text",
         {"TIMESTAMP", "TARGETS", "MULTIPLE", "text/html", "UTF8_STRING", "text/plain", "STRING", "TEXT"},
         {{"UTF8_STRING", kPlainTextType}, {"text/html", QStringLiteral("text/html")}}},
        {"an old program", {"TARGETS", "STRING"}, {{"STRING", kPlainTextType}}},
        {"an image",
         {"TARGETS", "image/png", "image/bmp"},
         {{"image/png", QStringLiteral("image/png")}, {"image/bmp", QStringLiteral("image/bmp")}}},
        {"a password manager's mark",
         {"UTF8_STRING", "x-kde-passwordManagerHint"},
         {{"UTF8_STRING", kPlainTextType}, {"x-kde-passwordManagerHint", QStringLiteral("x-kde-passwordManagerHint")}}},
        {"only the protocol", {"TARGETS", "TIMESTAMP", "MULTIPLE"}, {}},
        {"names it could not give", {"", "UTF8_STRING", ""}, {{"UTF8_STRING", kPlainTextType}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipboardTargets(c.offered), c.wanted);
    }
}

TEST(X11ClipboardRead, AnOwnerOfferingEndlessTypesIsCut) {
    QList<QByteArray> offered;
    for (int i = 0; i < 1000; ++i)
        offered.append("application/x-" + QByteArray::number(i));
    offered.append("UTF8_STRING");
    const Targets kept = clipboardTargets(offered);
    EXPECT_LE(kept.size(), 32);
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_EQ(kept.first().second, kPlainTextType) << "the text goes first";
}

TEST(X11ClipboardRead, Latin1TextIsKeptAsUtf8) {
    EXPECT_EQ(keptData("STRING", QByteArray("caf\xe9", 4)), QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(keptData("UTF8_STRING", QByteArray("caf\xc3\xa9")), QByteArray("caf\xc3\xa9"));
    EXPECT_EQ(keptData("image/png", QByteArray("\x89PNG\xe9", 5)), QByteArray("\x89PNG\xe9", 5));
}

} // namespace
