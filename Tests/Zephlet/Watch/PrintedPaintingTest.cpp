#include <gtest/gtest.h>

#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/PrintedPainting.h"

// Scripted runs print each painted translation once, on one line.
TEST(PrintedPaintingTest, PrintsEachTranslationTheFirstTimeItIsPainted) {
    QStringList printed;
    PrintedPainting painting(std::make_unique<NoPainting>(), [&](const QString& text) { printed << text; });
    Segment a;
    a.id = "a";
    Segment b;
    b.id = "b";
    const QHash<QString, QString> translations = {{"a", "Hola\nmundo"}, {"b", ""}};
    painting.paint({a, b}, translations, WatchedWindow(), PaintStyle());
    painting.paint({a, b}, translations, WatchedWindow(), PaintStyle());
    EXPECT_EQ(printed, QStringList{QString::fromUtf8("⌖ Hola mundo")});
}
