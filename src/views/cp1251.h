#pragma once

#include <cstdint>
#include <optional>

namespace orvalin::views
{

// The views hold single-byte Windows-1251 text: one character per byte value, all 256 of them.
// 98h, the one code the code page leaves unassigned, maps to U+0098 so that every byte has a
// character and every character of the table has its byte back.
char16_t cp1251ToUnicode(std::uint8_t code);
std::optional<std::uint8_t> unicodeToCp1251(char32_t character);

// How a byte of view text is shown to a person: its character, except where that character takes
// no room on screen (the substitute 1Fh, the unassigned 98h, the soft hyphen ADh), which get a
// visible stand-in.
char16_t displayChar(std::uint8_t code);

} // namespace orvalin::views
