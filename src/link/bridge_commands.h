#pragma once

#include "link/link_state.h"

#include <array>
#include <cstdint>

namespace orvalin::link
{

// The Merrowgate bridge turns one packet into one 1-Wire bus action. It answers only the two read
// commands, with one byte each; everything else is paced by the host, never acknowledged.
namespace bridge
{
constexpr std::array<std::uint8_t, 3> kConfigure{0x0A, 0x08, 0x03};
constexpr std::uint8_t kReset = 0x60;
constexpr std::uint8_t kWriteByte = 0x61;
constexpr std::uint8_t kReadByte = 0x62;
constexpr std::uint8_t kWriteBit = 0x63;
constexpr std::uint8_t kReadBit = 0x64;
// The read-bit answer that stands for a 0 time slot; any other value is a 1.
constexpr std::uint8_t kBitZeroAnswer = 0x0F;
} // namespace bridge

bool CmdConfigure(LinkState& link);
bool CmdReset(LinkState& link);
bool CmdWriteByte(LinkState& link, std::uint8_t value);
bool CmdReadByte(LinkState& link);
bool CmdWriteBit(LinkState& link, int bit);
bool CmdReadBit(LinkState& link);

constexpr int bitFromAnswer(std::uint8_t answer)
{
    return answer == bridge::kBitZeroAnswer ? 0 : 1;
}

} // namespace orvalin::link
