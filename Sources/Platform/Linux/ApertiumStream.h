#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Plain text to Apertium's stream format and back. A text goes in with the
// stream's special characters escaped, line breaks and other unusual white
// space kept in "superblanks" (which every stage passes through untouched),
// a full stop after its last word (as the plain command adds one), an
// empty superblank as its end mark and a NUL that makes every stage flush. The end mark also makes the stages that look one token ahead let
// go of the text's last token, and proves that an answer is complete.
namespace Platform::Linux::ApertiumStream {

// The bytes to send for one text (ends with the NUL).
QByteArray encode(const QString& text);

// The text of one answer (the bytes before its NUL) without the full stop
// `encode` added, or nothing when the answer lacks the end mark, so is not
// the whole answer to its text.
std::optional<QString> decode(const QByteArray& answer);

// The answer with the source's white space at both ends in place of its
// own (a stage may add or drop a blank there).
QString withSourceEdges(const QString& source, const QString& answer);

// A text with its placeholders ("⟦1⟧", and the other bracketed, "__T1__",
// "ZXQ1" and "<x1/>" forms) in a form the engine keeps whole. The engine
// reads a placeholder as brackets around a number, and its rules may move
// the number away from the brackets (before an English possessive,
// "⟦1⟧'s settings" came back as "encuadres⟧ del ⟦1"). Each placeholder is
// sent as a made-up word of letters instead, which the engine passes on
// unchanged as an unknown word and moves, if at all, as one piece.
struct Shielded {
    QString text;         // what to send
    QStringList originals; // the placeholders, in order of their words
    QString prefix;       // the words' common beginning (empty: none stood in)
    int width = 0;        // letters after the prefix
};
Shielded shield(const QString& text);
// The answer with the placeholders back in place of their words (in any
// letter case).
QString unshield(const QString& answer, const Shielded& shielded);

} // namespace Platform::Linux::ApertiumStream
