#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin
{

// Bytes are shown as two upper-case hex digits and read back from two digits of either case.

constexpr char hexDigit(unsigned nibble)
{
    return "0123456789ABCDEF"[nibble & 0x0F];
}

constexpr std::optional<unsigned> hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

inline std::string hexByte(std::uint8_t value)
{
    return {hexDigit(value >> 4), hexDigit(value)};
}

// The byte spelled by the first two characters of `text`, high digit first.
constexpr std::optional<std::uint8_t> parseHexByte(std::string_view text)
{
    if (text.size() < 2)
        return std::nullopt;
    const auto high = hexValue(text[0]);
    const auto low = hexValue(text[1]);
    if (!high || !low)
        return std::nullopt;
    return static_cast<std::uint8_t>(*high << 4 | *low);
}

} // namespace orvalin
