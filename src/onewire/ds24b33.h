#pragma once

#include "link/clock.h"

#include <cstdint>
#include <string_view>

namespace orvalin::onewire
{

// What the program knows of the chip it programs.
struct ChipParameters {
    std::string_view name;
    int dataMemorySize; // bytes
    int scratchpadSize; // bytes; also the page size
};
inline constexpr ChipParameters kDS24B33{"DS24B33", 512, 32};

// 1-Wire ROM and DS24B33 function commands.
namespace command
{
constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kReadMemory = 0xF0;
constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpad = 0x55;
} // namespace command

// The chip's timing, as the pauses after the packets that need more than the bridge's own 1 ms.
using link::Millis;
constexpr Millis kFunctionCommandPause{10};   // after a function command that follows Match ROM
constexpr Millis kCopyAuthorizationPause{10}; // after E/S, the last authorization byte of a copy (tPROG)
constexpr Millis kReadBackPause{10};          // after each scratchpad byte read back before a copy
constexpr Millis kPhaseResetPause{200};       // after the reset closing each phase of a page write
constexpr Millis kLoopEndPause{1};            // once more at the end of every loop over data bytes

// The E/S register: ending offset E[4:0], partial-byte flag PF, authorization-accepted flag AA. Bit 6
// has no function and always reads 0.
namespace status
{
constexpr std::uint8_t kEndingOffsetMask = 0x1F;
constexpr std::uint8_t kPartialByte = 0x20;
constexpr std::uint8_t kAlwaysZero = 0x40;
constexpr std::uint8_t kAuthorizationAccepted = 0x80;
} // namespace status

// What a DS24B33 sends after a copy it carried out: alternating ones and zeros, AAh or 55h depending
// on where the master starts reading. A refused copy reads FFh.
constexpr std::uint8_t kCopyDonePattern = 0xAA;
constexpr bool copyConfirmed(std::uint8_t answer)
{
    return answer == 0xAA || answer == 0x55;
}

} // namespace orvalin::onewire
