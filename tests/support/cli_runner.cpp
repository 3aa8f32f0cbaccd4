#include "cli_runner.h"

#include <QBuffer>
#include <QFile>

namespace orvalin::testing
{

std::vector<link::PortInfo> knownPorts()
{
    link::PortInfo uart;
    uart.path = "/dev/ttyS0";
    link::PortInfo ftdi;
    ftdi.path = "/dev/ttyUSB0";
    ftdi.description = "FT232R USB UART";
    ftdi.manufacturer = "FTDI";
    ftdi.serialNumber = "A10K3B2X";
    ftdi.vendorId = 0x0403;
    ftdi.productId = 0x6001;
    return {uart, ftdi};
}

CliInProcess::CliInProcess(const std::vector<onewire::RomCode>& roms)
    : bench(roms), opener(bench, clock, "sim")
{
}

CliResult CliInProcess::run(QStringList arguments, const QByteArray& input)
{
    arguments.prepend(QStringLiteral("sim"));
    arguments.prepend(QStringLiteral("--port"));
    return runBare(arguments, input);
}

CliResult CliInProcess::runBare(const QStringList& arguments, const QByteArray& input)
{
    QByteArray inBytes = input;
    QBuffer in(&inBytes);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    cli::Environment environment{opener,     clock,      in,        out, err, {}, progressToTerminal,
                                 knownPorts, stopSignal, backupRoot};
    CliResult result;
    result.code = cli::run(arguments, environment);
    result.rawOut = out.data();
    result.out = QString::fromUtf8(out.data());
    result.err = QString::fromUtf8(err.data());
    return result;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void changeByteUnderTheWrite(CliInProcess& cli, const QByteArray& image, int address, std::uint8_t value,
                             bool& changed)
{
    constexpr int kFirstPages = 15 * 32;
    changed = false;
    cli.stopSignal = [&cli, image, address, value, &changed] {
        if (!changed && memoryOf(cli.bench, 0).left(kFirstPages) == image.left(kFirstPages)) {
            cli.bench.device(0).memory()[static_cast<std::size_t>(address)] = value;
            changed = true;
        }
        return 0;
    };
}

QByteArray memoryOf(sim::SimulatedBench& bench, int device)
{
    const auto& memory = bench.device(device).memory();
    return QByteArray(reinterpret_cast<const char*>(memory.data()), static_cast<qsizetype>(memory.size()));
}

} // namespace orvalin::testing
