// Feeds arbitrary recognised texts (several readings of one line, split at
// NUL) through the read-text clean-up: vote, paste tokens, junk judgement,
// repairs and joins. Crashes, sanitizer reports and broken invariants abort.
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzSupport.h"
#include "Zephlet/Reading/GlyphWords.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Reading/ParagraphFold.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Text/Text.h"

using FuzzSupport::fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = (FuzzSupport::start(), true);
    (void)started;
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;
    // Text as UTF-8, or as raw UTF-16 (unpaired surrogates included).
    const QString all = (flags & 0x80) ? QString(reinterpret_cast<const QChar*>(data), qsizetype(size / 2))
                                       : QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList texts = all.split(QChar(0));
    const QString& text = texts.first();
    const QString& other = texts.size() > 1 ? texts[1] : text;

    // Token ranges lie in the text, in order, apart; masking leaves one
    // placeholder for each.
    const QList<Text::Range> tokens = ReadingText::pasteTokenRanges(text);
    qsizetype end = 0;
    for (const Text::Range& r : tokens) {
        if (r.location < end || r.length <= 0 || r.end() > text.size()) fail("token ranges overlap or stray", text);
        end = r.end();
    }
    const QString masked = ReadingText::maskPasteTokens(text);
    if (text.size() - masked.size() != [&] {
            qsizetype removed = 0;
            for (const Text::Range& r : tokens)
                removed += r.length - 1;
            return removed;
        }())
        fail("masking changed more than the tokens", text);

    // The vote answers one of its readings.
    const ReadingText::Vote vote = ReadingText::vote(texts, flags & 0x01);
    if (!texts.contains(vote.text)) fail("the vote made up a text", all);
    (void)ReadingText::allConsistent(texts);
    (void)ReadingText::nearPick(texts, (flags >> 1) & 0x03);

    // The consensus holds words of the first pass only.
    if (const auto common = ReadingText::junkConsensus(text, other, flags & 0x08))
        for (const QString& word : common->split(u' '))
            if (!text.contains(word)) fail("the consensus holds a word the pass lacks", all);
    const QString cleaned = ReadingText::withoutStraySymbols(text);
    if (cleaned.count(u'\n') != text.count(u'\n')) fail("stray symbols took a line", text);
    (void)ReadingText::stripLeadingJunk(text);
    (void)ReadingText::lostToSymbols(text, other);

    // Repairs: pairing quotes swaps one character; a stripped time leaves
    // the start of the text.
    if (Text::characterCount(ReadingText::pairedQuotes(text)) != Text::characterCount(text))
        fail("pairing quotes changed the length", text);
    const std::optional<QString> side = texts.size() > 2 ? std::optional(texts[2]) : std::nullopt;
    const QString stripped = ReadingText::strippingTrailingTime(text, other, side);
    if (!text.startsWith(stripped)) fail("the trailing time took more than a tail", all);
    (void)ReadingText::tidyAtSigns(text);
    (void)ReadingText::fixingOneAsI(text, other);
    (void)ReadingText::withoutSpacesNextToCJK(text);
    (void)ReadingText::mightMissTerminalPeriod(text);
    (void)ReadingText::extendsTail(text, other);
    (void)ReadingText::endsSentence(text);
    (void)ReadingText::endsWithURL(text);
    (void)ReadingText::firstWordLength(text);
    (void)ReadingLayout::joinLines(texts);
    (void)ReadingGlyphs::invertedExclamationWords(text);
    for (const qsizetype k : ReadingGlyphs::suspiciousSpaces(text))
        if (k <= 0 || k >= Text::characterCount(text)) fail("a suspicious blank outside the text", text);
    for (const Text::Range& word : ReadingGlyphs::wordRanges(text))
        if (ReadingGlyphs::worthChecking(Text::substring(text, word)))
            (void)ReadingGlyphs::expectedRuns(Text::substring(text, word));
    return 0;
}
