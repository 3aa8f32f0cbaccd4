#pragma once

#include "onewire/ds24b33.h"
#include "onewire/rom.h"

#include <cstdint>
#include <string>

namespace orvalin::onewire
{

// The chips Orvalin programs, by the family code of their ROM. A chip of any other family is
// refused before a command is sent to it: its memory is laid out otherwise, and reading or writing
// it as a DS24B33 would give wrong bytes that look right. (The DS2433 shares family 23h and the
// DS24B33's memory, pages and commands; it is programmed the same way.)
const ChipParameters* chipForFamily(std::uint8_t family);
inline const ChipParameters* chipFor(const RomCode& rom)
{
    return chipForFamily(rom[0]);
}

// The chip's name for a listing: "DS24B33", or "unknown family 2Dh".
std::string chipNameFor(const RomCode& rom);

} // namespace orvalin::onewire
