// Text for systems that read one byte a character: UTF-8 turned into Windows-1252, the code
// page the banks' systems read the payment file in. ICU decodes and converts, so the rules of
// what is well-formed UTF-8 are the same here as everywhere else in the suite.
#pragma once
#include <string>
#include <string_view>

namespace zade {

// UTF-8 text as Windows-1252 bytes. Letters of the code page (ñ, á, €...) keep their byte; a
// character the code page lacks becomes '?', and so does each byte of a sequence that is not
// UTF-8; control characters (C0, DEL and C1) become a blank or '?' so a record never holds a
// line break or a byte the code page gives another meaning.
std::string toWindows1252(std::string_view utf8);

}  // namespace zade
