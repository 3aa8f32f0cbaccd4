// Every transaction against a bridge whose answers come from the fuzzer: missing, extra, garbage,
// late. Whatever comes, the transaction ends with a result (no crash, no hang), and after a check
// that failed nothing but the closing reset goes out: no copy after a bad read-back, nothing after
// an absent chip, nothing after a failed send or a missing answer.
#include "onewire/transactions.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

using namespace orvalin;
using onewire::Result;

namespace
{

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The far end of the line, answering each read command with what the fuzzer says: on time, late,
// with extra bytes, with garbage, or never. Answers arrive in the order of their reads, on the
// virtual clock.
class FuzzedBridge final : public link::Transport
{
public:
    FuzzedBridge(const std::uint8_t* data, std::size_t size, link::VirtualClock& clock)
        : data_(data), size_(size), clock_(clock)
    {
    }

    bool write(std::span<const std::uint8_t> bytes) override
    {
        check(!sendFailed_); // nothing may be sent once a send has failed
        const bool read = bytes[0] == 0x62 || bytes[0] == 0x64;
        // Before anything but a read, the program has taken an answer for every read it sent: after a
        // read that got none, only reads may leave.
        check(read || outstanding_.empty());
        if (next() == 0xEE) {
            sendFailed_ = true;
            return false;
        }
        packets.emplace_back(bytes.begin(), bytes.end());
        if (read) {
            outstanding_.push_back(packets.size() - 1);
            plan();
        }
        return true;
    }

    std::size_t read(std::span<std::uint8_t> into, link::Nanos limit) override
    {
        const link::Nanos deadline = clock_.now() + limit;
        if (arriving_.empty() || arriving_.front().at > deadline) {
            clock_.sleepUntil(deadline);
            return 0;
        }
        clock_.sleepUntil(arriving_.front().at);
        std::size_t count = 0;
        while (count < into.size() && !arriving_.empty() && arriving_.front().at <= clock_.now()) {
            const std::uint8_t byte = arriving_.front().value;
            arriving_.pop_front();
            into[count++] = byte;
            // The program takes bytes as the answers of its reads in order and drops what is left
            // over; so does this record of what it took.
            if (!outstanding_.empty()) {
                answers[outstanding_.front()] = byte;
                outstanding_.pop_front();
            }
        }
        return count;
    }

    void purge() override {}

    std::vector<std::vector<std::uint8_t>> packets;
    std::map<std::size_t, std::uint8_t>
        answers; // what the program took as each read's answer, by packet index

private:
    struct Arrival {
        link::Nanos at;
        std::uint8_t value;
    };

    // What comes back for the read just sent.
    void plan()
    {
        const std::uint8_t how = next();
        if (how < 0x10 || position_ >= size_)
            return; // no answer at all
        const link::Nanos earliest = arriving_.empty() ? clock_.now() : arriving_.back().at;
        const link::Nanos at =
            std::max(earliest, clock_.now() + link::Micros(750) +
                                   (how < 0x30 ? link::Millis(how & 0x1F) : link::Millis(0)));
        const std::size_t count = 1 + how % 3; // extra bytes now and then
        for (std::size_t i = 0; i < count; ++i)
            arriving_.push_back({at, next()});
    }

    std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0x00; }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    link::VirtualClock& clock_;
    std::deque<Arrival> arriving_;
    std::deque<std::size_t> outstanding_; // reads sent whose answer the program has not taken
    bool sendFailed_ = false;
};

bool isRead(const std::vector<std::uint8_t>& packet)
{
    return packet[0] == 0x62 || packet[0] == 0x64;
}

// What went out after the last packet equal to `marker`.
std::vector<std::vector<std::uint8_t>> after(const std::vector<std::vector<std::uint8_t>>& packets,
                                             const std::vector<std::uint8_t>& marker)
{
    for (std::size_t i = packets.size(); i-- > 0;) {
        if (packets[i] == marker)
            return {packets.begin() + static_cast<std::ptrdiff_t>(i) + 1, packets.end()};
    }
    return packets;
}

// What went out after the last read command.
std::vector<std::vector<std::uint8_t>> afterLastRead(const std::vector<std::vector<std::uint8_t>>& packets)
{
    std::size_t last = packets.size();
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (isRead(packets[i]))
            last = i;
    }
    if (last == packets.size())
        return packets;
    return {packets.begin() + static_cast<std::ptrdiff_t>(last) + 1, packets.end()};
}

// Every Copy Scratchpad of a Write Data Memory must follow a read-back that showed the page exactly
// as written: TA1 and TA2 of the page, E/S 1Fh, the page's 32 bytes; and must send those TA1, TA2, E/S.
void checkEveryCopyWasEarned(const FuzzedBridge& far, const std::vector<std::uint8_t>& image)
{
    const auto& packets = far.packets;
    std::vector<std::uint8_t> readBack; // TA1, TA2, E/S, 32 data bytes
    bool collecting = false;
    int page = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const auto& packet = packets[i];
        if (packet == std::vector<std::uint8_t>{0x61, 0xAA}) {
            readBack.clear();
            collecting = true;
        } else if (collecting && packet[0] == 0x62 && far.answers.count(i) && readBack.size() < 35) {
            readBack.push_back(far.answers.at(i));
        } else if (packet[0] == 0x60 && i + 13 < packets.size() &&
                   packets[i + 1] == std::vector<std::uint8_t>{0x61, 0x55} &&
                   packets[i + 10] == std::vector<std::uint8_t>{0x61, 0x55}) {
            // reset, Match ROM, eight ROM bytes, Copy Scratchpad, TA1, TA2, E/S
            const int base = page * 32;
            check(readBack.size() == 35);
            check(readBack[0] == static_cast<std::uint8_t>(base & 0xFF) && readBack[1] == (base >> 8) &&
                  readBack[2] == 0x1F);
            check(std::equal(readBack.begin() + 3, readBack.end(), image.begin() + base));
            check(packets[i + 11][1] == readBack[0] && packets[i + 12][1] == readBack[1] &&
                  packets[i + 13][1] == readBack[2]);
            ++page;
            collecting = false;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    link::VirtualClock clock;
    link::LinkState state;
    auto bridge = std::make_unique<FuzzedBridge>(data + 1, size - 1, clock);
    FuzzedBridge& far = *bridge;
    state.PortHandle = std::move(bridge);
    link::Pacer pacer(clock);
    link::BridgeSession bus(state, pacer);

    const onewire::RomCode rom{0x23, 0x21, 0x63, 0x8B, 0x4A, 0x9B, 0x52, 0xE7};
    std::vector<std::uint8_t> image(512);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i);
    Result result;
    const int which = data[0] % 6;
    switch (which) {
    case 0:
        result = onewire::scanNetwork(bus, {});
        break;
    case 1:
        result = onewire::readDataMemory(bus, rom, onewire::kDS24B33, {});
        break;
    case 2:
        result = onewire::writeDataMemory(bus, rom, onewire::kDS24B33, image, {});
        break;
    case 3:
        result = onewire::readScratchpad(bus, rom, onewire::kDS24B33, {});
        break;
    case 4:
        result = onewire::writeScratchpad(bus, rom, 0x40, 0x00, std::span(image.data(), 32), {});
        break;
    default:
        result = onewire::copyScratchpad(bus, rom, {0x40, 0x00, 0x1F}, {});
        break;
    }

    if (which == 2)
        checkEveryCopyWasEarned(far, image);
    const auto tail = afterLastRead(far.packets);
    switch (result.status) {
    case Result::Status::Ok:
        check(!result.linkError && !result.refusal);
        break;
    case Result::Status::LinkFailed:
        check(result.linkError.has_value());
        break;
    case Result::Status::Refused: {
        check(which == 2 || which == 5);
        check(result.refusal.has_value());
        check(result.pagesCommitted <= 15);
        if (result.refusal->field == onewire::Refusal::Field::CopyStatus) {
            // The copy was not confirmed: only the closing reset follows its status read.
            check(tail == std::vector<std::vector<std::uint8_t>>{{0x60}});
            break;
        }
        // A page that failed its read-back is never copied: after its Read Scratchpad come only the
        // reads of the read-back and the closing reset.
        const auto readBack = after(far.packets, {0x61, 0xAA});
        check(!readBack.empty() && readBack.back() == std::vector<std::uint8_t>{0x60});
        for (std::size_t i = 0; i + 1 < readBack.size(); ++i)
            check(readBack[i] == std::vector<std::uint8_t>{0x62});
        break;
    }
    case Result::Status::NoDevice:
        check(which >= 1 && which <= 4);
        check(far.packets.size() == 15); // the proof and nothing after it
        break;
    case Result::Status::TwoOnes:
        check(which == 0 && tail.empty());
        break;
    case Result::Status::CrcError:
    case Result::Status::SearchInconsistent:
        check(which == 0 && tail.size() == 1 && tail[0][0] == 0x63);
        break;
    case Result::Status::Stopped:
        std::abort(); // nobody asked
    }
    return 0;
}
