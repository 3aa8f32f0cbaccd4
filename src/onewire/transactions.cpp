#include "onewire/transactions.h"

#include "common/hex.h"
#include "onewire/crc.h"

#include <cstdio>
#include <vector>

namespace orvalin::onewire {

using link::BridgeSession;
using link::kCopyAuthorizationPause;
using link::kFunctionCommandPause;
using link::kLoopEndPause;
using link::kPhaseResetPause;
using link::kReadBackPause;

namespace {

constexpr int kRomBits = 64;

void report(const std::function<void(int)>& progress, int done, int total)
{
    if (progress)
        progress(done * 100 / total);
}

void reportTest(const TransactionObserver& observer, std::uint8_t value)
{
    if (observer.testByte)
        observer.testByte(value);
}

std::string address(int value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

std::string pageName(int page, int pageSize)
{
    return "Страница " + std::to_string(page) + " (адреса " + address(page * pageSize) + "h–" +
           address(page * pageSize + pageSize - 1) + "h)";
}

// What a page read back from the scratchpad must show before it may be copied: the page's own
// target address, E/S of a full page with no partial byte and no earlier copy, and its data.
std::string readBackProblem(int page, int pageSize, const std::uint8_t (&authorization)[3], std::uint8_t ta1,
                            std::uint8_t ta2, std::span<const std::uint8_t> expected,
                            const std::vector<std::uint8_t>& readBack)
{
    const auto fullPageStatus = static_cast<std::uint8_t>(pageSize - 1);
    if (authorization[0] != ta1 || authorization[1] != ta2 || authorization[2] != fullPageStatus) {
        return pageName(page, pageSize) + ": устройство не приняло данные в блокнот — прочитаны TA1 " +
               hexByte(authorization[0]) + ", TA2 " + hexByte(authorization[1]) + ", E/S " +
               hexByte(authorization[2]) + ", ожидались " + hexByte(ta1) + ", " + hexByte(ta2) + ", " +
               hexByte(fullPageStatus) + ". Копирование не выполнялось.";
    }
    int differing = 0;
    int first = -1;
    for (std::size_t j = 0; j < expected.size(); ++j) {
        if (readBack[j] != expected[j]) {
            ++differing;
            if (first < 0)
                first = static_cast<int>(j);
        }
    }
    if (differing == 0)
        return {};
    const auto j = static_cast<std::size_t>(first);
    return pageName(page, pageSize) + ": данные в блокноте отличаются от записанных — адрес " +
           address(page * pageSize + first) + "h: записано " + hexByte(expected[j]) + ", прочитано " +
           hexByte(readBack[j]) + " (всего отличий: " + std::to_string(differing) +
           "). Копирование не выполнялось.";
}

} // namespace

void matchRom(BridgeSession& bus, const RomCode& rom)
{
    bus.reset();
    bus.writeByte(command::kMatchRom);
    for (std::uint8_t byte : rom)
        bus.writeByte(byte);
}

Outcome scanNetwork(BridgeSession& bus, const TransactionObserver& observer)
{
    return guarded([&] {
        RomCode current{};
        int lastDiscrepancy = -1;
        int count = 0;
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
                    return Outcome{Outcome::Kind::TwoOnes, {}};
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
            if (romCrc != 0)
                return Outcome{Outcome::Kind::CrcError, {}};
            ++count;
            if (observer.deviceFound)
                observer.deviceFound(count, current);
        }
        bus.finish();
        return Outcome::success();
    });
}

Outcome readDataMemory(BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       const TransactionObserver& observer)
{
    return guarded([&] {
        matchRom(bus, rom);
        bus.writeByte(command::kReadMemory, kFunctionCommandPause);
        bus.writeByte(0x00); // TA1
        bus.writeByte(0x00); // TA2
        for (int i = 0; i < chip.dataMemorySize; ++i) {
            const std::uint8_t value = bus.readByte();
            report(observer.progress, i + 1, chip.dataMemorySize);
            if (observer.dataByte)
                observer.dataByte(i, value);
        }
        bus.pause(kLoopEndPause);
        reportTest(observer, bus.readByte());
        bus.reset();
        bus.finish();
        return Outcome::success();
    });
}

Outcome writeDataMemory(BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                        std::span<const std::uint8_t> image, const TransactionObserver& observer)
{
    const int pageSize = chip.scratchpadSize;
    const int pages = chip.dataMemorySize / pageSize;
    return guarded([&] {
        std::vector<std::uint8_t> readBack(static_cast<std::size_t>(pageSize));
        for (int page = 0; page < pages; ++page) {
            const int base = page * pageSize;
            const auto ta1 = static_cast<std::uint8_t>(base & 0xFF);
            const auto ta2 = static_cast<std::uint8_t>(base >> 8);
            const auto pageData = image.subspan(static_cast<std::size_t>(base), static_cast<std::size_t>(pageSize));

            // Load the scratchpad.
            matchRom(bus, rom);
            bus.writeByte(command::kWriteScratchpad, kFunctionCommandPause);
            bus.writeByte(ta1);
            bus.writeByte(ta2);
            for (int j = 0; j < pageSize; ++j) {
                bus.writeByte(pageData[static_cast<std::size_t>(j)]);
                report(observer.progress, base + j + 1, chip.dataMemorySize);
            }
            bus.pause(kLoopEndPause);
            bus.readByte(); // inverted CRC-16, low byte
            bus.readByte(); // inverted CRC-16, high byte
            reportTest(observer, bus.readByte());

            // Read it back for the authorization bytes.
            bus.reset(kPhaseResetPause);
            matchRom(bus, rom);
            bus.writeByte(command::kReadScratchpad, kFunctionCommandPause);
            std::uint8_t authorization[3];
            for (std::uint8_t& byte : authorization)
                byte = bus.readByte();
            for (std::uint8_t& byte : readBack)
                byte = bus.readByte(kReadBackPause);
            bus.pause(kLoopEndPause);
            reportTest(observer, bus.readByte());

            const std::string problem = readBackProblem(page, pageSize, authorization, ta1, ta2, pageData, readBack);
            if (!problem.empty()) {
                bus.reset();
                bus.finish();
                return Outcome::refused(problem);
            }

            // Commit the page.
            bus.reset(kPhaseResetPause);
            matchRom(bus, rom);
            bus.writeByte(command::kCopyScratchpad, kFunctionCommandPause);
            bus.writeByte(authorization[0]);
            bus.writeByte(authorization[1]);
            bus.writeByte(authorization[2], kCopyAuthorizationPause);
            const std::uint8_t status = bus.readByte();
            reportTest(observer, status);
            bus.reset(kPhaseResetPause);
            if (!copyConfirmed(status)) {
                bus.finish();
                return Outcome::refused(pageName(page, pageSize) +
                                        ": устройство не выполнило копирование блокнота в память — после E/S "
                                        "прочитан байт " +
                                        hexByte(status) + " вместо AA.");
            }
        }
        bus.finish();
        return Outcome::success();
    });
}

Outcome readScratchpad(BridgeSession& bus, const RomCode& rom, const ChipParameters& chip,
                       const TransactionObserver& observer)
{
    return guarded([&] {
        matchRom(bus, rom);
        bus.writeByte(command::kReadScratchpad, kFunctionCommandPause);
        for (ScratchpadRegister reg : {ScratchpadRegister::TA1, ScratchpadRegister::TA2, ScratchpadRegister::ES}) {
            const std::uint8_t value = bus.readByte();
            if (observer.registerByte)
                observer.registerByte(reg, value);
        }
        for (int j = 0; j < chip.scratchpadSize; ++j) {
            const std::uint8_t value = bus.readByte();
            report(observer.progress, j + 1, chip.scratchpadSize);
            if (observer.dataByte)
                observer.dataByte(j, value);
        }
        bus.pause(kLoopEndPause);
        reportTest(observer, bus.readByte());
        bus.reset();
        bus.finish();
        return Outcome::success();
    });
}

Outcome writeScratchpad(BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                        std::span<const std::uint8_t> data, const TransactionObserver& observer)
{
    return guarded([&] {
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
        bus.readByte();
        bus.readByte();
        reportTest(observer, bus.readByte());
        bus.reset();
        bus.finish();
        return Outcome::success();
    });
}

Outcome copyScratchpad(BridgeSession& bus, const RomCode& rom, std::uint8_t ta1, std::uint8_t ta2,
                       std::uint8_t es, const TransactionObserver& observer)
{
    return guarded([&] {
        matchRom(bus, rom);
        bus.writeByte(command::kCopyScratchpad, kFunctionCommandPause);
        bus.writeByte(ta1);
        bus.writeByte(ta2);
        bus.writeByte(es, kCopyAuthorizationPause);
        const std::uint8_t status = bus.readByte();
        reportTest(observer, status);
        bus.reset();
        bus.finish();
        if (!copyConfirmed(status))
            return Outcome::refused("Устройство не выполнило копирование блокнота в память: после E/S прочитан байт " +
                                    hexByte(status) + " вместо AA или 55.");
        return Outcome::success();
    });
}

} // namespace orvalin::onewire
