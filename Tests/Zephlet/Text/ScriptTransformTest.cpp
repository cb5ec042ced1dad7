/*
 * Checks conversions between Chinese scripts and from full-width to half-width characters, each of
 * which yields an optional string. An unknown transform name gives an empty optional, while empty
 * input gives an empty string that counts as a success.
 */
#include "Zephlet/Text/ScriptTransform.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ScriptTransformTest, ConvertsChineseScriptsAndWidths) {
    struct Case {
        std::optional<QString> (*convert)(const QString&);
        QString in, out;
    };
    const Case cases[] = {
        {ScriptTransform::toSimplified, "這個軟體很好用", "这个软体很好用"},
        {ScriptTransform::toSimplified, "already 简体 text", "already 简体 text"},
        {ScriptTransform::toTraditional, "这个软件", "這個軟件"},
        {ScriptTransform::toHalfwidth, "ＡＢＣ１２３，（ｉＰｈｏｎｅ）　＂ｘ＂", "ABC123,(iPhone) \"x\""},
        {ScriptTransform::toHalfwidth, "", ""},
    };
    // Comparing the optional with a plain string also fails when the conversion gave nothing, so
    // no separate check for a value is needed.
    for (const Case& c : cases)
        EXPECT_EQ(c.convert(c.in), c.out) << c.in.toStdString();
}

TEST(ScriptTransformTest, AnUnknownTransformGivesNothingAndThreadsWorkApart) {
    EXPECT_FALSE(ScriptTransform::apply("text", "No-Such-Transform"));
    std::optional<QString> fromThread;
    std::thread worker([&] { fromThread = ScriptTransform::toSimplified("軟體"); });
    // The worker writes fromThread through a reference, so the join must come before the
    // comparison reads it.
    worker.join();
    EXPECT_EQ(fromThread, "软体");
}

} // namespace
