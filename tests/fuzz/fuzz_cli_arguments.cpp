// Any command line (NUL-separated words) through orvalin-cli, against a simulated bench on the
// virtual clock: no crash, no hang, and always one of the documented exit codes. The words are kept
// inside a scratch folder, which becomes the working directory and holds the backups: a slash in them is
// dropped, so no command reaches a file outside it (give the fuzzer absolute paths for its corpus).
#include "cli/cli.h"
#include "sim/simulated_bench.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <cstdint>
#include <cstdlib>

using namespace orvalin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir scratch;
    static const bool inScratch = QDir::setCurrent(scratch.path());
    if (!inScratch)
        std::abort();

    QStringList arguments;
    QByteArray word;
    for (std::size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            arguments << QString::fromUtf8(word).remove(u'/');
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (arguments.size() > 16)
        return 0;

    link::VirtualClock clock;
    sim::SimulatedBench bench({sim::makeRom(1), sim::makeRom(2, 0x28)});
    sim::SimPortOpener opener(bench, clock, "sim");
    QByteArray input(300, '\x42');
    QBuffer in(&input);
    QBuffer out;
    QBuffer err;
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    int asked = 0;
    cli::Environment environment{
        opener,
        clock,
        in,
        out,
        err,
        QStringLiteral("sim"),
        false,
        [] {
            return std::vector<link::PortInfo>{link::PortInfo{"/dev/ttyS0", {}, {}, {}, {}, {}}};
        },
        [&asked, size] { return ++asked > static_cast<int>(size) * 40 ? SIGINT : 0; },
        scratch.filePath(QStringLiteral("backups"))};
    const int code = cli::run(arguments, environment);
    const bool documented = (code >= cli::kSuccess && code <= cli::kNoDevice) || code == 128 + SIGINT;
    if (!documented)
        std::abort();
    return 0;
}
