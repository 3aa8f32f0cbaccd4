#pragma once

#include "onewire/rom.h"
#include "sim/onewire_device.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

namespace orvalin::sim
{

// A DS24B33 (DS2433-compatible) 1-Wire EEPROM as its public datasheet describes it: 512 bytes of
// data memory in 16 pages of 32, a 32-byte scratchpad with the target address registers TA1, TA2
// and the status register E/S (ending offset E[4:0], partial-byte flag PF, authorization flag AA).
//
// Protocol sequences modelled, after Match/Skip/Search/Read ROM:
//   Write Scratchpad 0Fh TA1 TA2 <data to the end of the scratchpad> <inverted CRC-16> FF...
//   Read Scratchpad  AAh -> TA1 TA2 E/S <data from T[4:0] to the end> <inverted CRC-16> FF...
//   Copy Scratchpad  55h TA1 TA2 E/S -> (tPROG) AA AA ... when the three bytes match and PF is
//                    clear, otherwise FF FF ...
//   Read Memory      F0h TA1 TA2 -> <data to 01FFh> FF...
class Ds24b33 final : public OneWireDevice
{
public:
    static constexpr int kMemorySize = 512;
    static constexpr int kScratchpadSize = 32;
    static constexpr std::uint8_t kFlagPF = 0x20;
    static constexpr std::uint8_t kFlagAA = 0x80;
    static constexpr Nanos kProgrammingTime{5'000'000}; // tPROG, at most 5 ms

    explicit Ds24b33(const onewire::RomCode& rom);

    const onewire::RomCode& rom() const { return rom_; }
    std::array<std::uint8_t, kMemorySize>& memory() { return memory_; }
    const std::array<std::uint8_t, kScratchpadSize>& scratchpad() const { return scratchpad_; }
    std::uint8_t ta1() const { return ta1_; }
    std::uint8_t ta2() const { return ta2_; }
    std::uint8_t es() const { return es_; }

    // A faulty part: after this many copies every further one is refused as if the authorization
    // did not match (0 refuses all; negative, the default, never refuses).
    int copiesBeforeRefusing = -1;
    // The byte a finished copy reads as: the chip sends alternating ones and zeros, so a master may see
    // AAh or 55h depending on where its read falls.
    std::uint8_t donePattern = 0xAA;
    // Called after each copy into the data memory (the simulator saves the image then).
    std::function<void()> onCopied;

    void resetPulse(Moment now) override;
    bool drive(Moment now) override;
    void sample(bool level, Moment now) override;

private:
    enum class State {
        Idle, // deselected: waits for a reset
        RomCommand,
        SearchRom,
        MatchRom,
        FunctionCommand,
        ReadMemoryAddress,
        WriteScratchpadAddress,
        WriteScratchpadData,
        CopyAuthorization,
        Transmit,
    };
    enum class Filler { Ones, Alternating };

    void receivedByte(std::uint8_t value, Moment now);
    void transmit(std::deque<std::uint8_t> bytes, Filler filler, State after = State::Transmit);
    std::uint8_t currentTxByte() const;
    bool romBit(int position) const
    {
        return ((rom_[static_cast<std::size_t>(position / 8)] >> (position % 8)) & 1U) != 0;
    }
    int targetAddress() const { return (ta2_ << 8 | ta1_) & (kMemorySize - 1); }

    onewire::RomCode rom_;
    std::array<std::uint8_t, kMemorySize> memory_{};
    std::array<std::uint8_t, kScratchpadSize> scratchpad_{};
    std::uint8_t ta1_ = 0;
    std::uint8_t ta2_ = 0;
    std::uint8_t es_ = kFlagPF; // no valid scratchpad data after power-up

    State state_ = State::Idle;
    // receiving
    std::uint8_t rxByte_ = 0;
    int rxBits_ = 0;
    int rxCount_ = 0; // bytes received in the current state
    std::uint8_t rxHeld_[3]{};
    // ROM functions
    int romPosition_ = 0;
    int searchPhase_ = 0; // 0 send the bit, 1 its complement, 2 read the master's direction
    bool matching_ = true;
    // Write Scratchpad
    int writeOffset_ = 0;
    std::uint16_t crc_ = 0;
    // transmitting
    std::deque<std::uint8_t> txQueue_;
    Filler txFiller_ = Filler::Ones;
    State afterTx_ = State::Transmit;
    int txBit_ = 0;
    long long txFillerCount_ = 0;
    Nanos programmingEnds_{};
    int copies_ = 0;
};

// A ROM code with the given family and 48-bit serial number and a correct CRC.
onewire::RomCode makeRom(std::uint64_t serial, std::uint8_t family = onewire::kFamilyDS24B33);
// `count` distinct DS24B33 ROM codes, the same for the same seed.
std::vector<onewire::RomCode> generateRoms(int count, std::uint64_t seed = 1);

} // namespace orvalin::sim
