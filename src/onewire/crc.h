#pragma once

#include <cstdint>
#include <span>

namespace orvalin::onewire
{

// The 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1), one bit at a time in bus order (least significant bit of
// each byte first). Over a whole ROM code, whose last byte is the CRC of the first seven, it ends at 0.
constexpr std::uint8_t crc8Bit(std::uint8_t crc, int bit)
{
    const bool feedback = ((crc ^ static_cast<unsigned>(bit)) & 1U) != 0;
    crc = static_cast<std::uint8_t>(crc >> 1);
    return feedback ? static_cast<std::uint8_t>(crc ^ 0x8C) : crc;
}

constexpr std::uint8_t crc8(std::span<const std::uint8_t> bytes, std::uint8_t crc = 0)
{
    for (std::uint8_t byte : bytes)
        for (int i = 0; i < 8; ++i)
            crc = crc8Bit(crc, (byte >> i) & 1);
    return crc;
}

// The 1-Wire CRC-16 (x^16 + x^15 + x^2 + 1) that the DS24B33 sends, inverted, after a full
// scratchpad.
constexpr std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0)
{
    for (std::uint8_t byte : bytes) {
        crc = static_cast<std::uint16_t>(crc ^ byte);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1U) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

} // namespace orvalin::onewire
