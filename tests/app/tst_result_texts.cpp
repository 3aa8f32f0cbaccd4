// One typed result, three wordings: the window's Russian (the texts its users know), orvalin-cli's
// English, and the JSON fields.
#include "app/window_texts.h"
#include "cli/result_text.h"

#include <QJsonDocument>
#include <QtTest>

using namespace orvalin;
using link::LinkError;
using onewire::Refusal;
using onewire::Result;

namespace
{

// Source literals are UTF-8, so the Cyrillic expected texts must be decoded with fromUtf8 to
// compare equal to the window's QStrings.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Sets only the step, so the cause stays at LinkError::of's default; the send and receive rows
// expect that cause to read "other" in the JSON.
Result linkFailure(LinkError::Step step)
{
    Result result;
    result.status = Result::Status::LinkFailed;
    result.linkError = LinkError::of(step);
    return result;
}

// Fills in nothing but the status, for outcomes whose texts carry no detail (no answer, CRC,
// inconsistent search).
Result withStatus(Result::Status status)
{
    Result result;
    result.status = status;
    return result;
}

// Wraps a refusal built by one of the helpers below into a Refused result; the status alone
// decides which wording the front ends choose.
Result refused(Refusal refusal)
{
    Result result;
    result.status = Result::Status::Refused;
    result.refusal = refusal;
    return result;
}

// Builds a refusal where a scratchpad register read back after Write Scratchpad is not the one
// sent, for a page of 32 bytes. The wanted registers follow from the page: TA1 and TA2 are the low
// and high bytes of page * 32, and E/S is 1Fh, the last offset in the page. For page 9, 9 * 32 =
// 288 = 0120h, so TA1 is 20h and TA2 is 01h, as the TA2 row expects.
Refusal registers(int page, Refusal::Field field, onewire::ScratchpadRegisters readBack)
{
    Refusal refusal;
    refusal.field = field;
    refusal.page = page;
    refusal.pageSize = 32;
    // Page 3 gives 3 * 32 = 96 = 0060h, the start of the "0060h–007Fh" range in the TA1 row.
    refusal.firstAddress = page * 32;
    refusal.readBack = readBack;
    // The shifts and masks act on page * 32, since * binds tighter than both & and >>.
    refusal.wanted = {static_cast<std::uint8_t>(page * 32 & 0xFF), static_cast<std::uint8_t>(page * 32 >> 8),
                      0x1F};
    // The field picks which register becomes the single expected/got pair shown in the texts.
    // Anything other than TA1 or TA2 falls through to E/S.
    refusal.expected = field == Refusal::Field::TA1   ? refusal.wanted.ta1
                       : field == Refusal::Field::TA2 ? refusal.wanted.ta2
                                                      : refusal.wanted.es;
    // Same choice as above, taken from what the chip read back rather than what was wanted.
    refusal.got = field == Refusal::Field::TA1   ? readBack.ta1
                  : field == Refusal::Field::TA2 ? readBack.ta2
                                                 : readBack.es;
    return refusal;
}

// A mismatch in the scratchpad bytes themselves. firstAddress is the first byte that differs, not
// the page start, and count is the total number of differing bytes. Unlike the register refusal,
// readBack and wanted are left unset, and the data rows' JSON has no such keys.
Refusal data(int page, int firstAddress, std::uint8_t expected, std::uint8_t got, int count)
{
    Refusal refusal;
    refusal.field = Refusal::Field::Data;
    refusal.page = page;
    refusal.pageSize = 32;
    refusal.firstAddress = firstAddress;
    refusal.expected = expected;
    refusal.got = got;
    refusal.count = count;
    return refusal;
}

// A refused Copy Scratchpad, where the status byte read after E/S was not AAh. An empty page
// stands for a copy started by hand from the fields, which has no page to name.
Refusal copyStatus(std::optional<int> page, int firstAddress, std::uint8_t got)
{
    Refusal refusal;
    refusal.field = Refusal::Field::CopyStatus;
    refusal.page = page;
    // A copy by hand has no page, so its size is 0. The texts then drop the page and address
    // range, and the JSON drops "page".
    refusal.pageSize = page ? 32 : 0;
    refusal.firstAddress = firstAddress;
    refusal.expected = 0xAA;
    refusal.got = got;
    return refusal;
}

// Parses an expected JSON literal. A syntax error in the literal makes fromJson return a null
// document, whose object() is empty, so the comparison fails rather than passing silently.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

// Looks for any UTF-16 unit in the Cyrillic block U+0400–U+04FF, which would mean Russian wording
// reached the English CLI text.
bool hasCyrillic(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

} // namespace

// Lets QTest columns and QFETCH carry these types by value.
Q_DECLARE_METATYPE(Result)
Q_DECLARE_METATYPE(LinkError)

class ResultTextsTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row holds one Result and its expected wording in all three front ends: the window's
    // Russian, the CLI's English, and the JSON fields.
    void everyFailureInEachFrontEndsWords_data()
    {
        QTest::addColumn<Result>("result");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("cli");
        QTest::addColumn<QJsonObject>("fields");

        // A failed send and a receive timeout share the "link-failed" outcome; only the step
        // differs between them.
        QTest::newRow("send") << linkFailure(LinkError::Step::Send) << utf8("Ошибка загрузки пакета")
                              << "link failure (send): a packet could not be sent to the bridge"
                              << json(R"({"outcome":"link-failed","link":{"step":"send","cause":"other"}})");
        QTest::newRow("receive")
            << linkFailure(LinkError::Step::Receive) << utf8("Ошибка приёма пакета")
            << "link failure (receive): the bridge did not answer within 1 s"
            << json(R"({"outcome":"link-failed","link":{"step":"receive","cause":"other"}})");
        // Two ones read during the search means no device pulled the bus low. The CLI says no
        // device answered, and the JSON outcome is "no-answer".
        QTest::newRow("two ones") << withStatus(Result::Status::TwoOnes)
                                  << utf8("Ошибка, с шины считаны две единицы")
                                  << "no device answered on the 1-Wire bus"
                                  << json(R"({"outcome":"no-answer"})");
        QTest::newRow("CRC") << withStatus(Result::Status::CrcError) << utf8("Ошибка CRC")
                             << "a ROM code failed its CRC check (a bad contact or a damaged chip)"
                             << json(R"({"outcome":"crc-error"})");
        QTest::newRow("search inconsistent")
            << withStatus(Result::Status::SearchInconsistent)
            << utf8("Ошибка поиска: шина отвечает непоследовательно (код ROM найден повторно или поиск "
                    "не заканчивается). Проверьте подключение.")
            << "the search of the 1-Wire bus did not end: a ROM code came twice, or more devices answered "
               "than a bus carries (a bad contact or a faulty bridge)"
            << json(R"({"outcome":"search-inconsistent"})");
        // The chip kept TA1 at 00 where 60h (page 3 start) was written. Both texts list all three
        // registers read back and wanted, not just the failing one.
        QTest::newRow("TA1 read back")
            << refused(registers(3, Refusal::Field::TA1, {0x00, 0x00, 0x1F}))
            << utf8("Страница 3 (адреса 0060h–007Fh): устройство не приняло данные в блокнот — "
                    "прочитаны TA1 00, TA2 00, E/S 1F, ожидались 60, 00, 1F. Копирование не "
                    "выполнялось.")
            << "page 3 (0060h-007Fh): the chip did not take the data into its scratchpad: read "
               "back TA1 00, TA2 00, E/S 1F, expected 60, 00, 1F; the page was not copied"
            << json(R"({"outcome":"refused","refusal":{"field":"TA1","page":3,"expected":"60",
                                                "got":"00","firstAddress":"0060","count":1,
                                                "readBack":{"ta1":"00","ta2":"00","es":"1F"},
                                                "wanted":{"ta1":"60","ta2":"00","es":"1F"}}})");
        QTest::newRow("TA2 read back")
            << refused(registers(9, Refusal::Field::TA2, {0x20, 0x00, 0x1F}))
            << utf8("Страница 9 (адреса 0120h–013Fh): устройство не приняло данные в блокнот — "
                    "прочитаны TA1 20, TA2 00, E/S 1F, ожидались 20, 01, 1F. Копирование не "
                    "выполнялось.")
            << "page 9 (0120h-013Fh): the chip did not take the data into its scratchpad: read "
               "back TA1 20, TA2 00, E/S 1F, expected 20, 01, 1F; the page was not copied"
            << json(R"({"outcome":"refused","refusal":{"field":"TA2","page":9,"expected":"01",
                                                "got":"00","firstAddress":"0120","count":1,
                                                "readBack":{"ta1":"20","ta2":"00","es":"1F"},
                                                "wanted":{"ta1":"20","ta2":"01","es":"1F"}}})");
        // Page 0 wants TA1 00, TA2 00 and E/S 1F. Only E/S differs (3Eh), so expected/got in the
        // JSON are 1F/3E.
        QTest::newRow("E/S read back")
            << refused(registers(0, Refusal::Field::ES, {0x00, 0x00, 0x3E}))
            << utf8("Страница 0 (адреса 0000h–001Fh): устройство не приняло данные в блокнот — "
                    "прочитаны TA1 00, TA2 00, E/S 3E, ожидались 00, 00, 1F. Копирование не "
                    "выполнялось.")
            << "page 0 (0000h-001Fh): the chip did not take the data into its scratchpad: read "
               "back TA1 00, TA2 00, E/S 3E, expected 00, 00, 1F; the page was not copied"
            << json(R"({"outcome":"refused","refusal":{"field":"E/S","page":0,"expected":"1F",
                                                "got":"3E","firstAddress":"0000","count":1,
                                                "readBack":{"ta1":"00","ta2":"00","es":"3E"},
                                                "wanted":{"ta1":"00","ta2":"00","es":"1F"}}})");
        // The address shown is the first differing byte (0047h) inside page 2's range 0040h–005Fh.
        // The count reads singular in English for one byte.
        QTest::newRow("one data byte")
            << refused(data(2, 0x47, 0xD2, 0xD3, 1))
            << utf8("Страница 2 (адреса 0040h–005Fh): данные в блокноте отличаются от записанных — "
                    "адрес 0047h: записано D2, прочитано D3 (всего отличий: 1). Копирование не "
                    "выполнялось.")
            << "page 2 (0040h-005Fh): the scratchpad read back differs from the data written: "
               "at 0047h wrote D2, read D3 (1 byte differs in all); the page was not copied"
            << json(R"({"outcome":"refused","refusal":{"field":"data","page":2,"expected":"D2",
                                                "got":"D3","firstAddress":"0047","count":1}})");
        // Every byte of page 15 differs, giving count 32 and plural wording.
        QTest::newRow("many data bytes")
            << refused(data(15, 0x1E0, 0x00, 0xFF, 32))
            << utf8("Страница 15 (адреса 01E0h–01FFh): данные в блокноте отличаются от "
                    "записанных — адрес 01E0h: записано 00, прочитано FF (всего отличий: 32). "
                    "Копирование не выполнялось.")
            << "page 15 (01E0h-01FFh): the scratchpad read back differs from the data written: "
               "at 01E0h wrote 00, read FF (32 bytes differ in all); the page was not copied"
            << json(R"({"outcome":"refused","refusal":{"field":"data","page":15,"expected":"00",
                                                  "got":"FF","firstAddress":"01E0","count":32}})");
        // Page 4 spans 4 * 32 = 0080h to 009Fh. The CLI names both AAh and 55h as answers it would
        // accept, while the JSON expected field holds only AA.
        QTest::newRow("copy of a page")
            << refused(copyStatus(4, 0x80, 0xFF))
            << utf8("Страница 4 (адреса 0080h–009Fh): устройство не выполнило копирование "
                    "блокнота в память — после E/S прочитан байт FF вместо AA.")
            << "page 4 (0080h-009Fh): the chip refused the copy: it answered FFh instead of AAh "
               "or 55h"
            << json(R"({"outcome":"refused","refusal":{"field":"copy status","page":4,
                                                 "expected":"AA","got":"FF","firstAddress":"0080","count":1}})");
        // With no page, neither text carries a page prefix, and the window names both AA and 55.
        QTest::newRow("copy by hand")
            << refused(copyStatus(std::nullopt, 0x40, 0x00))
            << utf8("Устройство не выполнило копирование блокнота в память: после E/S прочитан "
                    "байт 00 вместо AA или 55.")
            << "the chip refused the copy: it answered 00h instead of AAh or 55h"
            << json(R"({"outcome":"refused","refusal":{"field":"copy status","expected":"AA",
                                               "got":"00","firstAddress":"0040","count":1}})");
    }
    // One Result goes to all three formatters; the CLI output is checked again to contain no
    // Cyrillic.
    void everyFailureInEachFrontEndsWords()
    {
        QFETCH(Result, result);
        QFETCH(QString, window);
        QFETCH(QString, cli);
        QFETCH(QJsonObject, fields);
        QCOMPARE(app::texts::failure(result), window);
        QCOMPARE(cli::describeFailure(result), cli);
        QVERIFY(!hasCyrillic(cli::describeFailure(result)));
        QCOMPARE(cli::failureJson(result), fields);
    }

    // Bringing the line up: the window's four texts, the CLI's step names.
    void connectionSteps_data()
    {
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("cli");
        // Rows using this helper carry the port name and system message, which the CLI weaves into
        // its text. The window's short texts ignore both.
        const auto at = [](LinkError::Step step, LinkError::Cause cause = LinkError::Cause::Other) {
            return LinkError::of(step, cause, "/dev/ttyUSB0", "Permission denied");
        };
        QTest::newRow("open") << at(LinkError::Step::Open) << utf8("Ошибка открытия порта")
                              << "link failure (open): cannot open the port /dev/ttyUSB0: Permission denied";
        // Without a port name the window text is still the generic open error, but the CLI says no
        // name was given instead of quoting a port.
        QTest::newRow("no name") << LinkError::of(LinkError::Step::Open, LinkError::Cause::NoName)
                                 << utf8("Ошибка открытия порта")
                                 << "link failure (open): no port name given";
        QTest::newRow("read settings")
            << at(LinkError::Step::ReadSettings) << utf8("Ошибка получения параметров порта")
            << "link failure (read-settings): cannot read the line settings of /dev/ttyUSB0: "
               "Permission denied";
        QTest::newRow("write settings")
            << at(LinkError::Step::WriteSettings) << utf8("Ошибка установки параметров порта")
            << "link failure (write-settings): cannot set the line settings of /dev/ttyUSB0: "
               "Permission denied";
        // The configuration step is built without a port or message, and the CLI text names
        // neither.
        QTest::newRow("configuration")
            << LinkError::of(LinkError::Step::Configure, LinkError::Cause::Other)
            << utf8("Ошибка настройки шлюза")
            << "link failure (configuration): the configuration packet could not be sent to "
               "the bridge";
    }
    void connectionSteps()
    {
        QFETCH(LinkError, error);
        QFETCH(QString, window);
        QFETCH(QString, cli);
        QCOMPARE(app::texts::linkError(error), window);
        QCOMPARE(cli::describe(error), cli);
        QVERIFY(!hasCyrillic(cli));
    }

    // A port the user may not open: a group is named only when its members may read and write the
    // device (and never root's); otherwise both front ends say who owns it with which mode, and give
    // a udev rule to copy.
    void permissionAdvice_data()
    {
        // Each row gives the device node's owner, group and permission bits, and the group the
        // advice should tell the user to join.
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("join"); // the group advised, or empty for the udev rule
        // Group rw (the 0060 bits set) is what makes joining useful; the owner's bits do not
        // matter, as the uucp row with 0060 shows.
        QTest::newRow("dialout may read and write") << "root"
                                                    << "dialout" << 0660 << "dialout";
        QTest::newRow("uucp, group only") << "root"
                                          << "uucp" << 0060 << "uucp";
        QTest::newRow("owner only") << "root"
                                    << "root" << 0600 << "";
        // Even with rw for the group, a root group is never advised, so the udev rule is given
        // instead.
        QTest::newRow("root's group") << "root"
                                      << "root" << 0660 << "";
        // Read-only (0640) or write-only (0620) group access is not enough to name the group.
        QTest::newRow("group may only read") << "root"
                                             << "dialout" << 0640 << "";
        QTest::newRow("group may only write") << "root"
                                              << "tty" << 0620 << "";
        QTest::newRow("nobody") << "daemon"
                                << "dialout" << 0000 << "";
    }
    void permissionAdvice()
    {
        QFETCH(QString, owner);
        QFETCH(QString, group);
        QFETCH(int, mode);
        QFETCH(QString, join);
        // A permission refusal when opening /dev/ttyUSB0, with the node's ownership attached so
        // both front ends can reason about it.
        LinkError error =
            LinkError::of(LinkError::Step::Open, LinkError::Cause::NoPermission, "/dev/ttyUSB0");
        error.device =
            link::DeviceAccess{owner.toStdString(), group.toStdString(), static_cast<unsigned>(mode)};
        const QString window = app::texts::linkErrorDetail(error, {});
        const QString cli = cli::describe(error);
        // The rule is the same for every row: it always sets group dialout and mode 0660, and
        // takes KERNEL from the device name ttyUSB0.
        const QString rule =
            QStringLiteral(R"(SUBSYSTEM=="tty", KERNEL=="ttyUSB0", GROUP="dialout", MODE="0660")");
        // When a group is advised, both texts must carry the usermod line for it and must not
        // mention udev at all.
        if (!join.isEmpty()) {
            const QString usermod = QStringLiteral("sudo usermod -aG %1 $USER").arg(join);
            QVERIFY2(window.contains(usermod) && cli.contains(usermod), qPrintable(window + u'\n' + cli));
            QVERIFY(!window.contains(QLatin1String("udev")) && !cli.contains(QLatin1String("udev")));
            return;
        }
        // Written as in "root:dialout", so the advice shows the owner and group side by side.
        const QString ownedBy = owner + u':' + group;
        // Uses the same formatter the front ends use, so this compares whatever ls-style string it
        // gives, for example crw-r----- for 0640.
        const QString modeText = QString::fromStdString(link::modeText(static_cast<unsigned>(mode)));
        for (const QString& text : {window, cli}) {
            QVERIFY2(text.contains(ownedBy) && text.contains(modeText) && text.contains(rule),
                     qPrintable(text));
            // A usermod suggestion for the row's own group may appear only when that group is
            // dialout, the group the udev rule assigns.
            QVERIFY2(!text.contains(QStringLiteral("usermod -aG %1 ").arg(group)) ||
                         group == QLatin1String("dialout"),
                     qPrintable(text));
        }
    }

    // The leading c marks a character device. The rest gives rwx per owner, group and others: 0751
    // is rwx, r-x, --x.
    void modeTexts()
    {
        QCOMPARE(link::modeText(0600), std::string("crw-------"));
        QCOMPARE(link::modeText(0660), std::string("crw-rw----"));
        QCOMPARE(link::modeText(0751), std::string("crwxr-x--x"));
    }
};

// Runs under a core application with no GUI, as only strings and JSON are compared.
QTEST_GUILESS_MAIN(ResultTextsTest)
#include "tst_result_texts.moc"
