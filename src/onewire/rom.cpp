#include "onewire/rom.h"

#include "common/hex.h"
#include "onewire/crc.h"

namespace orvalin::onewire
{

std::string RomText(const RomCode& rom)
{
    std::string text;
    text.reserve(24);
    for (std::uint8_t byte : rom) {
        text += hexByte(byte);
        text += ' ';
    }
    return text;
}

std::optional<RomCode> romFromRomText(std::string_view text)
{
    RomCode rom{};
    for (std::size_t i = 0; i < rom.size(); ++i) {
        if (text.size() < 3 * i + 2)
            return std::nullopt;
        const auto byte = parseHexByte(text.substr(3 * i, 2));
        if (!byte)
            return std::nullopt;
        rom[i] = *byte;
    }
    return rom;
}

std::optional<RomCode> parseRom(std::string_view text)
{
    std::string digits;
    for (char c : text) {
        if (c == ' ' || c == '\t')
            continue;
        if (!hexValue(c))
            return std::nullopt;
        digits += c;
    }
    if (digits.size() != 16)
        return std::nullopt;
    RomCode rom{};
    for (std::size_t i = 0; i < rom.size(); ++i)
        rom[i] = *parseHexByte(std::string_view(digits).substr(2 * i, 2));
    return rom;
}

bool romCrcValid(const RomCode& rom)
{
    return crc8(rom) == 0;
}

} // namespace orvalin::onewire
