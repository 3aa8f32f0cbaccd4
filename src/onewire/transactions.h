#pragma once

#include "link/bridge_session.h"
#include "onewire/ds24b33.h"
#include "onewire/result.h"
#include "onewire/rom.h"

#include <cstdint>
#include <functional>
#include <span>

namespace orvalin::onewire
{

enum class ScratchpadRegister { TA1, TA2, ES };

// Where a transaction reports what it reads, as it reads it, and asks whether to stop. Every member
// is optional. Called on the thread that runs the transaction, inside the pause that follows the byte.
struct TransactionObserver {
    // Asked between steps that may be left safely: between the bytes of a read, and after each whole
    // page of a write (its copy included). True ends the transaction there with Status::Stopped.
    std::function<bool()> stopRequested;
    std::function<void(int percent)> progress;
    std::function<void(int offset, std::uint8_t value)> dataByte;
    std::function<void(ScratchpadRegister, std::uint8_t value)> registerByte;
    std::function<void(std::uint8_t value)> testByte; // the byte read after a transaction's data
    std::function<void(int count, const RomCode& rom)> deviceFound;
};

// Reset, Match ROM and the eight ROM bytes: the opening of every DS24B33 transaction.
void matchRom(link::BridgeSession& bus, const RomCode& rom);

// Whether the chip with this ROM code is on the bus. The bridge reports no presence pulse, so the
// proof comes from the chip: addressed by Match ROM, it reads its scratchpad registers, and bit 6 of
// E/S always reads 0 on a DS24B33, where a bus nobody drives reads all ones. Costs 27 ms of pauses.
bool chipAnswers(link::BridgeSession& bus, const RomCode& rom);

// More devices than any bus this bridge drives carries (each costs about 0.2 s to find): a search
// that goes on past them is a bus or bridge that answers inconsistently.
constexpr int kMostDevicesOnABus = 256;

// Searches the bus and reports each ROM code as it is found. Ends with SearchInconsistent when a
// pass finds a code already found or the bus seems to hold more than kMostDevicesOnABus devices.
Result scanNetwork(link::BridgeSession& bus, const TransactionObserver& observer);

// The memory and scratchpad transactions below, but for Copy Scratchpad, first prove with chipAnswers
// that the chip is there, and end with Status::NoDevice before anything else when it is not.

// Reads the whole data memory from address 0000h.
Result readDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                      const TransactionObserver& observer);

// Writes `image` (the whole data memory) page by page through the scratchpad. Each page is read
// back before it is copied; a page the chip did not take stops the write before its copy. Given
// the memory as it was just read (`memoryNow`, the whole memory), pages that already equal the
// image are not written: nothing is sent for them.
Result writeDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       std::span<const std::uint8_t> image, const TransactionObserver& observer,
                       std::span<const std::uint8_t> memoryNow = {});

// Reads TA1, TA2, E/S and the whole scratchpad.
Result readScratchpad(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                      const TransactionObserver& observer);

// Writes `data` (the whole scratchpad) to target address TA2:TA1.
Result writeScratchpad(link::BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                       std::span<const std::uint8_t> data, const TransactionObserver& observer);

// Commits the scratchpad with the authorization bytes TA1, TA2, E/S.
Result copyScratchpad(link::BridgeSession& bus, const RomCode& rom, const ScratchpadRegisters& authorization,
                      const TransactionObserver& observer);

} // namespace orvalin::onewire
