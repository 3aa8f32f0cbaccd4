#include "link/link_state.h"
#include "link/serial_port.h"
#include "pty_pair.h"

#include <QSerialPort>
#include <QtTest>

#include <termios.h>

using namespace orvalin;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(orvalin::link::SerialIo)

// Every test runs against each way to the port this build has: the POSIX descriptor path and
// QSerialPort's own I/O.
class SerialPtyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data()
    {
        QTest::addColumn<link::SerialIo>("io");
#if ORVALIN_POSIX_IO
        QTest::newRow("posix") << link::SerialIo::Posix;
#endif
        QTest::newRow("portable") << link::SerialIo::Portable;
    }

    void opensWithTheBridgeLineSettings()
    {
        testing::PtyPair pty;
        QVERIFY(pty.ok());
        QFETCH_GLOBAL(link::SerialIo, io);
        link::SerialPortOpener opener(io);
        link::OpenResult opened = opener.open(pty.slavePath());
        QVERIFY2(opened.transport, opened.failure.systemReason.c_str());

        termios tio{};
        QCOMPARE(tcgetattr(pty.slaveFd(), &tio), 0);
        QCOMPARE(cfgetospeed(&tio), speed_t(B115200));
        QCOMPARE(cfgetispeed(&tio), speed_t(B115200));
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        QVERIFY((tio.c_cflag & PARENB) == 0);
        QVERIFY((tio.c_cflag & CSTOPB) != 0); // two stop bits
        QVERIFY((tio.c_cflag & CRTSCTS) == 0);
        QVERIFY((tio.c_iflag & (IXON | IXOFF)) == 0);
        QVERIFY((tio.c_lflag & (ICANON | ECHO)) == 0); // raw: every byte passes as it is
    }

    void movesBytesBothWays()
    {
        testing::PtyPair pty;
        QFETCH_GLOBAL(link::SerialIo, io);
        link::SerialPortOpener opener(io);
        link::LinkState state;
        QVERIFY(!link::openPort(state, opener, pty.slavePath()));

        state.TxBuffer[0] = 0x61;
        state.TxBuffer[1] = 0x0A; // a line feed must pass untranslated
        state.TxCount = 2;
        QVERIFY(link::SendPacket(state));
        QCOMPARE(pty.readAvailable(1000), (std::vector<unsigned char>{0x61, 0x0A}));

        pty.send({0x5A, 0x0D});
        QVERIFY(link::ReceivePacket(state));
        QCOMPARE(state.RxBuffer[0], std::uint8_t{0x5A});
        if (state.RxCount == 1) { // the two bytes may come as two reads
            QVERIFY(link::ReceivePacket(state));
            QCOMPARE(state.RxBuffer[0], std::uint8_t{0x0D});
        } else {
            QCOMPARE(state.RxCount, 2);
            QCOMPARE(state.RxBuffer[1], std::uint8_t{0x0D});
        }
        QVERIFY(!link::ReceivePacket(state, 50ms));
        QCOMPARE(state.RxCount, 0);
    }

    void refusesPortsItCannotHave_data()
    {
        using Cause = link::LinkError::Cause;
        QTest::addColumn<QString>("name");
        QTest::addColumn<Cause>("cause");
        QTest::newRow("missing") << QStringLiteral("/dev/orvalin-no-such-port") << Cause::NotFound;
        QTest::newRow("empty") << QString() << Cause::NoName;
        QTest::newRow("longer than 99") << QStringLiteral("/dev/") + QString(95, u'x') << Cause::NameTooLong;
    }
    void refusesPortsItCannotHave()
    {
        QFETCH(QString, name);
        QFETCH(link::LinkError::Cause, cause);
        QFETCH_GLOBAL(link::SerialIo, io);
        link::SerialPortOpener opener(io);
        const link::OpenResult opened = opener.open(name.toStdString());
        QVERIFY(!opened.transport);
        QCOMPARE(opened.failure.step, link::LinkError::Step::Open);
        QCOMPARE(opened.failure.cause, cause);
    }

    void refusesAPortHeldByAnotherProgram()
    {
        testing::PtyPair pty;
        QSerialPort holder(QString::fromStdString(pty.slavePath()));
        QVERIFY(holder.open(QIODevice::ReadWrite));
        QFETCH_GLOBAL(link::SerialIo, io);
        link::SerialPortOpener opener(io);
        const link::OpenResult opened = opener.open(pty.slavePath());
        QVERIFY(!opened.transport);
        QCOMPARE(opened.failure.step, link::LinkError::Step::Open);
        QCOMPARE(opened.failure.cause, link::LinkError::Cause::Busy);
        QCOMPARE(opened.failure.port, pty.slavePath());
        holder.close();
        QVERIFY(opener.open(pty.slavePath()).transport); // free again once the holder lets go
    }

    void namesWithoutASlashAreDevices()
    {
        QCOMPARE(link::resolvePortPath("ttyUSB0"), std::string("/dev/ttyUSB0"));
        QCOMPARE(link::resolvePortPath("/tmp/bridge"), std::string("/tmp/bridge"));
        QCOMPARE(link::resolvePortPath("./bridge"), std::string("./bridge"));
    }

    // When the far end hangs up, the port is closed at the first error: sends fail from then on.
    void aHangUpEndsTheLine()
    {
        auto pty = std::make_unique<testing::PtyPair>();
        QFETCH_GLOBAL(link::SerialIo, io);
        link::SerialPortOpener opener(io);
        link::LinkState state;
        QVERIFY(!link::openPort(state, opener, pty->slavePath()));
        pty.reset();
        QVERIFY(!link::ReceivePacket(state, 200ms));
        state.TxBuffer[0] = 0x60;
        state.TxCount = 1;
        QVERIFY(!link::SendPacket(state));
    }
};

QTEST_GUILESS_MAIN(SerialPtyTest)
#include "tst_serial_pty.moc"
