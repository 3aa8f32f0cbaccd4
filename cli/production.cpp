// The production bench from a shell: backups before writes, diff, and batches with a log.
#include "cli/command_support.h"

#include "files/backups.h"
#include "onewire/chips.h"
#include "onewire/transactions.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <set>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvalin::cli
{

namespace
{

QString backupRoot(const Environment& env)
{
    return env.backupRoot.isEmpty() ? files::defaultBackupRoot() : env.backupRoot;
}

double seconds(link::Nanos duration)
{
    return std::chrono::duration<double>(duration).count();
}

// --- serial numbers -------------------------------------------------------------------------

// A counter stamped into each chip's image: WIDTH bytes at ADDR.
struct SerialStamp {
    int address = 0;
    qint64 start = 0;
    qint64 step = 1;
    int width = 4;
    bool bigEndian = false;

    // The number for the chip tried `index`-th (from 0), or nothing when it leaves WIDTH bytes.
    std::optional<quint64> value(qint64 index) const
    {
        const qint64 number = start + step * index;
        if (number < 0 || (width < 8 && static_cast<quint64>(number) >> (8 * width) != 0))
            return std::nullopt;
        return static_cast<quint64>(number);
    }

    void stamp(std::vector<std::uint8_t>& image, quint64 number) const
    {
        for (int i = 0; i < width; ++i) {
            const int at = address + (bigEndian ? width - 1 - i : i);
            image[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(number >> (8 * i));
        }
    }
};

std::optional<SerialStamp> serialOption(const Options& options)
{
    if (options.serial.isEmpty())
        return std::nullopt;
    const QStringList parts = options.serial.split(u':');
    const auto bad = [&](const QString& why) {
        return Stop{kUsage,
                    QStringLiteral("--serial %1: %2 (expected ADDR:START[:STEP[:WIDTH[:ENDIAN]]], "
                                   "for example 01F0:1000:1:4:le)")
                        .arg(options.serial, why),
                    {}};
    };
    if (parts.size() < 2 || parts.size() > 5)
        throw bad(QStringLiteral("two to five fields separated by ':'"));
    // Numbers in decimal, or in hex with 0x; the address is always hex.
    const auto number = [&](const QString& text, const char* what) {
        bool ok = false;
        const qint64 value = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                                 ? text.mid(2).toLongLong(&ok, 16)
                                 : text.toLongLong(&ok, 10);
        if (!ok)
            throw bad(QStringLiteral("%1 '%2' is not a number").arg(QLatin1String(what), text));
        return value;
    };
    SerialStamp stamp;
    bool ok = false;
    QString address = parts[0];
    if (address.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        address = address.mid(2);
    stamp.address = address.toInt(&ok, 16);
    if (!ok || stamp.address < 0 || stamp.address >= kMemorySize)
        throw bad(QStringLiteral("the address must be hex, 0000 to %1").arg(addressText(kMemorySize - 1)));
    stamp.start = number(parts[1], "START");
    if (parts.size() > 2)
        stamp.step = number(parts[2], "STEP");
    if (parts.size() > 3) {
        stamp.width = static_cast<int>(number(parts[3], "WIDTH"));
        if (stamp.width < 1 || stamp.width > 8)
            throw bad(QStringLiteral("WIDTH is 1 to 8 bytes"));
    }
    if (parts.size() > 4) {
        const QString endian = parts[4].toLower();
        if (endian != QLatin1String("le") && endian != QLatin1String("be"))
            throw bad(QStringLiteral("ENDIAN is le or be"));
        stamp.bigEndian = endian == QLatin1String("be");
    }
    if (stamp.address + stamp.width > kMemorySize)
        throw bad(QStringLiteral("%1 bytes at %2 run past the end of the memory")
                      .arg(stamp.width)
                      .arg(addressText(stamp.address)));
    if (!stamp.value(0))
        throw bad(QStringLiteral("START does not fit in %1 bytes").arg(stamp.width));
    return stamp;
}

// --- the production log ---------------------------------------------------------------------

struct LogRecord {
    QDateTime time; // when the chip was finished, UTC
    QString rom;    // sixteen hex digits
    QString operation;
    QString fileSha256;
    QString serial; // empty without --serial
    QString result; // ok, verify-failed, refused, no-device, backup-failed, link-failure, stopped
    double durationSeconds = 0;
    QString backup;
    QString detail; // what went wrong, in words
};

// One line per chip, appended and on disk before the next chip starts, so that a crash or a power
// cut loses at most the chip in progress. CSV or JSON lines, by the file's extension.
class ProductionLog
{
public:
    explicit ProductionLog(QString path) : path_(std::move(path))
    {
        const QString suffix = QFileInfo(path_).suffix().toLower();
        if (suffix == QLatin1String("csv"))
            csv_ = true;
        else if (suffix != QLatin1String("jsonl") && suffix != QLatin1String("ndjson"))
            throw Stop{kUsage, QStringLiteral("--log %1: the log is .csv or .jsonl").arg(path_), {}};
        // Opened once before anything is programmed: a log that cannot be written stops the run here.
        QFile file(path_);
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            throw Stop{
                kFileError, QStringLiteral("cannot write the log %1: %2").arg(path_, file.errorString()), {}};
        if (csv_ && file.size() == 0)
            writeDurably(file, "time,rom,operation,file_sha256,serial,result,duration_s,backup,detail\n");
    }

    void append(const LogRecord& record)
    {
        QFile file(path_);
        if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
            throw failure(file);
        writeDurably(file, csv_ ? csvLine(record) : jsonLine(record));
    }

private:
    Stop failure(const QFile& file) const
    {
        return Stop{kFileError,
                    QStringLiteral("cannot append to the log %1: %2; stopped so that no chip goes unrecorded")
                        .arg(path_, file.errorString()),
                    {}};
    }

    void writeDurably(QFile& file, const QByteArray& line) const
    {
        if (file.write(line) != line.size() || !file.flush())
            throw failure(file);
#ifdef Q_OS_WIN
        const bool synced = _commit(file.handle()) == 0;
#else
        const bool synced = ::fsync(file.handle()) == 0;
#endif
        if (!synced)
            throw failure(file);
    }

    static QString csvField(QString text)
    {
        if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
            return text;
        return u'"' + text.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }

    static QByteArray csvLine(const LogRecord& r)
    {
        const QStringList fields{r.time.toString(Qt::ISODateWithMs),
                                 r.rom,
                                 r.operation,
                                 r.fileSha256,
                                 r.serial,
                                 r.result,
                                 QString::number(r.durationSeconds, 'f', 3),
                                 r.backup,
                                 r.detail};
        QStringList quoted;
        for (const QString& field : fields)
            quoted << csvField(field);
        return (quoted.join(u',') + u'\n').toUtf8();
    }

    static QByteArray jsonLine(const LogRecord& r)
    {
        QJsonObject object{{QStringLiteral("time"), r.time.toString(Qt::ISODateWithMs)},
                           {QStringLiteral("rom"), r.rom},
                           {QStringLiteral("operation"), r.operation},
                           {QStringLiteral("fileSha256"), r.fileSha256},
                           {QStringLiteral("result"), r.result},
                           {QStringLiteral("durationS"), std::round(r.durationSeconds * 1000) / 1000}};
        if (!r.serial.isEmpty())
            object[QStringLiteral("serial")] = r.serial;
        if (!r.backup.isEmpty())
            object[QStringLiteral("backup")] = r.backup;
        if (!r.detail.isEmpty())
            object[QStringLiteral("detail")] = r.detail;
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    QString path_;
    bool csv_ = false;
};

QString romDigits(const RomCode& rom)
{
    return romArgument(rom).remove(u' ');
}

// --- one chip of a batch --------------------------------------------------------------------

// Progress on a terminal: the chip, the stage and page, and the time left, on one line.
class BatchProgress
{
public:
    explicit BatchProgress(Environment& env) : env_(env) {}

    void waiting(int programmed, int failed)
    {
        show(QStringLiteral("Waiting for a chip (%1 programmed, %2 failed); Ctrl-C ends the run")
                 .arg(programmed)
                 .arg(failed));
    }
    void startChip(int number, const RomCode& rom)
    {
        number_ = number;
        rom_ = romArgument(rom);
        started_ = env_.clock.now();
    }
    // The share of a chip's time each stage takes: a read of the memory is fast, the write is not.
    std::function<void(int)> stage(const QString& name, double from, double share)
    {
        if (!env_.progressToTerminal)
            return {};
        return [this, name, from, share](int percent) {
            const int page = std::min(kPages, percent * kPages / 100 + (percent < 100 ? 1 : 0));
            const double done = from + share * percent / 100.0;
            const link::Nanos elapsed = env_.clock.now() - started_;
            double left = 0;
            if (!durations_.empty())
                left = std::max(0.0, averageSeconds() - seconds(elapsed));
            else if (done > 0.02)
                left = seconds(elapsed) * (1 - done) / done;
            show(QStringLiteral("chip %1 (%2): %3 page %4/%5, about %6 s left")
                     .arg(number_)
                     .arg(rom_, name)
                     .arg(page)
                     .arg(kPages)
                     .arg(static_cast<int>(std::ceil(left))));
        };
    }
    void finishChip()
    {
        durations_.push_back(seconds(env_.clock.now() - started_));
        endLine();
    }
    void endLine()
    {
        if (shown_) {
            env_.err.write("\n");
            shown_ = false;
        }
    }

private:
    double averageSeconds() const
    {
        double sum = 0;
        for (double d : durations_)
            sum += d;
        return sum / static_cast<double>(durations_.size());
    }
    void show(const QString& text)
    {
        if (!env_.progressToTerminal)
            return;
        env_.err.write(QStringLiteral("\r%1\x1b[K").arg(text).toUtf8());
        shown_ = true;
    }

    Environment& env_;
    int number_ = 0;
    QString rom_;
    link::Nanos started_{};
    std::vector<double> durations_;
    bool shown_ = false;
};

struct BatchSettings {
    LoadedImage image;
    std::optional<SerialStamp> serial;
    std::optional<ProductionLog> log;
};

struct ChipOutcome {
    bool ok = false;
    int code = kSuccess; // the chip's exit code
    QJsonObject result;  // for the JSON document
    QString summary;     // for people
};

QString resultWord(int code)
{
    if (code > kStoppedBySignal)
        return QStringLiteral("stopped");
    switch (code) {
    case kNoDevice:
        return QStringLiteral("no-device");
    case kLinkFailure:
        return QStringLiteral("link-failure");
    case kFileError:
        return QStringLiteral("backup-failed");
    default:
        return QStringLiteral("refused");
    }
}

// Backs up, writes and verifies one chip and logs it. Throws only when the whole run must end (the
// line failed, the user asked to stop in the middle of the chip, or the log cannot be written).
ChipOutcome programChip(Environment& env, Line& line, const Options& options, BatchSettings& batch,
                        BatchProgress& progress, const RomCode& rom, int number, qint64 serialIndex)
{
    ChipOutcome outcome;
    outcome.result = {{QStringLiteral("rom"), romArgument(rom)}};
    outcome.summary = romArgument(rom) + QStringLiteral(": ");
    LogRecord record;
    record.rom = romDigits(rom);
    record.operation = QStringLiteral("program");
    record.fileSha256 = QString::fromLatin1(batch.image.sha256);
    const link::Nanos started = env.clock.now();
    progress.startChip(number, rom);

    std::vector<std::uint8_t> image = batch.image.bytes;
    std::optional<Stop> stopped;
    try {
        if (batch.serial) {
            const auto value = batch.serial->value(serialIndex);
            if (!value)
                throw Stop{kUsage,
                           QStringLiteral("the serial numbers ran out: %1 does not fit in %2 bytes")
                               .arg(batch.serial->start + batch.serial->step * serialIndex)
                               .arg(batch.serial->width),
                           {}};
            batch.serial->stamp(image, *value);
            record.serial = QString::number(*value);
            outcome.result[QStringLiteral("serial")] = record.serial;
            outcome.summary += QStringLiteral("serial %1, ").arg(record.serial);
        }
        const auto backup =
            backUpBeforeWriting(env, line, rom, options, progress.stage(QStringLiteral("backup"), 0.0, 0.1));
        if (backup) {
            record.backup = backup->path;
            outcome.result[QStringLiteral("backup")] = backup->path;
            outcome.summary += QStringLiteral("backup %1, ").arg(backup->path);
        }
        onewire::TransactionObserver observer;
        observer.progress = progress.stage(QStringLiteral("writing"), 0.1, 0.8);
        observer.stopRequested = line.stopRequest();
        const Result written = onewire::writeDataMemory(line.bus(), rom, onewire::kDS24B33, image, observer,
                                                        memoryToSkipBy(backup, options));
        outcome.result[QStringLiteral("pagesWritten")] = written.pagesCommitted - written.pagesSkipped;
        outcome.result[QStringLiteral("pagesSkipped")] = written.pagesSkipped;
        if (written.status == Result::Status::Stopped)
            throw Stop{kStoppedBySignal + line.stopSignal(),
                       writeStoppedText(line.stopSignal(), written.pagesCommitted), failureJson(written)};
        line.checked(written, &rom);

        onewire::TransactionObserver verifying;
        verifying.progress = progress.stage(QStringLiteral("verifying"), 0.9, 0.1);
        const Result read =
            line.checked(onewire::readDataMemory(line.bus(), rom, onewire::kDS24B33, verifying), &rom);
        const Comparison comparison = compare(image, read.data);
        outcome.result[QStringLiteral("differing")] = comparison.count;
        if (comparison.count == 0) {
            outcome.ok = true;
            record.result = QStringLiteral("ok");
            outcome.summary += QStringLiteral("programmed and verified");
            if (written.pagesSkipped > 0)
                outcome.summary +=
                    QStringLiteral(" (%1 pages already equal, left alone)").arg(written.pagesSkipped);
        } else {
            outcome.code = kMismatchOrRefusal;
            record.result = QStringLiteral("verify-failed");
            record.detail = QStringLiteral("%1 bytes differ after writing, the first at %2")
                                .arg(comparison.count)
                                .arg(addressText(comparison.first));
            outcome.result[QStringLiteral("differences")] = comparison.differences;
            outcome.summary +=
                QStringLiteral("written, but ") + record.detail + u'\n' + comparison.lines.join(u'\n');
        }
    } catch (const Stop& stop) {
        outcome.code = stop.code;
        record.result = resultWord(stop.code);
        record.detail = stop.message;
        for (auto field = stop.fields.begin(); field != stop.fields.end(); ++field)
            outcome.result[field.key()] = field.value();
        outcome.result[QStringLiteral("error")] = stop.message;
        outcome.summary += QStringLiteral("failed: ") + stop.message;
        if (stop.code == kLinkFailure || stop.code > kStoppedBySignal || stop.code == kUsage)
            stopped = stop;
    }
    progress.finishChip();
    record.time = QDateTime::currentDateTimeUtc();
    record.durationSeconds = seconds(env.clock.now() - started);
    outcome.result[QStringLiteral("result")] = record.result;
    outcome.result[QStringLiteral("durationS")] = std::round(record.durationSeconds * 1000) / 1000;
    if (batch.log && !(stopped && stopped->code == kUsage))
        batch.log->append(record);
    if (stopped)
        throw *stopped;
    return outcome;
}

} // namespace

std::optional<KeptMemory> backUpBeforeWriting(Environment& env, Line& line, const RomCode& rom,
                                              const Options& options, std::function<void(int)> progress)
{
    if (options.noBackup)
        return std::nullopt;
    const std::vector<std::uint8_t> memory = readMemory(line, rom, std::move(progress));
    const files::SavedBackup saved = files::saveBackup(backupRoot(env), rom, memory);
    if (!saved.ok())
        throw Stop{kFileError,
                   QStringLiteral("the backup could not be saved (%1); nothing was written (--no-backup "
                                  "writes without one)")
                       .arg(saved.error),
                   {{QStringLiteral("backupError"), saved.error}}};
    return KeptMemory{saved.path, memory};
}

std::span<const std::uint8_t> memoryToSkipBy(const std::optional<KeptMemory>& backup, const Options& options)
{
    if (!backup || options.allPages)
        return {};
    return backup->memory;
}

QString writtenText(const onewire::Result& written, int pages)
{
    if (written.pagesSkipped == 0)
        return QStringLiteral("written");
    return QStringLiteral("written (%1 of %2 pages; %3 already equal, left alone)")
        .arg(pages - written.pagesSkipped)
        .arg(pages)
        .arg(written.pagesSkipped);
}

int commandDiff(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--format"), QStringLiteral("--pad")});
    if (options.positional.isEmpty())
        throw Stop{kUsage, QStringLiteral("diff needs a FILE, or two"), {}};
    expectPositional(options, std::min<qsizetype>(options.positional.size(), 2), {});
    const QString first = options.positional[0];
    const LoadedImage image = readImage(env, first, options);
    std::vector<std::uint8_t> other;
    QString otherName;
    if (options.positional.size() == 2) {
        if (!options.rom.isEmpty())
            throw Stop{kUsage, QStringLiteral("--rom compares a chip with one FILE, not two files"), {}};
        otherName = options.positional[1];
        other = readImage(env, otherName, options).bytes;
    } else {
        romOption(options);
        Line line(env, options, out);
        const RomCode rom = targets(line, options, false).front();
        other = readMemory(line, rom, out);
        otherName = romArgument(rom);
        out.set(QStringLiteral("rom"), otherName);
    }
    const bool twoFiles = options.positional.size() == 2;
    const Comparison comparison =
        compare(image.bytes, other, twoFiles ? QStringLiteral("first") : QStringLiteral("file"),
                twoFiles ? QStringLiteral("second") : QStringLiteral("chip"));
    out.set(QStringLiteral("differing"), comparison.count);
    out.set(QStringLiteral("differences"), comparison.differences);
    if (comparison.count == 0) {
        out.text(twoFiles ? QStringLiteral("%1 and %2 are equal").arg(first, otherName)
                          : QStringLiteral("%1 is equal to %2").arg(otherName, first));
        return kSuccess;
    }
    out.set(QStringLiteral("first"), comparison.first);
    out.text(QStringLiteral("%1 %2 from %3, the first at %4")
                 .arg(comparison.count)
                 .arg(comparison.count == 1 ? QStringLiteral("byte of %1 differs").arg(otherName)
                                            : QStringLiteral("bytes of %1 differ").arg(otherName),
                      first, addressText(comparison.first)));
    for (const QString& text : comparison.lines)
        out.text(text);
    return kMismatchOrRefusal;
}

int commandBackups(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom")});
    expectPositional(options, 0, {});
    const auto rom = romOption(options);
    QJsonArray list;
    for (const files::Backup& backup : files::listBackups(backupRoot(env), rom)) {
        const QString time =
            backup.takenUtc.isValid() ? backup.takenUtc.toString(Qt::ISODateWithMs) : QString();
        list << QJsonObject{{QStringLiteral("rom"), backup.rom},
                            {QStringLiteral("time"), time},
                            {QStringLiteral("path"), backup.path},
                            {QStringLiteral("bytes"), backup.size}};
        out.text(QStringLiteral("%1  %2  %3")
                     .arg(backup.rom, time.isEmpty() ? QStringLiteral("?") : time, backup.path));
    }
    if (list.isEmpty())
        out.note(rom ? QStringLiteral("no backups of %1 in %2").arg(romArgument(*rom), backupRoot(env))
                     : QStringLiteral("no backups in %1").arg(backupRoot(env)));
    out.set(QStringLiteral("backups"), list);
    return kSuccess;
}

int commandProgram(Environment& env, const Options& options, Output& out)
{
    allowOnly(options, {QStringLiteral("--rom"), QStringLiteral("--each"), QStringLiteral("--serial"),
                        QStringLiteral("--log"), QStringLiteral("--no-backup"), QStringLiteral("--format"),
                        QStringLiteral("--pad"), QStringLiteral("--all-pages")});
    expectPositional(options, 1, QStringLiteral("program needs a FILE"));
    if (options.each && !options.rom.isEmpty())
        throw Stop{kUsage, QStringLiteral("--each programs every new chip; --rom names one"), {}};
    romOption(options);
    BatchSettings batch;
    batch.serial = serialOption(options);
    batch.image = readImage(env, options.positional.first(), options);
    if (!options.log.isEmpty())
        batch.log.emplace(options.log);
    out.set(QStringLiteral("fileSha256"), QString::fromLatin1(batch.image.sha256));
    Line line(env, options, out);
    BatchProgress progress(env);
    int programmed = 0;
    int failed = 0;
    int worst = kSuccess;
    qint64 serialIndex = 0;
    const auto finishChip = [&](const ChipOutcome& outcome) {
        out.addResult(outcome.result);
        out.text(outcome.summary);
        outcome.ok ? ++programmed : ++failed;
        worst = std::max(worst, outcome.code);
    };

    if (!options.each) {
        const RomCode rom = targets(line, options, false).front();
        const ChipOutcome outcome = programChip(env, line, options, batch, progress, rom, 1, serialIndex);
        finishChip(outcome);
        return outcome.ok ? kSuccess : outcome.code;
    }

    // Every chip that comes onto the bus once: a chip done in this run is left alone, and one that
    // failed is tried again only after it has left the bus (reseated, or swapped for another).
    std::set<RomCode> done;
    std::set<RomCode> failedHere;
    constexpr link::Millis kPoll{250};
    while (line.stopSignal() == 0) {
        const Result scan = onewire::scanNetwork(line.bus(), {});
        if (scan.status == Result::Status::LinkFailed)
            line.checked(scan);
        // An empty bus, or a search upset by a chip going in or out: look again shortly.
        const std::vector<RomCode> found = scan.ok() ? scan.roms : std::vector<RomCode>{};
        std::erase_if(failedHere, [&](const RomCode& rom) {
            return std::find(found.begin(), found.end(), rom) == found.end();
        });
        std::vector<RomCode> fresh;
        for (const RomCode& rom : found) {
            if (onewire::chipFor(rom) && !done.contains(rom) && !failedHere.contains(rom))
                fresh.push_back(rom);
        }
        if (fresh.empty()) {
            progress.waiting(programmed, failed);
            env.clock.sleepFor(kPoll);
            continue;
        }
        for (const RomCode& rom : fresh) {
            if (line.stopSignal() != 0)
                break;
            const ChipOutcome outcome =
                programChip(env, line, options, batch, progress, rom, programmed + failed + 1, serialIndex++);
            (outcome.ok ? done : failedHere).insert(rom);
            finishChip(outcome);
        }
    }
    progress.endLine();
    out.set(QStringLiteral("programmed"), programmed);
    out.set(QStringLiteral("failed"), failed);
    out.note(QStringLiteral("Run ended by %1: %2 chips programmed, %3 failed")
                 .arg(signalName(line.stopSignal()))
                 .arg(programmed)
                 .arg(failed));
    return failed > 0 ? kMismatchOrRefusal : kSuccess;
}

} // namespace orvalin::cli
