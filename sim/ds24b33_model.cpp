#include "sim/ds24b33_model.h"

#include "onewire/crc.h"
#include "onewire/ds24b33.h"

#include <algorithm>
#include <vector>

namespace orvalin::sim
{

namespace
{

constexpr std::uint8_t kSearchRom = 0xF0;
constexpr std::uint8_t kReadRom = 0x33;
constexpr std::uint8_t kMatchRom = 0x55;
constexpr std::uint8_t kSkipRom = 0xCC;

void appendInvertedCrc(std::deque<std::uint8_t>& bytes, std::uint16_t crc)
{
    const auto inverted = static_cast<std::uint16_t>(~crc);
    bytes.push_back(static_cast<std::uint8_t>(inverted & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(inverted >> 8));
}

} // namespace

Ds24b33::Ds24b33(const onewire::RomCode& rom) : rom_(rom)
{
    memory_.fill(0xFF);
}

void Ds24b33::resetPulse(Moment)
{
    // A write cut short inside a byte leaves the partial-byte flag.
    if (state_ == State::WriteScratchpadData && rxBits_ != 0)
        es_ = static_cast<std::uint8_t>(es_ | kFlagPF);
    state_ = State::RomCommand;
    rxByte_ = 0;
    rxBits_ = 0;
    rxCount_ = 0;
}

bool Ds24b33::drive(Moment now)
{
    switch (state_) {
    case State::SearchRom:
        if (searchPhase_ == 0)
            return romBit(romPosition_);
        if (searchPhase_ == 1)
            return !romBit(romPosition_);
        return true;
    case State::Transmit:
        if (now.late < programmingEnds_)
            return true; // busy programming: the line is left alone
        return ((currentTxByte() >> txBit_) & 1U) != 0;
    default:
        return true;
    }
}

void Ds24b33::sample(bool level, Moment now)
{
    switch (state_) {
    case State::Idle:
        return;
    case State::SearchRom:
        if (searchPhase_ < 2) {
            ++searchPhase_;
            return;
        }
        if (level != romBit(romPosition_)) {
            state_ = State::Idle; // the master took the other branch
            return;
        }
        searchPhase_ = 0;
        if (++romPosition_ == 64)
            state_ = State::FunctionCommand;
        return;
    case State::Transmit:
        if (now.late < programmingEnds_)
            return;
        if (++txBit_ == 8) {
            txBit_ = 0;
            if (!txQueue_.empty()) {
                txQueue_.pop_front();
                if (txQueue_.empty() && afterTx_ != State::Transmit) {
                    state_ = afterTx_;
                    rxBits_ = 0;
                    rxCount_ = 0;
                }
            } else {
                ++txFillerCount_;
            }
        }
        return;
    default:
        break;
    }
    if (level)
        rxByte_ = static_cast<std::uint8_t>(rxByte_ | (1U << rxBits_));
    if (++rxBits_ == 8) {
        const std::uint8_t value = rxByte_;
        rxByte_ = 0;
        rxBits_ = 0;
        receivedByte(value, now);
    }
}

std::uint8_t Ds24b33::currentTxByte() const
{
    if (!txQueue_.empty())
        return txQueue_.front();
    return txFiller_ == Filler::Alternating ? donePattern : 0xFF;
}

void Ds24b33::transmit(std::deque<std::uint8_t> bytes, Filler filler, State after)
{
    state_ = State::Transmit;
    txQueue_ = std::move(bytes);
    txFiller_ = filler;
    afterTx_ = after;
    txBit_ = 0;
    txFillerCount_ = 0;
}

void Ds24b33::receivedByte(std::uint8_t value, Moment now)
{
    switch (state_) {
    case State::RomCommand:
        switch (value) {
        case kSearchRom:
            state_ = State::SearchRom;
            romPosition_ = 0;
            searchPhase_ = 0;
            break;
        case kMatchRom:
            state_ = State::MatchRom;
            rxCount_ = 0;
            matching_ = true;
            break;
        case kSkipRom:
            state_ = State::FunctionCommand;
            break;
        case kReadRom:
            transmit({rom_.begin(), rom_.end()}, Filler::Ones, State::FunctionCommand);
            break;
        default:
            state_ = State::Idle;
        }
        return;

    case State::MatchRom:
        if (value != rom_[static_cast<std::size_t>(rxCount_)]) {
            state_ = State::Idle;
            return;
        }
        if (++rxCount_ == 8)
            state_ = State::FunctionCommand;
        return;

    case State::FunctionCommand:
        rxCount_ = 0;
        switch (value) {
        case onewire::command::kReadMemory:
            state_ = State::ReadMemoryAddress;
            break;
        case onewire::command::kWriteScratchpad:
            state_ = State::WriteScratchpadAddress;
            break;
        case onewire::command::kCopyScratchpad:
            state_ = State::CopyAuthorization;
            break;
        case onewire::command::kReadScratchpad: {
            std::deque<std::uint8_t> bytes{ta1_, ta2_, es_};
            for (int offset = ta1_ & 0x1F; offset < kScratchpadSize; ++offset)
                bytes.push_back(scratchpad_[static_cast<std::size_t>(offset)]);
            std::vector<std::uint8_t> covered{onewire::command::kReadScratchpad};
            covered.insert(covered.end(), bytes.begin(), bytes.end());
            appendInvertedCrc(bytes, onewire::crc16(covered));
            transmit(std::move(bytes), Filler::Ones);
            break;
        }
        default:
            state_ = State::Idle;
        }
        return;

    case State::ReadMemoryAddress:
        rxHeld_[rxCount_++] = value;
        if (rxCount_ == 2) {
            ta1_ = rxHeld_[0];
            ta2_ = static_cast<std::uint8_t>(rxHeld_[1] & 0x01); // the upper address bits read as zero
            std::deque<std::uint8_t> bytes(memory_.begin() + targetAddress(), memory_.end());
            transmit(std::move(bytes), Filler::Ones);
        }
        return;

    case State::WriteScratchpadAddress:
        rxHeld_[rxCount_++] = value;
        if (rxCount_ == 2) {
            const std::uint8_t supplied[] = {onewire::command::kWriteScratchpad, rxHeld_[0], rxHeld_[1]};
            crc_ = onewire::crc16(supplied);
            ta1_ = rxHeld_[0];
            ta2_ = static_cast<std::uint8_t>(rxHeld_[1] & 0x01);
            writeOffset_ = ta1_ & 0x1F;
            // E[4:0] starts at the target offset; PF stays set until a full data byte arrives.
            es_ = static_cast<std::uint8_t>(kFlagPF | writeOffset_);
            state_ = State::WriteScratchpadData;
        }
        return;

    case State::WriteScratchpadData: {
        scratchpad_[static_cast<std::size_t>(writeOffset_)] = value;
        es_ = static_cast<std::uint8_t>(writeOffset_); // PF and AA clear: a valid write
        const std::uint8_t data[] = {value};
        crc_ = onewire::crc16(data, crc_);
        if (++writeOffset_ == kScratchpadSize) {
            std::deque<std::uint8_t> bytes;
            appendInvertedCrc(bytes, crc_);
            transmit(std::move(bytes), Filler::Ones);
        }
        return;
    }

    case State::CopyAuthorization:
        rxHeld_[rxCount_++] = value;
        if (rxCount_ == 3) {
            const bool worn = copiesBeforeRefusing >= 0 && copies_ >= copiesBeforeRefusing;
            const bool authorized = rxHeld_[0] == ta1_ && rxHeld_[1] == ta2_ && rxHeld_[2] == es_ &&
                                    (es_ & kFlagPF) == 0 && !worn;
            if (!authorized) {
                transmit({}, Filler::Ones);
                return;
            }
            const int pageBase = targetAddress() & ~(kScratchpadSize - 1);
            for (int offset = ta1_ & 0x1F; offset <= (es_ & 0x1F); ++offset)
                memory_[static_cast<std::size_t>(pageBase + offset)] =
                    scratchpad_[static_cast<std::size_t>(offset)];
            es_ = static_cast<std::uint8_t>(es_ | kFlagAA);
            ++copies_;
            programmingEnds_ = now.early + kProgrammingTime;
            transmit({}, Filler::Alternating);
            if (onCopied)
                onCopied();
        }
        return;

    default:
        return;
    }
}

onewire::RomCode makeRom(std::uint64_t serial, std::uint8_t family)
{
    onewire::RomCode rom{};
    rom[0] = family;
    for (std::size_t i = 0; i < 6; ++i)
        rom[i + 1] = static_cast<std::uint8_t>(serial >> (8 * i));
    rom[7] = onewire::crc8(std::span<const std::uint8_t>(rom.data(), 7));
    return rom;
}

std::vector<onewire::RomCode> generateRoms(int count, std::uint64_t seed)
{
    std::vector<onewire::RomCode> roms;
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
    while (static_cast<int>(roms.size()) < count) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const onewire::RomCode rom = makeRom((state >> 16) & 0xFFFFFFFFFFFFULL);
        if (std::find(roms.begin(), roms.end(), rom) == roms.end())
            roms.push_back(rom);
    }
    return roms;
}

} // namespace orvalin::sim
