#pragma once

#include "link/clock.h"
#include "link/link_error.h"
#include "onewire/rom.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace orvalin::onewire
{

// TA1, TA2 and E/S, as a chip reports them or as a transaction needs them.
struct ScratchpadRegisters {
    std::uint8_t ta1 = 0;
    std::uint8_t ta2 = 0;
    std::uint8_t es = 0;
    friend bool operator==(const ScratchpadRegisters&, const ScratchpadRegisters&) = default;
};

// A chip that did not do what it was asked: the page it was about and what differed.
struct Refusal {
    enum class Field {
        TA1,        // the scratchpad read back names another target address (low byte)
        TA2,        // ... (high byte)
        ES,         // E/S is not the full page's 1Fh (a partial byte, a short write, a copied page)
        Data,       // the scratchpad read back holds other data than was written
        CopyStatus, // after a copy the chip did not answer with the done pattern
    };
    Field field = Field::Data;
    std::optional<int> page;   // the page of a Write Data Memory; none for a copy started by hand
    int pageSize = 0;          // with a page: the chip's page size, which gives the page's addresses
    std::uint8_t expected = 0; // the first value that differed, as it should have been
    std::uint8_t got = 0;      // ... as the chip gave it
    int firstAddress = 0;      // Data: the first differing memory address; otherwise the page's first
    int count = 1;             // Data: how many bytes differ; otherwise 1
    // TA1, TA2, E/S as read back and as they should have been (the register fields only).
    ScratchpadRegisters readBack;
    ScratchpadRegisters wanted;

    friend bool operator==(const Refusal&, const Refusal&) = default;
};

// How a transaction ended, and what it read. Nothing here is a sentence: each front end words it.
struct Result {
    enum class Status {
        Ok,
        LinkFailed,         // the line failed: see linkError (step Send or Receive)
        TwoOnes,            // search: a bit and its complement both read 1 (nobody answered)
        CrcError,           // search: a ROM code failed its CRC-8
        SearchInconsistent, // search: a pass found a code already found, or more passes than a bus
                            // holds devices: the bus or the bridge answers inconsistently
        Refused,            // the chip refused: see refusal
        NoDevice,           // the addressed chip did not answer: it is not on the bus
        Stopped,            // stopped on request between two steps (a write: after a whole page)
    };

    Status status = Status::Ok;
    std::optional<link::LinkError> linkError;
    std::optional<Refusal> refusal;

    std::vector<std::uint8_t> data;               // bytes read, from the first on (as far as it got)
    std::optional<ScratchpadRegisters> registers; // Read Scratchpad
    std::optional<std::uint8_t> test;             // the byte read after the data (after a copy: its status)
    std::vector<RomCode> roms;                    // the scan's finds, in the order found
    int pagesCommitted = 0;                       // Write Data Memory: pages that hold the image now
    int pagesSkipped = 0;                         // ... of them, pages left alone as already equal
    // The scan, which waits for every answer: how long after its read command an answer typically
    // came. Much over the bridge's own time (under 1 ms) means an adapter holds the answers back.
    std::optional<link::Nanos> typicalAnswerDelay;

    bool ok() const { return status == Status::Ok; }
    // Failures that leave the line in doubt end the connection; a chip's refusal, an absent chip and
    // a stop do not.
    bool dropsConnection() const
    {
        return status == Status::LinkFailed || status == Status::TwoOnes || status == Status::CrcError ||
               status == Status::SearchInconsistent;
    }
};

} // namespace orvalin::onewire
