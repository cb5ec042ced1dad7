#pragma once

#include <QString>

// Support functions of the single-line mode. (The typing side adds the
// rest of this namespace.)
namespace SingleLayer {

// True when any code point of `text` is Han, kana, Hangul or one of their
// marks and half-width forms; false for the empty string.
bool hasCJKScript(const QString& text);

} // namespace SingleLayer
