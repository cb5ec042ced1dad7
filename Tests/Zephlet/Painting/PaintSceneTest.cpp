/*
 * Feeds small JSON documents to PaintScene::parse, which returns a variant holding either an error
 * text or a scene. One test takes the error side and checks the position it names: file, line and,
 * for a bad segment, its index and field. The other takes the scene side and checks both what was
 * read and what was filled in.
 */
#include "Zephlet/Painting/PaintScene.h"

#include <gtest/gtest.h>

namespace {

TEST(PaintSceneTest, ErrorsNameTheFileAndLine) {
    const struct {
        const char* name;
        QByteArray json;
        QString error;
    } cases[] = {
        {"cut short", "{\"segments\": [\n  {\"id\": \"a\",\n", QStringLiteral("f.json:3: ")},
        {"no segments", "{\"size\": [1, 2]}", QStringLiteral("f.json:1: expected an object")},
        {"bad frame", "{\"segments\": [\n {\"frame\": [0, 0, 1, 1]},\n {\"frame\": [0, 0]}\n]}",
         QStringLiteral("f.json:3: segments[1]: \"frame\"")},
        {"bad colours", "{\"segments\": [{\"frame\": [0, 0, 1, 1], \"colors\": {\"background\": [300]}}]}",
         QStringLiteral("f.json:1: segments[0]: \"colors\"")},
    };
    for (const auto& c : cases) {
        const auto parsed = PaintScene::parse(c.json, QStringLiteral("f.json"));
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.name;
        EXPECT_TRUE(std::get<QString>(parsed).startsWith(c.error)) << c.name << ": " << qPrintable(std::get<QString>(parsed));
    }
}

TEST(PaintSceneTest, ReadsSegmentsAndTranslations) {
    const auto parsed = PaintScene::parse(R"({"size": [800, 600], "pane": [1, 2, 3, 4], "progress": "reading",
        "segments": [{"id": "a", "text": "hi", "frame": [1, 2, 30, 10], "space": [0, 0, 50, 20],
                      "colors": {"background": [1, 2, 3], "text": [4, 5, 6]}, "translation": "hola"},
                     {"frame": [1, 20, 30, 10]}]})",
                                          QStringLiteral("f.json"));
    ASSERT_TRUE(std::holds_alternative<PaintScene>(parsed));
    const PaintScene& scene = std::get<PaintScene>(parsed);
    ASSERT_EQ(scene.segments.size(), 2);
    EXPECT_EQ(scene.segments[0].space, QRectF(0, 0, 50, 20));
    // The JSON gives no line height; the segment takes its frame's height, 10.
    EXPECT_EQ(scene.segments[0].lineHeight, 10);
    // An entry without an id is named by its index in the array.
    EXPECT_EQ(scene.segments[1].id, QStringLiteral("1"));
    EXPECT_TRUE(scene.segments[1].space.isNull());
    EXPECT_EQ(scene.translations, (QHash<QString, QString>{{"a", "hola"}}));
    EXPECT_EQ(scene.size, QSizeF(800, 600));
    EXPECT_EQ(scene.progress, WatchProgress::reading);
}

} // namespace
