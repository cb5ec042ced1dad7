#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Recognition of screen text reads list bullets, reference marks, stray
// stars and dots, lone letters and short lowercase percent tokens as words.
// The judgement of one word, and its four uses: settling two passes that
// differ only by junk, dropping leading bullets, telling that a pass lost
// its letters, and cleaning a text before translation. Pure; any thread.
namespace ReadingText {

// The verdict on one word.
enum class JunkKind {
    // Not junk.
    no,
    // A single ASCII letter other than a, A and I: junk only when the other
    // pass confirms it.
    edgeLetter,
    // A lone weak symbol: junk only where the caller allows weak junk.
    weak,
    // Junk in every case.
    strong,
};

// "*", "»", "." and "☆".
const QSet<QString>& weakJunkSymbols();

// The verdict on a word standing in `line`.
JunkKind emojiJunk(const QString& word, const QString& line);

// Two lowercase ASCII letters and "%", not both of the letters that read
// like digits ("lo%" is likely "10%").
bool isPercentJunk(const QString& word);

// The words two passes of one line share, when everything else either pass
// holds is junk (weak junk only with `allowWeak`) and the shared words make
// up at least 85 % of each; nothing otherwise (also for equal passes).
std::optional<QString> junkConsensus(const QString& a, const QString& b, bool allowWeak);

// The line without leading bullet marks standing right before a letter.
QString stripLeadingJunk(const QString& text);

// Whether a pass kept no letter and no number where the first pass had more
// than two letters.
bool lostToSymbols(const QString& text, const QString& first);

// The text, line by line, without junk words and stray symbols.
QString withoutStraySymbols(const QString& text);

} // namespace ReadingText
