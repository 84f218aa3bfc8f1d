// Fixed-text helpers: the suite compares fixed texts after trimming trailing blanks,
// cuts values to their declared width and addresses characters from 1.
#pragma once
#include <string>
#include <string_view>

namespace zade {

std::string trim(std::string_view s);      // both ends, blanks and tabs
std::string rtrim(std::string_view s);     // trailing blanks only (spaces, not tabs)
// Each character's simple Unicode case mapping (á <-> Á, ñ <-> Ñ, š <-> Š; ß stays ß); bytes
// that are not UTF-8 are kept as they are.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Exactly n characters: cut or padded with blanks on the right.
std::string fixed(std::string_view s, size_t n);
// Cut to at most n characters (no padding).
std::string clip(std::string_view s, size_t n);
// Characters from..to, 1-based and inclusive, blank-padded when the text is shorter.
std::string sub(std::string_view s, size_t from, size_t to);
// Zero-filled decimal digits of v, at least width characters; a '-' counts in the width ("-005").
std::string zeroFill(long long v, int width);
bool isBlank(std::string_view s);
// Replaces every occurrence of what by with.
std::string replaceAll(std::string s, std::string_view what, std::string_view with);
// True when s starts with prefix.
bool startsWith(std::string_view s, std::string_view prefix);
// Rounds half away from zero to a whole number, or to `decimals` places (2.675 -> 2.68: the
// binary value just under the half still rounds up); never gives -0.
double roundHalfAway(double v, int decimals = 0);

// Note: fixed(), clip() and sub() count bytes, because record buffers are byte-width fields;
// a multi-byte UTF-8 letter (ñ, á) takes two of them. The helpers below count characters.

// Number of UTF-8 characters in s (continuation bytes are not counted).
size_t utf8Length(std::string_view s);
// Cut to at most n UTF-8 characters (never splits a character; no padding).
std::string utf8Clip(std::string_view s, size_t n);
// Well-formed UTF-8 without a NUL: no overlong form, surrogate or cut sequence, so no two byte
// strings mean one text.
bool validUtf8(std::string_view s);
// The bytes of the character at `i` when it is well-formed UTF-8; 0 when it is not (the byte
// there starts no character, or the character is overlong, a surrogate or cut short).
size_t utf8SequenceAt(std::string_view s, size_t i);

}  // namespace zade
