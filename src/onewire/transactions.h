#pragma once

#include "link/bridge_session.h"
#include "onewire/outcome.h"
#include "onewire/rom.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace orvalin::onewire {

// What the program knows of the chip it programs.
struct ChipParameters {
    std::string_view name;
    int dataMemorySize; // bytes
    int scratchpadSize; // bytes; also the page size
};
inline constexpr ChipParameters kDS24B33{"DS24B33", 512, 32};

// 1-Wire ROM and DS24B33 function commands.
namespace command {
constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kReadMemory = 0xF0;
constexpr std::uint8_t kWriteScratchpad = 0x0F;
constexpr std::uint8_t kReadScratchpad = 0xAA;
constexpr std::uint8_t kCopyScratchpad = 0x55;
} // namespace command

// The pattern a DS24B33 sends after a copy it carried out; a refused copy reads FFh.
constexpr bool copyConfirmed(std::uint8_t answer) { return answer == 0xAA || answer == 0x55; }

enum class ScratchpadRegister { TA1, TA2, ES };

// Where a transaction reports what it reads, as it reads it. Every member is optional. Called on
// the thread that runs the transaction, inside the pause that follows the byte.
struct TransactionObserver {
    std::function<void(int percent)> progress;
    std::function<void(int offset, std::uint8_t value)> dataByte;
    std::function<void(ScratchpadRegister, std::uint8_t value)> registerByte;
    std::function<void(std::uint8_t value)> testByte; // the byte read after a transaction's data
    std::function<void(int count, const RomCode& rom)> deviceFound;
};

// Reset, Match ROM and the eight ROM bytes: the opening of every DS24B33 transaction.
void matchRom(link::BridgeSession& bus, const RomCode& rom);

// Searches the bus and reports each ROM code as it is found.
Outcome scanNetwork(link::BridgeSession& bus, const TransactionObserver& observer);

// Reads the whole data memory from address 0000h.
Outcome readDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       const TransactionObserver& observer);

// Writes `image` (the whole data memory) page by page through the scratchpad. Each page is read
// back before it is copied; a page the device did not take stops the write before its copy.
Outcome writeDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                        std::span<const std::uint8_t> image, const TransactionObserver& observer);

// Reads TA1, TA2, E/S and the whole scratchpad.
Outcome readScratchpad(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       const TransactionObserver& observer);

// Writes `data` (the whole scratchpad) to target address TA2:TA1.
Outcome writeScratchpad(link::BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                        std::span<const std::uint8_t> data, const TransactionObserver& observer);

// Commits the scratchpad with the authorization bytes TA1, TA2, E/S.
Outcome copyScratchpad(link::BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                       std::uint8_t es, const TransactionObserver& observer);

} // namespace orvalin::onewire
