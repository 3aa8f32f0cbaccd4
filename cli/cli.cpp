/*
 * Implements orvalin-cli's commands and the run entry point. run parses the arguments, answers
 * --version and --help itself, then finds the command's function in a table and calls it. Each
 * command checks its options and positionals, opens a Line to the bridge, picks its chips with
 * targets, runs onewire transactions on line.bus() and reports through Output as text lines and
 * JSON fields. Failures travel as a thrown Stop carrying an exit code, a message and extra JSON
 * fields, which run hands to Output::finish. write and verify share one loop over the chips, and a
 * chip's failure lets the next chip still run.
 */
#include "cli/cli.h"

#include "cli/command_support.h"
#include "files/image_file.h"
#include "onewire/chips.h"
#include "onewire/transactions.h"

#include <QMap>

namespace orvalin::cli
{

namespace
{

// clang-format off
const char* const kUsageText = R"(Usage: orvalin-cli [--port PORT] [--json] COMMAND [OPTIONS] [FILE]

Programs DS24B33 1-Wire EEPROMs through a Merrowgate bridge on a serial port.

Commands:
  ports                                list the serial ports the system knows
  scan                                 list the ROM codes on the 1-Wire bus
  read [--rom ROM] [--format F] FILE   read the whole data memory into FILE ('-': standard output)
  write [--rom ROM|--all] [--no-verify] [--pad] [--format F] [--no-backup] FILE
                                       write the image FILE into the whole memory
  verify [--rom ROM|--all] [--pad] [--format F] FILE
                                       read the memory and compare it with FILE
  diff [--rom ROM] FILE                list where the chip's memory differs from FILE
  diff FILE1 FILE2                     list where two image files differ
  program [--each] [--serial SPEC] [--log LOG] [--no-backup] [--rom ROM] FILE
                                       write and verify a chip, or with --each every new chip
                                       that comes onto the bus until Ctrl-C
  backups [--rom ROM]                  list the backups kept of each chip's memory
  dump [--rom ROM]                     print the memory as a hex dump
  scratchpad read [--rom ROM]          print TA1, TA2, E/S and the scratchpad
  scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE
                                       write FILE's first 32 bytes to the scratchpad
  copy --ta1 XX --ta2 XX --es XX [--rom ROM]
                                       copy the scratchpad to memory with these authorization bytes

Options:
  --port PORT   the bridge's serial port: a name such as ttyUSB0 or a path (default: $ORVALIN_PORT)
  --rom ROM     the chip to address: 16 hex digits, blanks allowed, with its correct CRC byte.
                Without it a command scans the bus and uses the only chip there; with several it
                stops and lists them.
  --all         write or verify every DS24B33 on the bus, one after another
  --no-verify   after writing, do not read the memory back and compare it (write compares by
                default; --verify, the default, is still accepted)
  --pad         accept a raw image shorter than 512 bytes and fill the rest with FFh
  --format F    the image file's format: raw, ihex (Intel HEX), srec (Motorola S-record) or dump
                (hex dump text). Read from a file named as a text format (.hex, .ihx, .srec,
                .s19, .s28, .s37, .mot, .txt, .dump) or from standard input, it is recognised
                by content; any other file is raw; written, it follows the extension, raw
                otherwise.
  --all-pages   write and program: write every page, also those the backup read shows already
                equal to the image (they are left alone otherwise; with --no-backup every page
                is written)
  --no-backup   do not keep the chip's memory before writing it. Otherwise write and program
                first read the memory and save it under the user's data folder
                (orvalin/backups/ROM/TIME.bin); if that fails, nothing is written. (copy keeps
                none: a read of the memory would change the registers its bytes must match.)
  --fast        end a read's pauses as soon as the bridge's answer has arrived (writes, resets
                and copies keep their full pauses): reads and scans take about half the time
  --json        print one JSON document: every result obtained, then the error if there was one
  --help        show this text, or a command's own help after the command
  --version     show the program's version
  --            end of the options: what follows is an argument even if it starts with '-'

Before it reads or writes a chip, every command proves that the chip is on the bus.

Exit codes:
  0    success
  1    verify or diff found differences, a chip refused (the page and what differed are named),
       a ROM code failed its CRC check, or a chip of a batch failed
  2    usage error
  3    link failure (open, configuration, send, receive)
  4    file error (unreadable, a bad record, not 512 bytes, not writable, a backup or log that
       cannot be saved)
  5    no device on the bus, or the chip asked for does not answer
  130  stopped by SIGINT (Ctrl-C), 143 by SIGTERM: a write first finishes the page in progress,
       its copy included, and says which pages were written; a read leaves no file behind
)";

// Each command's own help, printed by --help after the command. run looks the command up here and
// falls back to the general usage text for any name without an entry, including no command at all.
const QMap<QString, QString> kCommandHelp{
    {QStringLiteral("ports"), QStringLiteral(R"(Usage: orvalin-cli ports

Lists the serial ports the system knows, one a line.
)")},
    {QStringLiteral("scan"), QStringLiteral(R"(Usage: orvalin-cli --port PORT scan

Searches the 1-Wire bus and prints each ROM code found, in the order found, as eight
pairs of hex digits, then the chip's name (DS24B33; a chip of another family as
"unknown family 2Dh": Orvalin refuses to read or write it). An empty bus exits with 5.
With --json, "devices" lists the ROM codes and "chips" each with its family and chip.
)")},
    {QStringLiteral("read"), QStringLiteral(R"(Usage: orvalin-cli --port PORT read [--rom ROM] [--format F] FILE

Reads the 512 bytes of data memory into FILE ('-' for standard output). The file is
written only once the whole memory has been read, in the format --format names or its
extension shows: .hex Intel HEX, .srec/.s19/.s28/.s37 S-record, .txt hex dump, raw
otherwise.
)")},
    {QStringLiteral("write"), QStringLiteral(R"(Usage: orvalin-cli --port PORT write [--rom ROM | --all] [--no-verify] [--pad] [--format F]
                                   [--no-backup] FILE

Writes the image FILE ('-' for standard input) page by page through the scratchpad.
FILE is raw, Intel HEX, S-record or a hex dump (by its extension and content, or --format); a
record with a bad checksum, an address outside 0000h-01FFh or an overlap stops the
command with the file's line before anything is sent. A raw image must be 512 bytes;
with --pad a shorter one is filled with FFh; addresses the other formats leave out are
written FFh. Before the first page, the memory is read and kept as a backup (see
'backups'); --no-backup skips that. Each page is read back before it is copied; a page
the chip did not take stops the write, naming the page and what differed. Afterwards the
whole memory is read back and compared with the image (exit 1 if it differs);
--no-verify skips that. --all writes every DS24B33 on the bus
in turn. SIGINT or SIGTERM stop the write after the page in progress, its copy included.
)")},
    {QStringLiteral("verify"), QStringLiteral(R"(Usage: orvalin-cli --port PORT verify [--rom ROM | --all] [--pad] [--format F] FILE

Reads the memory and compares it with the image FILE (any format 'write' takes); lists
the first 16 differing addresses with both values and counts them all. Exit code 1 when
anything differs.
)")},
    {QStringLiteral("diff"), QStringLiteral(R"(Usage: orvalin-cli --port PORT diff [--rom ROM] [--format F] FILE
       orvalin-cli diff [--format F] FILE1 FILE2

Compares the chip's memory with the image FILE, or two image files with each other
(no bridge needed), and lists the first 16 differing addresses with both values and
the count of all. Exit code 0 when they are equal, 1 when they differ.
)")},
    {QStringLiteral("backups"), QStringLiteral(R"(Usage: orvalin-cli backups [--rom ROM]

Lists the backups kept before writes, oldest first: the chip's ROM code, the time (UTC)
and the file. Each is a raw 512-byte image that 'write' takes back.
)")},
    {QStringLiteral("program"), QStringLiteral(R"(Usage: orvalin-cli --port PORT program [--rom ROM] [--each] [--serial SPEC] [--log LOG]
                                     [--no-backup] [--format F] [--pad] FILE

Writes the image FILE to a chip and verifies it (the backup first, as 'write' does).

--each      waits for chips and programs every new one found on the bus, one at a time,
            until SIGINT (Ctrl-C) or SIGTERM; a chip done in this run is not written again.
            A chip that failed is tried again once it has left the bus and come back.
--serial ADDR:START[:STEP[:WIDTH[:ENDIAN]]]
            stamps a counter into each chip's image: WIDTH bytes (1-8, default 4) at hex
            address ADDR, little (le, the default) or big (be) endian, START for the first
            chip and STEP (default 1) more for each chip after it. Every chip tried takes
            its own number, so no two chips ever carry the same one.
--log LOG   appends a line for every chip to LOG, CSV (.csv) or JSON lines (.jsonl):
            time, ROM, operation, the file's SHA-256, serial, result, duration, backup and
            detail. Each line is on disk before the next chip starts.

Progress on a terminal shows the chip, the page and the time left. Exit code 0 when every
chip succeeded, 1 when one failed, 130/143 when a signal stopped a chip in the middle.
)")},
    {QStringLiteral("dump"), QStringLiteral(R"(Usage: orvalin-cli --port PORT dump [--rom ROM]

Reads the memory and prints it as a hex dump, eight bytes a line with their characters.
)")},
    {QStringLiteral("scratchpad"), QStringLiteral(R"(Usage: orvalin-cli --port PORT scratchpad read [--rom ROM]
       orvalin-cli --port PORT scratchpad write --ta1 XX --ta2 XX [--rom ROM] FILE

Reads the scratchpad with its TA1, TA2 and E/S bytes, or writes FILE's first 32 bytes
(a shorter file leaves the rest FFh) to it for target address TA2:TA1.
)")},
    {QStringLiteral("copy"), QStringLiteral(R"(Usage: orvalin-cli --port PORT copy --ta1 XX --ta2 XX --es XX [--rom ROM]

Copies the scratchpad to memory. The three bytes must be the ones a scratchpad read
reports; the chip refuses the copy otherwise (exit code 1). No backup is kept: reading
the memory loads the chip's target address registers, and the bytes would no longer
match them.
)")},
};
// clang-format on

// --- commands -------------------------------------------------------------------------------

int commandPorts(Environment& env, const Options& options, Output& out)
{
    // ports takes no options and no arguments.
    allowOnly(options, {});
    expectPositional(options, 0, {});
    QJsonArray ports;
    // Without a systemPorts function the loop sees no ports. It prints nothing and still succeeds
    // with an empty array.
    for (const link::PortInfo& port : env.systemPorts ? env.systemPorts() : std::vector<link::PortInfo>{}) {
        QJsonObject entry{{QStringLiteral("path"), QString::fromStdString(port.path)}};
        QStringList about;
        // Empty values are left out of both the JSON entry and the text details.
        const auto add = [&](const char* key, const std::string& value, const QString& shown) {
            if (value.empty())
                return;
            entry[QLatin1String(key)] = QString::fromStdString(value);
            about << shown;
        };
        add("description", port.description, QString::fromStdString(port.description));
        add("manufacturer", port.manufacturer, QString::fromStdString(port.manufacturer));
        // Shown only when both ids are known, each as four zero-padded hex digits, e.g. 0x12 and
        // 0xab give 0012:00ab.
        if (port.vendorId && port.productId) {
            const QString id = QStringLiteral("%1:%2")
                                   .arg(*port.vendorId, 4, 16, QLatin1Char('0'))
                                   .arg(*port.productId, 4, 16, QLatin1Char('0'));
            entry[QStringLiteral("vidPid")] = id;
            about << id;
        }
        add("serialNumber", port.serialNumber,
            QStringLiteral("serial %1").arg(QString::fromStdString(port.serialNumber)));
        ports << entry;
        const QString path = QString::fromStdString(port.path);
        // A port with no details prints its path alone. Otherwise it prints the path, two blanks
        // and the details joined by ", ".
        out.text(about.isEmpty() ? path
                                 : QStringLiteral("%1  %2").arg(path, about.join(QStringLiteral(", "))));
    }
    out.set(QStringLiteral("ports"), ports);
    return kSuccess;
}

int commandScan(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {});
    expectPositional(options, 0, {});
    Line line(env, options, out);
    QJsonArray devices;
    QJsonArray chips;
    // Each chip gets a text line and an entry in both arrays, in the order the scan found them.
    for (const RomCode& rom : line.scan()) {
        const QString chip = QString::fromStdString(onewire::chipNameFor(rom));
        devices << romArgument(rom);
        chips << QJsonObject{{QStringLiteral("rom"), romArgument(rom)},
                             {QStringLiteral("family"), hexText(rom[0])},
                             {QStringLiteral("chip"), onewire::chipFor(rom) ? chip : QString()}};
        out.text(QStringLiteral("%1  %2").arg(romArgument(rom), chip));
    }
    out.set(QStringLiteral("devices"), devices);
    out.set(QStringLiteral("chips"), chips);
    return kSuccess;
}

int commandRead(Environment& env, const Options& options, Output& out)
{
    // read allows only --rom and --format, and takes exactly one FILE.
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--format")});
    expectPositional(options, 1, QStringLiteral("read needs a FILE"));
    const QString file = options.positional.first();
    // Rejected before any port is opened.
    if (file == QLatin1String("-") && out.json())
        throw Stop{
            kUsage, QStringLiteral("read - writes the bytes to standard output; leave out --json"), {}};
    // The ROM and format are checked before the Line is opened, so bad options fail without
    // touching the bridge.
    romOption(options);
    const files::ImageFormat format = saveFormat(options, file);
    Line line(env, options, out);
    // read works on the first chip targets returns.
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    const QByteArray bytes = files::encodeImage(memory, format);
    // Nothing touches the file before the whole memory is in hand, and then it is replaced at once.
    if (file == QLatin1String("-")) {
        out.bytes(bytes);
        return kSuccess;
    }
    // A returned error text becomes a file error; no error means the file was written.
    if (const auto error = files::writeImageFile(file, bytes))
        throw Stop{kFileError, QStringLiteral("cannot write %1").arg(*error), {}};
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("file"), file);
    out.set(QStringLiteral("bytes"), kMemorySize);
    out.note(QStringLiteral("Read %1 bytes from %2 into %3").arg(kMemorySize).arg(romArgument(rom), file));
    return kSuccess;
}

// One chip of a write or verify. Fills `result` with what was done; throws to end the whole command
// (the line failed, or the user asked to stop), and returns the chip's own exit code otherwise.
int writeOrVerifyChip(Environment& env, Line& line, const RomCode& rom, const Options& options,
                      const Output& out, bool write, const std::vector<std::uint8_t>& image,
                      QJsonObject& result, QString& summary)
{
    const QString file = options.positional.first();
    if (write) {
        // The backup comes before any page is written. When none is returned, as with --no-backup,
        // the result gets no backup field.
        const auto backup = backUpBeforeWriting(
            env, line, rom, options, out.progress(QStringLiteral("Reading %1").arg(romArgument(rom))));
        if (backup) {
            result[QStringLiteral("backup")] = backup->path;
            summary += QStringLiteral("backup %1, ").arg(backup->path);
        }
        onewire::TransactionObserver observer;
        observer.progress = out.progress(QStringLiteral("Writing %1").arg(romArgument(rom)));
        // stopRequested lets the write end between pages once a stop has been asked for.
        observer.stopRequested = line.stopRequest();
        const Result written = onewire::writeDataMemory(line.bus(), rom, onewire::kDS24B33, image, observer,
                                                        memoryToSkipBy(backup, options));
        // pagesCommitted includes the skipped pages, so the number written is the difference, e.g.
        // 16 committed with 10 skipped reports 6 written.
        result[QStringLiteral("pagesWritten")] = written.pagesCommitted - written.pagesSkipped;
        result[QStringLiteral("pagesSkipped")] = written.pagesSkipped;
        // A stop throws with kStoppedBySignal plus the signal number, so each signal gives its own
        // exit code. The message says how many pages were committed.
        if (written.status == Result::Status::Stopped) {
            const int signal = line.stopSignal();
            const QString message = writeStoppedText(signal, written.pagesCommitted);
            summary += message;
            throw Stop{kStoppedBySignal + signal, QStringLiteral("%1: %2").arg(romArgument(rom), message),
                       failureJson(written)};
        }
        // Any result other than a stop goes through line.checked before the chip counts as
        // written.
        line.checked(written, &rom);
        result[QStringLiteral("written")] = true;
        summary += writtenText(written, kPages);
    }
    // A write is read back and compared unless the user says not to: a page the chip took and then
    // lost, or changed after its copy, shows only there.
    if (!write || !options.noVerify) {
        // The comparison reads the whole memory again, also right after a write.
        const Comparison comparison = compare(image, readMemory(line, rom, out));
        result[QStringLiteral("match")] = comparison.count == 0;
        result[QStringLiteral("differing")] = comparison.count;
        result[QStringLiteral("differences")] = comparison.differences;
        // After a write, the verify text follows the write text behind a comma. Differences add a
        // summary and one line for each listed difference.
        summary += (write ? QStringLiteral(", ") : QString()) +
                   (comparison.count == 0
                        ? QStringLiteral("verified, equal to %1").arg(file)
                        : differSummary(comparison.count, file) + u'\n' + comparison.lines.join(u'\n'));
        // Any difference gives this chip the mismatch code; the loop in commandWriteOrVerify keeps
        // the worst code.
        if (comparison.count > 0)
            return kMismatchOrRefusal;
    }
    return kSuccess;
}

// write and verify share the loop over the chips and the report.
int commandWriteOrVerify(Environment& env, const Options& options, Output& out, bool write)
{
    // write accepts four more options than verify.
    QStringList allowed{QStringLiteral("--rom"), QStringLiteral("--all"), QStringLiteral("--pad"),
                        QStringLiteral("--format")};
    if (write)
        allowed << QStringLiteral("--verify") << QStringLiteral("--no-verify")
                << QStringLiteral("--no-backup") << QStringLiteral("--all-pages");
    allowOnly(options, allowed);
    expectPositional(options, 1, QStringLiteral("%1 needs a FILE").arg(options.command));
    romOption(options);
    // The image is read and checked before the Line is opened, so a bad file stops the command
    // before anything is sent.
    const std::vector<std::uint8_t> image = readImage(env, options.positional.first(), options).bytes;
    Line line(env, options, out);
    int exitCode = kSuccess;
    bool first = true;
    // The true argument lets targets return several chips, as --all asks.
    for (const RomCode& rom : targets(line, options, true)) {
        // A stop request is honoured between chips, never before the first one.
        if (!first)
            line.stopIfAsked(QStringLiteral("before %1").arg(romArgument(rom)));
        first = false;
        QJsonObject result{{QStringLiteral("rom"), romArgument(rom)}};
        QString summary = romArgument(rom) + QStringLiteral(": ");
        try {
            // The worst code wins, e.g. one chip equal (kSuccess) and one differing end the
            // command with kMismatchOrRefusal.
            exitCode = std::max(
                exitCode, writeOrVerifyChip(env, line, rom, options, out, write, image, result, summary));
        } catch (const Stop& stop) {
            // The failed chip's result carries the message and the Stop's extra fields. It is
            // added before any rethrow, so the chip appears in the report either way.
            result[QStringLiteral("error")] = stop.message;
            for (auto field = stop.fields.begin(); field != stop.fields.end(); ++field)
                result[field.key()] = field.value();
            out.addResult(result);
            // The line is gone, or the user asked to stop: nothing more can be done.
            if (stop.code == kLinkFailure || stop.code > kStoppedBySignal)
                throw;
            // Other failures, such as a refusal, mark only this chip, and the loop goes on to the
            // next one.
            exitCode = std::max(exitCode, stop.code);
            out.text(summary + QStringLiteral("failed: ") + stop.message);
            continue;
        }
        out.addResult(result);
        out.text(summary);
    }
    return exitCode;
}

int commandDump(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 0, {});
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const std::vector<std::uint8_t> memory = readMemory(line, rom, out);
    // The same lines go to the text output and to the JSON "lines" array, with the raw bytes as
    // "memory".
    const QStringList lines = hexDump(memory);
    for (const QString& text : lines)
        out.text(text);
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("memory"), hexString(memory));
    out.set(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    return kSuccess;
}

int commandScratchpadRead(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    // The one positional is the word "read" itself, which commandScratchpad dispatched on.
    expectPositional(options, 1, {});
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const Result read = line.checked(onewire::readScratchpad(line.bus(), rom, onewire::kDS24B33, {}), &rom);
    // Missing registers show as zeros, and a missing test byte as 0.
    const onewire::ScratchpadRegisters registers = read.registers.value_or(onewire::ScratchpadRegisters{});
    const std::uint8_t test = read.test.value_or(0);
    out.text(QStringLiteral("TA1 %1  TA2 %2  E/S %3  Test %4")
                 .arg(hexText(registers.ta1), hexText(registers.ta2), hexText(registers.es), hexText(test)));
    for (const QString& text : hexDump(read.data))
        out.text(text);
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("ta1"), hexText(registers.ta1));
    out.set(QStringLiteral("ta2"), hexText(registers.ta2));
    out.set(QStringLiteral("es"), hexText(registers.es));
    out.set(QStringLiteral("data"), hexString(read.data));
    out.set(QStringLiteral("test"), hexText(test));
    return kSuccess;
}

int commandScratchpadWrite(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2")});
    // Two positionals are needed: the word "write" and FILE.
    expectPositional(options, 2, QStringLiteral("scratchpad write needs one FILE"));
    // Both bytes are parsed before the file is read and before the line is opened, so a bad value
    // costs no I/O.
    const std::uint8_t ta1 = byteOption(options.ta1, "ta1");
    const std::uint8_t ta2 = byteOption(options.ta2, "ta2");
    // Takes at most kScratchpadSize leading bytes of the file.
    const std::vector<std::uint8_t> data = readLeading(env, options.positional[1], kScratchpadSize);
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    const Result written = line.checked(onewire::writeScratchpad(line.bus(), rom, ta1, ta2, data, {}), &rom);
    const std::uint8_t test = written.test.value_or(0);
    out.text(QStringLiteral("Scratchpad written for address %1%2; Test %3")
                 .arg(hexText(ta2), hexText(ta1), hexText(test)));
    out.set(QStringLiteral("rom"), romArgument(rom));
    out.set(QStringLiteral("written"), true);
    out.set(QStringLiteral("test"), hexText(test));
    return kSuccess;
}

int commandScratchpad(Environment& env, const Options& options, Output& out)
{
    // value(0) gives an empty string when no word follows, which falls through to the usage error.
    const QString action = options.positional.value(0);
    if (action == QLatin1String("read"))
        return commandScratchpadRead(env, options, out);
    if (action == QLatin1String("write"))
        return commandScratchpadWrite(env, options, out);
    throw Stop{kUsage, QStringLiteral("scratchpad needs 'read' or 'write'"), {}};
}

int commandCopy(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--ta1"), QStringLiteral("--ta2"),
                        QStringLiteral("--es")});
    expectPositional(options, 0, {});
    // All three bytes are parsed from their options before the line is opened.
    const onewire::ScratchpadRegisters authorization{
        byteOption(options.ta1, "ta1"), byteOption(options.ta2, "ta2"), byteOption(options.es, "es")};
    romOption(options);
    Line line(env, options, out);
    const RomCode rom = targets(line, options, false).front();
    out.set(QStringLiteral("rom"), romArgument(rom));
    // No backup here: reading the memory would load the chip's target address registers, and the
    // authorization bytes given would no longer match them.
    const Result copy = onewire::copyScratchpad(line.bus(), rom, authorization, {});
    // copied and status are set before checked, so out holds them even when checked throws for a
    // refused copy.
    out.set(QStringLiteral("copied"), copy.ok());
    if (copy.test)
        out.set(QStringLiteral("status"), hexText(*copy.test));
    line.checked(copy, &rom);
    // Without a test byte the text shows 0.
    out.text(QStringLiteral("Copied; the chip answered %1").arg(hexText(copy.test.value_or(0))));
    return kSuccess;
}

} // namespace

int run(const QStringList& arguments, Environment& environment)
{
    // Built from the raw arguments first, so a parse error is still reported as JSON when --json
    // was given. It is rebuilt from the parsed options once parsing succeeds.
    Output out(environment, arguments.contains(QStringLiteral("--json")));
    try {
        // Any parse error is thrown as a Stop. defaultPort supplies the port when --port is
        // absent.
        const Options options = parse(arguments, environment.defaultPort);
        out = Output(environment, options.json);
        if (options.version) {
            environment.out.write(
                QStringLiteral("orvalin-cli %1\n").arg(QStringLiteral(ORVALIN_VERSION)).toUtf8());
            return kSuccess;
        }
        // Explicit --help prints to standard output and succeeds. A missing command prints the
        // usage to standard error and returns kUsage.
        if (options.help || options.command.isEmpty()) {
            // An empty command has no entry, so the general usage text is printed.
            const QString help = kCommandHelp.value(options.command, QString::fromLatin1(kUsageText));
            const bool asked = options.help;
            (asked ? environment.out : environment.err).write(help.toUtf8());
            return asked ? kSuccess : kUsage;
        }
        using Command = int (*)(Environment&, const Options&, Output&);
        // Built once per process. write and verify map to the shared function, differing only in
        // its flag.
        static const QMap<QString, Command> commands{
            {QStringLiteral("ports"), commandPorts},
            {QStringLiteral("scan"), commandScan},
            {QStringLiteral("read"), commandRead},
            {QStringLiteral("write"),
             [](Environment& e, const Options& o, Output& output) {
                 return commandWriteOrVerify(e, o, output, true);
             }},
            {QStringLiteral("verify"),
             [](Environment& e, const Options& o, Output& output) {
                 return commandWriteOrVerify(e, o, output, false);
             }},
            {QStringLiteral("diff"), commandDiff},
            {QStringLiteral("program"), commandProgram},
            {QStringLiteral("backups"), commandBackups},
            {QStringLiteral("dump"), commandDump},
            {QStringLiteral("scratchpad"), commandScratchpad},
            {QStringLiteral("copy"), commandCopy},
        };
        const auto command = commands.find(options.command);
        if (command == commands.end())
            throw Stop{kUsage, QStringLiteral("unknown command '%1'").arg(options.command), {}};
        // A command either returns its exit code or throws Stop. finish(nullptr) closes the output
        // when no error occurred.
        const int code = (*command)(environment, options, out);
        out.finish(nullptr);
        return code;
    } catch (const Stop& stop) {
        // The Stop is handed to finish, which reports it, and its code becomes the exit code.
        out.finish(&stop);
        return stop.code;
    }
}

} // namespace orvalin::cli
