#pragma once

#include "link/clock.h"
#include "link/link_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvalin::link
{

// The byte pipe to the bridge: the serial port in the program, a simulated bridge in tests.
class Transport
{
public:
    virtual ~Transport() = default;
    // Hands all of `bytes` to the line and returns when that is done; false if the write failed.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // Waits at most `limit` for input and returns the moment some is there, with everything queued
    // then (up to into.size() bytes). Returns 0 when nothing arrived in time or the line failed.
    virtual std::size_t read(std::span<std::uint8_t> into, Nanos limit) = 0;
    // Drops whatever is queued in either direction.
    virtual void purge() = 0;
};

struct OpenResult {
    std::unique_ptr<Transport> transport; // set on success
    LinkError failure; // meaningful when transport is empty: Open, ReadSettings or WriteSettings
};

// Opens a bridge line by the name the user typed.
class PortOpener
{
public:
    virtual ~PortOpener() = default;
    virtual OpenResult open(const std::string& portName) = 0;
};

} // namespace orvalin::link
