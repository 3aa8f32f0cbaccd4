#include "onewire/transactions.h"

#include "onewire/crc.h"

#include <algorithm>
#include <vector>

namespace orvalin::onewire
{

namespace
{

constexpr int kRomBits = 64;

void report(const std::function<void(int)>& progress, int done, int total)
{
    if (progress)
        progress(done * 100 / total);
}

// Runs a transaction body and turns a link failure inside it into its result: nothing more is sent
// after the failing packet, and what the body had read so far stays in the result.
template <typename Body> Result guarded(Result& result, Body&& body)
{
    try {
        body();
    } catch (const link::LinkFailure& failure) {
        result.status = Result::Status::LinkFailed;
        result.linkError = failure.error();
    }
    return std::move(result);
}

void testByte(Result& result, const TransactionObserver& observer, std::uint8_t value)
{
    result.test = value;
    if (observer.testByte)
        observer.testByte(value);
}

// The byte read after a transaction's data, taken when its answer is in.
void readTestByte(link::BridgeSession& bus, Result& result, const TransactionObserver& observer)
{
    bus.readByteLater([&result, &observer](std::uint8_t value) { testByte(result, observer, value); });
}

// A read whose value is only kept.
void readInto(link::BridgeSession& bus, std::uint8_t& into, link::Millis afterAnswer = link::kPacketPause)
{
    bus.readByteLater([&into](std::uint8_t value) { into = value; }, afterAnswer);
}

// A read whose value is thrown away (the inverted CRC-16 after a full scratchpad).
void readAndDrop(link::BridgeSession& bus)
{
    bus.readByteLater({});
}

// What a page read back from the scratchpad must show before it may be copied: the page's own
// target address, E/S of a full page with no partial byte and no earlier copy, and its data.
std::optional<Refusal> readBackRefusal(int page, int pageSize, const ScratchpadRegisters& readBack,
                                       const ScratchpadRegisters& wanted,
                                       std::span<const std::uint8_t> expected,
                                       const std::vector<std::uint8_t>& data)
{
    Refusal refusal;
    refusal.page = page;
    refusal.pageSize = pageSize;
    refusal.firstAddress = page * pageSize;
    refusal.readBack = readBack;
    refusal.wanted = wanted;
    if (readBack != wanted) {
        refusal.field = readBack.ta1 != wanted.ta1   ? Refusal::Field::TA1
                        : readBack.ta2 != wanted.ta2 ? Refusal::Field::TA2
                                                     : Refusal::Field::ES;
        const auto pick = [&refusal](const ScratchpadRegisters& registers) {
            return refusal.field == Refusal::Field::TA1   ? registers.ta1
                   : refusal.field == Refusal::Field::TA2 ? registers.ta2
                                                          : registers.es;
        };
        refusal.expected = pick(wanted);
        refusal.got = pick(readBack);
        return refusal;
    }
    refusal.field = Refusal::Field::Data;
    refusal.count = 0;
    for (std::size_t j = 0; j < expected.size(); ++j) {
        if (data[j] == expected[j])
            continue;
        if (refusal.count++ == 0) {
            refusal.firstAddress = page * pageSize + static_cast<int>(j);
            refusal.expected = expected[j];
            refusal.got = data[j];
        }
    }
    if (refusal.count == 0)
        return std::nullopt;
    return refusal;
}

Refusal copyRefusal(std::optional<int> page, int pageSize, int firstAddress, std::uint8_t status)
{
    Refusal refusal;
    refusal.field = Refusal::Field::CopyStatus;
    refusal.page = page;
    refusal.pageSize = page ? pageSize : 0;
    refusal.expected = kCopyDonePattern;
    refusal.got = status;
    refusal.firstAddress = firstAddress;
    return refusal;
}

bool stopRequested(const TransactionObserver& observer)
{
    return observer.stopRequested && observer.stopRequested();
}

// The chip must answer before a transaction trusts what the bus returns (a read from nobody is all
// FFh) or writes to it.
bool absent(link::BridgeSession& bus, const RomCode& rom, Result& result)
{
    if (chipAnswers(bus, rom))
        return false;
    bus.finish();
    result.status = Result::Status::NoDevice;
    return true;
}

bool stopped(link::BridgeSession& bus, const TransactionObserver& observer, Result& result)
{
    if (!stopRequested(observer))
        return false;
    bus.finish();
    result.status = Result::Status::Stopped;
    return true;
}

} // namespace

void matchRom(link::BridgeSession& bus, const RomCode& rom)
{
    bus.reset();
    bus.writeByte(command::kMatchRom);
    for (std::uint8_t byte : rom)
        bus.writeByte(byte);
}

bool chipAnswers(link::BridgeSession& bus, const RomCode& rom)
{
    matchRom(bus, rom);
    bus.writeByte(command::kReadScratchpad, kFunctionCommandPause);
    readAndDrop(bus); // TA1
    readAndDrop(bus); // TA2
    std::uint8_t es = 0xFF;
    readInto(bus, es);
    bus.reset(); // every answer is in by now
    return (es & status::kAlwaysZero) == 0;
}

Result scanNetwork(link::BridgeSession& bus, const TransactionObserver& observer)
{
    Result result;
    bus.clearAnswerDelays();
    return guarded(result, [&] {
        RomCode current{};
        int lastDiscrepancy = -1;
        bool finished = false;
        while (!finished) {
            std::uint8_t romCrc = 0;
            int lastZero = -1;
            bus.reset();
            bus.writeByte(command::kSearchRom);
            for (int j = 0; j < kRomBits; ++j) {
                const int idBit = bus.readBit();
                const int complementBit = bus.readBit();
                const auto byteIndex = static_cast<std::size_t>(j / 8);
                const auto mask = static_cast<std::uint8_t>(1U << (j % 8));
                int direction = 0;
                if (idBit != complementBit) {
                    direction = idBit;
                } else if (idBit == 1) {
                    result.status = Result::Status::TwoOnes;
                    return;
                } else {
                    if (j == lastDiscrepancy)
                        direction = 1;
                    else if (j > lastDiscrepancy)
                        direction = 0;
                    else
                        direction = (current[byteIndex] & mask) != 0 ? 1 : 0;
                    if (direction == 0)
                        lastZero = j;
                }
                current[byteIndex] = static_cast<std::uint8_t>(direction ? current[byteIndex] | mask
                                                                         : current[byteIndex] & ~mask);
                romCrc = crc8Bit(romCrc, direction);
                bus.writeBit(direction);
                report(observer.progress, j + 1, kRomBits);
            }
            lastDiscrepancy = lastZero;
            finished = lastZero < 0;
            if (romCrc != 0) {
                result.status = Result::Status::CrcError;
                return;
            }
            // On a bus that answers consistently every pass finds a code of its own, and the passes
            // end. A repeated code, or more passes than any bus carries devices, ends the scan: a
            // faulty bus or bridge must never keep it running.
            if (std::find(result.roms.begin(), result.roms.end(), current) != result.roms.end() ||
                (!finished && static_cast<int>(result.roms.size()) + 1 >= kMostDevicesOnABus)) {
                result.status = Result::Status::SearchInconsistent;
                return;
            }
            result.roms.push_back(current);
            if (observer.deviceFound)
                observer.deviceFound(static_cast<int>(result.roms.size()), current);
        }
        bus.finish();
        result.typicalAnswerDelay = bus.typicalAnswerDelay();
    });
}

Result readDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                      const TransactionObserver& observer)
{
    Result result;
    return guarded(result, [&] {
        if (absent(bus, rom, result))
            return;
        matchRom(bus, rom);
        bus.writeByte(command::kReadMemory, kFunctionCommandPause);
        bus.writeByte(0x00); // TA1
        bus.writeByte(0x00); // TA2
        result.data.reserve(static_cast<std::size_t>(chip.dataMemorySize));
        for (int i = 0; i < chip.dataMemorySize; ++i) {
            if (stopped(bus, observer, result))
                return;
            bus.readByteLater([&result, &observer, &chip, i](std::uint8_t value) {
                result.data.push_back(value);
                report(observer.progress, i + 1, chip.dataMemorySize);
                if (observer.dataByte)
                    observer.dataByte(i, value);
            });
        }
        bus.pause(kLoopEndPause);
        readTestByte(bus, result, observer);
        bus.reset();
        bus.finish();
    });
}

Result writeDataMemory(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       std::span<const std::uint8_t> image, const TransactionObserver& observer,
                       std::span<const std::uint8_t> memoryNow)
{
    const int pageSize = chip.scratchpadSize;
    const int pages = chip.dataMemorySize / pageSize;
    const ScratchpadRegisters fullPage{0, 0, static_cast<std::uint8_t>(pageSize - 1)};
    Result result;
    return guarded(result, [&] {
        if (absent(bus, rom, result))
            return;
        std::vector<std::uint8_t> readBack(static_cast<std::size_t>(pageSize));
        for (int page = 0; page < pages; ++page) {
            if (stopped(bus, observer, result))
                return;
            const int base = page * pageSize;
            ScratchpadRegisters wanted = fullPage;
            wanted.ta1 = static_cast<std::uint8_t>(base & 0xFF);
            wanted.ta2 = static_cast<std::uint8_t>(base >> 8);
            const auto pageData =
                image.subspan(static_cast<std::size_t>(base), static_cast<std::size_t>(pageSize));
            if (memoryNow.size() == image.size() &&
                std::ranges::equal(pageData, memoryNow.subspan(static_cast<std::size_t>(base),
                                                               static_cast<std::size_t>(pageSize)))) {
                ++result.pagesSkipped;
                result.pagesCommitted = page + 1;
                report(observer.progress, base + pageSize, chip.dataMemorySize);
                continue;
            }

            // Load the scratchpad.
            matchRom(bus, rom);
            bus.writeByte(command::kWriteScratchpad, kFunctionCommandPause);
            bus.writeByte(wanted.ta1);
            bus.writeByte(wanted.ta2);
            for (int j = 0; j < pageSize; ++j) {
                bus.writeByte(pageData[static_cast<std::size_t>(j)]);
                report(observer.progress, base + j + 1, chip.dataMemorySize);
            }
            bus.pause(kLoopEndPause);
            readAndDrop(bus); // inverted CRC-16, low byte
            readAndDrop(bus); // inverted CRC-16, high byte
            readTestByte(bus, result, observer);

            // Read it back for the authorization bytes.
            bus.reset(kPhaseResetPause);
            matchRom(bus, rom);
            bus.writeByte(command::kReadScratchpad, kFunctionCommandPause);
            ScratchpadRegisters authorization;
            readInto(bus, authorization.ta1);
            readInto(bus, authorization.ta2);
            readInto(bus, authorization.es);
            for (std::uint8_t& byte : readBack)
                readInto(bus, byte, kReadBackPause);
            bus.pause(kLoopEndPause);
            readTestByte(bus, result, observer);
            bus.collect(); // the check below needs every byte of the read-back

            if (auto refusal = readBackRefusal(page, pageSize, authorization, wanted, pageData, readBack)) {
                bus.reset();
                bus.finish();
                result.status = Result::Status::Refused;
                result.refusal = refusal;
                return;
            }

            // Commit the page.
            bus.reset(kPhaseResetPause);
            matchRom(bus, rom);
            bus.writeByte(command::kCopyScratchpad, kFunctionCommandPause);
            bus.writeByte(authorization.ta1);
            bus.writeByte(authorization.ta2);
            bus.writeByte(authorization.es, kCopyAuthorizationPause);
            readTestByte(bus, result, observer);
            bus.reset(kPhaseResetPause); // the status is in by now
            const std::uint8_t status = result.test.value_or(0xFF);
            if (!copyConfirmed(status)) {
                bus.finish();
                result.status = Result::Status::Refused;
                result.refusal = copyRefusal(page, pageSize, base, status);
                return;
            }
            result.pagesCommitted = page + 1;
        }
        bus.finish();
    });
}

Result readScratchpad(link::BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                      const TransactionObserver& observer)
{
    Result result;
    return guarded(result, [&] {
        if (absent(bus, rom, result))
            return;
        matchRom(bus, rom);
        bus.writeByte(command::kReadScratchpad, kFunctionCommandPause);
        result.registers = ScratchpadRegisters{};
        for (ScratchpadRegister reg :
             {ScratchpadRegister::TA1, ScratchpadRegister::TA2, ScratchpadRegister::ES}) {
            bus.readByteLater([&result, &observer, reg](std::uint8_t value) {
                ScratchpadRegisters& registers = *result.registers;
                (reg == ScratchpadRegister::TA1   ? registers.ta1
                 : reg == ScratchpadRegister::TA2 ? registers.ta2
                                                  : registers.es) = value;
                if (observer.registerByte)
                    observer.registerByte(reg, value);
            });
        }
        for (int j = 0; j < chip.scratchpadSize; ++j) {
            bus.readByteLater([&result, &observer, &chip, j](std::uint8_t value) {
                result.data.push_back(value);
                report(observer.progress, j + 1, chip.scratchpadSize);
                if (observer.dataByte)
                    observer.dataByte(j, value);
            });
        }
        bus.pause(kLoopEndPause);
        readTestByte(bus, result, observer);
        bus.reset();
        bus.finish();
    });
}

Result writeScratchpad(link::BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                       std::span<const std::uint8_t> data, const TransactionObserver& observer)
{
    Result result;
    return guarded(result, [&] {
        if (absent(bus, rom, result))
            return;
        matchRom(bus, rom);
        bus.writeByte(command::kWriteScratchpad, kFunctionCommandPause);
        bus.writeByte(ta1);
        bus.writeByte(ta2);
        const int size = static_cast<int>(data.size());
        for (int i = 0; i < size; ++i) {
            bus.writeByte(data[static_cast<std::size_t>(i)]);
            report(observer.progress, i + 1, size);
        }
        bus.pause(kLoopEndPause);
        readAndDrop(bus);
        readAndDrop(bus);
        readTestByte(bus, result, observer);
        bus.reset();
        bus.finish();
    });
}

Result copyScratchpad(link::BridgeSession& bus, const RomCode& rom, const ScratchpadRegisters& authorization,
                      const TransactionObserver& observer)
{
    Result result;
    return guarded(result, [&] {
        matchRom(bus, rom);
        bus.writeByte(command::kCopyScratchpad, kFunctionCommandPause);
        bus.writeByte(authorization.ta1);
        bus.writeByte(authorization.ta2);
        bus.writeByte(authorization.es, kCopyAuthorizationPause);
        readTestByte(bus, result, observer);
        bus.reset(); // the status is in by now
        bus.finish();
        const std::uint8_t status = result.test.value_or(0xFF);
        if (!copyConfirmed(status)) {
            result.status = Result::Status::Refused;
            result.refusal =
                copyRefusal(std::nullopt, 0, (authorization.ta2 << 8 | authorization.ta1), status);
        }
    });
}

} // namespace orvalin::onewire
