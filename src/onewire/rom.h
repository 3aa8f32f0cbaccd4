#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::onewire
{

// A ROM code in bus order: family code first, CRC byte last.
using RomCode = std::array<std::uint8_t, 8>;

constexpr std::uint8_t kFamilyDS24B33 = 0x23;

// Eight pairs of upper-case hex digits, each followed by a blank: 24 characters.
std::string RomText(const RomCode& rom);

// Reads a RomText back the way the device list hands it over: the pairs at positions 0, 3, ... 21,
// blanks skipped by position. Empty when a pair is not two hex digits or the text is too short.
std::optional<RomCode> romFromRomText(std::string_view text);

// A ROM code typed by a user: 16 hex digits, blanks allowed anywhere between them.
std::optional<RomCode> parseRom(std::string_view text);

bool romCrcValid(const RomCode& rom);

} // namespace orvalin::onewire
