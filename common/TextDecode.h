// Text decoding for files we read. Everything inside the programs is UTF-8;
// catalogs, documents, templates and scripts may also come in Windows-1252,
// so input that is not valid UTF-8 is taken as Windows-1252.
#pragma once

#include <string>
#include <string_view>

namespace common {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Windows-1252 to UTF-8. The five bytes that code page leaves undefined map
// to the C1 control with the same number, as the platform's own converter does.
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-8 input is returned as it is; anything else is decoded as Windows-1252.
// The choice is made for the whole text, so a Windows-1252 file with a few
// byte pairs that happen to look like UTF-8 is not split between the two.
std::string DecodeText(std::string_view bytes);

// Appends the UTF-8 form of one code point (U+FFFD for values that are not
// scalar values).
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace common
