#pragma once

#include <cstdint>
#include <optional>

namespace orvalin::views {

// The views hold single-byte Windows-1251 text: one character per byte value, all 256 of them.
// 98h, the one code the code page leaves unassigned, maps to U+0098 so that every byte has a
// character and every character of the table has its byte back.
char16_t cp1251ToUnicode(std::uint8_t code);
std::optional<std::uint8_t> unicodeToCp1251(char32_t character);

} // namespace orvalin::views
