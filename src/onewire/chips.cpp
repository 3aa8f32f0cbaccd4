#include "onewire/chips.h"

#include <array>
#include <cstdio>

namespace orvalin::onewire
{

namespace
{
struct ChipFamily {
    std::uint8_t family;
    const ChipParameters* chip;
};
constexpr std::array kChipTable{ChipFamily{kFamilyDS24B33, &kDS24B33}};
} // namespace

const ChipParameters* chipForFamily(std::uint8_t family)
{
    for (const ChipFamily& row : kChipTable) {
        if (row.family == family)
            return row.chip;
    }
    return nullptr;
}

std::string chipNameFor(const RomCode& rom)
{
    if (const ChipParameters* chip = chipFor(rom))
        return std::string(chip->name);
    char text[32];
    std::snprintf(text, sizeof text, "unknown family %02Xh", rom[0]);
    return text;
}

} // namespace orvalin::onewire
