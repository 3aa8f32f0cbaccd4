#include "app/hex_page_view.h"
#include "views/cp1251.h"
#include "views/hex_page.h"
#include "views/workspaces.h"

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <memory>

using namespace orvalin;
using views::PageText;
using views::PageView;

namespace
{

// A fresh view of either kind: the in-memory page text or the widget on screen.
std::unique_ptr<PageView> makeView(const QString& kind, int bytes)
{
    std::unique_ptr<PageView> view;
    if (kind == QLatin1String("widget"))
        view = std::make_unique<app::HexPageView>(4);
    else
        view = std::make_unique<PageText>();
    view->setText(views::erasedText(bytes));
    return view;
}

std::string line(const PageView& view, int n)
{
    return view.textAt(46 * n, 44);
}

} // namespace

class HexPageTest : public QObject
{
    Q_OBJECT
private slots:
    void viewKinds_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("page text") << QStringLiteral("memory");
        QTest::newRow("widget") << QStringLiteral("widget");
    }

    void erasedViewsHaveTheirFixedLayout_data() { viewKinds_data(); }
    void erasedViewsHaveTheirFixedLayout()
    {
        QFETCH(QString, kind);
        const auto data = makeView(kind, 512);
        QCOMPARE(data->length(), 2942);
        QCOMPARE(line(*data, 0),
                 std::string("0000: FF FF FF FF FF FF FF FF   |   ") + std::string(8, '\xFF'));
        QCOMPARE(line(*data, 63).substr(0, 6), std::string("01F8: "));
        QCOMPARE(data->textAt(2940, 10).size(), std::size_t(2)); // the text ends with the last cell
        for (int n = 0; n < 63; ++n)
            QCOMPARE(data->textAt(46 * n + 44, 2), std::string("\r\n"));

        const auto scratchpad = makeView(kind, 32);
        QCOMPARE(scratchpad->length(), 182);
        const char* addresses[] = {"0000", "0008", "0010", "0018"};
        for (int n = 0; n < 4; ++n)
            QCOMPARE(line(*scratchpad, n).substr(0, 4), std::string(addresses[n]));
    }

    void bytePositions()
    {
        QCOMPARE(views::hexFieldPos(0), 6);
        QCOMPARE(views::charCellPos(0), 36);
        QCOMPARE(views::hexFieldPos(511), 2925);
        QCOMPARE(views::charCellPos(511), 2941);
        QCOMPARE(views::hexFieldPos(31), 165);
        QCOMPARE(views::charCellPos(31), 181);
        QCOMPARE(views::hexFieldPos(9), 46 + 9);
    }

    // Every byte value lands in its two cells, reads back the same, and never changes the layout.
    void putAndGetEveryByteValue_data() { viewKinds_data(); }
    void putAndGetEveryByteValue()
    {
        QFETCH(QString, kind);
        const auto view = makeView(kind, 512);
        for (int value = 0; value < 256; ++value) {
            const int k = (value * 7) % 512; // spread over lines and slots
            views::PutViewByte(*view, k, static_cast<std::uint8_t>(value));
            const std::string field = view->textAt(views::hexFieldPos(k), 2);
            QCOMPARE(field, hexByteText(value));
            const auto cell = static_cast<std::uint8_t>(view->textAt(views::charCellPos(k), 1)[0]);
            QCOMPARE(cell, value < 0x1F ? std::uint8_t{0x1F} : static_cast<std::uint8_t>(value));
            QCOMPARE(views::GetViewByte(*view, k),
                     std::optional<std::uint8_t>(static_cast<std::uint8_t>(value)));
            QCOMPARE(view->length(), 2942);
        }
        for (int n = 0; n < 63; ++n)
            QCOMPARE(view->textAt(46 * n + 44, 2), std::string("\r\n"));
    }

    void cellCharacterExamples_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<int>("cell");
        QTest::newRow("00") << 0x00 << "00" << 0x1F;
        QTest::newRow("0A") << 0x0A << "0A" << 0x1F;
        QTest::newRow("0D") << 0x0D << "0D" << 0x1F;
        QTest::newRow("1E") << 0x1E << "1E" << 0x1F;
        QTest::newRow("1F") << 0x1F << "1F" << 0x1F;
        QTest::newRow("20 blank") << 0x20 << "20" << 0x20;
        QTest::newRow("41 A") << 0x41 << "41" << 0x41;
        QTest::newRow("FF ya") << 0xFF << "FF" << 0xFF;
    }
    void cellCharacterExamples()
    {
        QFETCH(int, value);
        QFETCH(QString, digits);
        QFETCH(int, cell);
        PageText view(views::erasedText(32));
        views::PutViewByte(view, 3, static_cast<std::uint8_t>(value));
        QCOMPARE(QString::fromStdString(view.textAt(views::hexFieldPos(3), 2)), digits);
        QCOMPARE(static_cast<std::uint8_t>(view.textAt(views::charCellPos(3), 1)[0]),
                 static_cast<std::uint8_t>(cell));
        QCOMPARE(view.selStart(), views::hexFieldPos(3) + 2); // caret after the field written
    }

    void getViewByteReadsEitherCaseAndRefusesNonHex()
    {
        PageText view(views::erasedText(32));
        view.replaceAt(views::hexFieldPos(5), "a5");
        QCOMPARE(views::GetViewByte(view, 5), std::optional<std::uint8_t>(0xA5));
        QCOMPARE(view.selStart(), views::hexFieldPos(5));
        view.replaceAt(views::hexFieldPos(5), "G1");
        QCOMPARE(views::GetViewByte(view, 5), std::nullopt);
    }

    // One character per byte value, and the mapping agrees with the system's Windows-1251 codec.
    void windows1251MapsAllBytesOneToOne()
    {
        QSet<char16_t> seen;
        QStringDecoder decoder("windows-1251");
        QVERIFY(decoder.isValid());
        for (int code = 0; code < 256; ++code) {
            const char16_t character = views::cp1251ToUnicode(static_cast<std::uint8_t>(code));
            QVERIFY2(!seen.contains(character), qPrintable(QString::number(code, 16)));
            seen.insert(character);
            QCOMPARE(views::unicodeToCp1251(character),
                     std::optional<std::uint8_t>(static_cast<std::uint8_t>(code)));
            if (code == 0x98)
                continue; // unassigned in the code page
            const char byte = static_cast<char>(code);
            const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
            QCOMPARE(decoded.size(), 1);
            QCOMPARE(decoded.at(0).unicode(), character);
        }
        QCOMPARE(views::cp1251ToUnicode(0xC0), u'А');
        QCOMPARE(views::cp1251ToUnicode(0xFF), u'я');
        QCOMPARE(views::unicodeToCp1251(U'€'), std::optional<std::uint8_t>(0x88));
        QCOMPARE(views::unicodeToCp1251(U'中'), std::nullopt);
    }

    // The widget shows the page with one-character line breaks; the mapping is the only difference.
    void widgetMapsPagePositionsOntoItsLines()
    {
        // The stand-in: the unit separator's picture, else a middle dot, else a full stop.
        using Has = std::function<bool(char32_t)>;
        QCOMPARE(app::HexPageView::controlStandInFor(Has([](char32_t) { return true; })), QChar(0x241F));
        QCOMPARE(app::HexPageView::controlStandInFor(Has([](char32_t c) { return c < 0x2000; })),
                 QChar(0x00B7));
        QCOMPARE(app::HexPageView::controlStandInFor(Has([](char32_t) { return false; })), QChar(u'.'));
        app::HexPageView view(4);
        view.setText(views::erasedText(512));
        QCOMPARE(view.document()->blockCount(), 64);
        QCOMPARE(view.document()->characterCount() - 1, 2942 - 63);
        for (int p : {0, 6, 44, 46, 52, 2941})
            QCOMPARE(app::HexPageView::fromControl(app::HexPageView::toControl(p)), p);
        views::PutViewByte(view, 9, 0x05);
        const QTextBlock second = view.document()->findBlockByNumber(1);
        QCOMPARE(second.text().mid(9, 2), QStringLiteral("05"));
        QCOMPARE(second.text().at(37), view.shownChar(0x1F));
        // The stand-in for a control byte is a glyph this font has, drawn dimmed; the page text keeps
        // the byte itself, and a real character is not dimmed.
        QVERIFY(QFontMetrics(view.font()).inFontUcs4(view.controlStandIn().unicode()));
        QCOMPARE(view.textAt(views::charCellPos(9), 1), std::string("\x1F"));
        QVERIFY(view.dimmedAt(views::charCellPos(9)));
        QVERIFY(!view.dimmedAt(views::charCellPos(8)));
        QVERIFY(!view.dimmedAt(views::hexFieldPos(9)));
        const auto formats = second.layout()->formats();
        QVERIFY(std::any_of(formats.begin(), formats.end(), [](const QTextLayout::FormatRange& range) {
            return range.start == 37 && range.length == 1 &&
                   range.format.foreground().color().alphaF() < 0.5F;
        }));
        QCOMPARE(formats.size(), 1);
        view.setCaret(views::charCellPos(9));
        QCOMPARE(view.textCursor().position(), 45 + 37);
        QCOMPARE(view.selStart(), views::charCellPos(9));
    }

    void rebuildRenewsTheTargetWorkspaceOnly()
    {
        std::array<PageText, 6> views{};
        views::Workspaces workspaces({&views[0], &views[1], &views[2]}, {&views[3], &views[4], &views[5]},
                                     512, 32);
        workspaces.InitDataMemoryViews();
        workspaces.InitScratchpadViews();
        for (PageText& view : views)
            views::PutViewByte(view, 0, 0x00);

        workspaces.TargetWorkspace = 2;
        workspaces.InitDataMemoryViews();
        QCOMPARE(workspaces.TargetWorkspace, 0);
        QCOMPARE(views::GetViewByte(views[1], 0), std::optional<std::uint8_t>(0xFF));
        QCOMPARE(views::GetViewByte(views[0], 0), std::optional<std::uint8_t>(0x00));
        QCOMPARE(views::GetViewByte(views[2], 0), std::optional<std::uint8_t>(0x00));
        QCOMPARE(views::GetViewByte(views[4], 0), std::optional<std::uint8_t>(0x00));

        workspaces.TargetWorkspace = 7; // outside 1 to 3: all of them
        workspaces.InitScratchpadViews();
        for (int i = 3; i < 6; ++i)
            QCOMPARE(views::GetViewByte(views[static_cast<std::size_t>(i)], 0),
                     std::optional<std::uint8_t>(0xFF));
        QCOMPARE(views::GetViewByte(views[0], 0), std::optional<std::uint8_t>(0x00));
    }

private:
    static std::string hexByteText(int value)
    {
        static const char digits[] = "0123456789ABCDEF";
        return {digits[value >> 4], digits[value & 15]};
    }
};

QTEST_MAIN(HexPageTest)
#include "tst_hex_page.moc"
