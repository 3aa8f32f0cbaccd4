#include "common/hex.h"
#include "views/cp1251.h"
#include "views/hex_keys.h"
#include "views/hex_page.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace orvalin;
using views::PageText;
namespace vk = views::vk;

namespace
{

// A key script: "a5" types characters; <BS> <DEL> <ENTER> <ESC> <LEFT> <RIGHT> <UP> <DOWN> <HOME>
// <END> <PGUP> <PGDN> <INS> <F5> are keys; ^X is Ctrl+X (its control character); {U+4E2D} is a
// character the code page does not have.
void play(views::HexKeys& keys, PageText& view, const QString& script)
{
    static const QMap<QString, std::pair<int, std::vector<views::TypedChar>>> named{
        {QStringLiteral("BS"), {vk::kBack, {std::uint8_t{8}}}},
        {QStringLiteral("DEL"), {vk::kDelete, {}}},
        {QStringLiteral("ENTER"), {vk::kReturn, {std::uint8_t{13}}}},
        {QStringLiteral("ESC"), {vk::kOther, {std::uint8_t{0x1B}}}},
        {QStringLiteral("LEFT"), {vk::kLeft, {}}},
        {QStringLiteral("RIGHT"), {vk::kRight, {}}},
        {QStringLiteral("UP"), {vk::kUp, {}}},
        {QStringLiteral("DOWN"), {vk::kDown, {}}},
        {QStringLiteral("HOME"), {vk::kOther, {}}},
        {QStringLiteral("END"), {vk::kOther, {}}},
        {QStringLiteral("PGUP"), {vk::kOther, {}}},
        {QStringLiteral("PGDN"), {vk::kOther, {}}},
        {QStringLiteral("INS"), {vk::kOther, {}}},
        {QStringLiteral("F5"), {vk::kOther, {}}},
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'<') {
            const qsizetype end = script.indexOf(u'>', i);
            const auto [key, characters] = named.value(script.mid(i + 1, end - i - 1));
            keys.pressKey(view, key, characters);
            i = end;
        } else if (c == u'^') {
            const auto control = static_cast<std::uint8_t>(script[++i].toUpper().unicode() - u'A' + 1);
            keys.pressKey(view, vk::kOther, std::vector<views::TypedChar>{control});
        } else if (c == u'{') {
            const qsizetype end = script.indexOf(u'}', i);
            const char32_t code = script.mid(i + 3, end - i - 3).toUInt(nullptr, 16);
            keys.pressKey(view, vk::kOther, std::vector<views::TypedChar>{views::unicodeToCp1251(code)});
            i = end;
        } else {
            keys.pressKey(view, vk::kOther,
                          std::vector<views::TypedChar>{views::unicodeToCp1251(c.unicode())});
        }
    }
}

QString field(PageText& view, int k)
{
    return QString::fromStdString(view.textAt(views::hexFieldPos(k), 2));
}
int cell(PageText& view, int k)
{
    return static_cast<std::uint8_t>(view.textAt(views::charCellPos(k), 1)[0]);
}

// Every line keeps its address, separators and line break, and every character cell shows its
// hex field's byte.
void checkLayout(PageText& view, int bytes)
{
    const std::string text = view.text();
    QCOMPARE(static_cast<int>(text.size()), views::textLength(bytes));
    for (int n = 0; n < views::lineCount(bytes); ++n) {
        const std::string line = text.substr(static_cast<std::size_t>(46 * n), 44);
        char address[16];
        std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(n * 8) & 0xFFFFU);
        QCOMPARE(line.substr(0, 6), std::string(address) + ": ");
        QCOMPARE(line.substr(29, 7), std::string("   |   "));
        if (n + 1 < views::lineCount(bytes))
            QCOMPARE(text.substr(static_cast<std::size_t>(46 * n + 44), 2), std::string("\r\n"));
    }
    for (int k = 0; k < bytes; ++k) {
        const std::string hex = view.textAt(views::hexFieldPos(k), 2);
        QVERIFY2(hex[0] == hexDigit(static_cast<unsigned>(*hexValue(hex[0]))) &&
                     hex[1] == hexDigit(static_cast<unsigned>(*hexValue(hex[1]))),
                 hex.c_str());
        if (k % 8 != 7)
            QCOMPARE(view.textAt(views::hexFieldPos(k) + 2, 1), std::string(" "));
        const auto value = *parseHexByte(hex);
        QCOMPARE(cell(view, k), int(views::cellCharacter(value)));
    }
}

} // namespace

class HexKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<int>("byte"); // which byte to look at
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("cellAfter");

        QTest::newRow("digit a on the first digit") << 512 << 6 << "a" << 7 << 0 << "AF" << 0xAF;
        QTest::newRow("then 5 on the second") << 512 << 6 << "a5" << 8 << 0 << "A5" << 0xA5;
        QTest::newRow("x on a digit: nothing") << 512 << 6 << "x" << 7 << 0 << "FF" << 0xFF;
        QTest::newRow("dot on a digit: F") << 512 << 6 << "a5<LEFT><LEFT>." << 7 << 0 << "F5" << 0xF5;
        QTest::newRow("digit at column 28 then any") << 512 << 28 << "0z" << 52 << 7 << "F0" << 0xF0;
        QTest::newRow("column 29 of the last line") << 512 << 2927 << "q" << 6 << 0 << "FF" << 0xFF;
        QTest::newRow("column 29 of the last line (scratchpad)")
            << 32 << 167 << "q" << 6 << 0 << "FF" << 0xFF;
        QTest::newRow("letter A in the character column") << 512 << 36 << "A" << 37 << 0 << "41" << 0x41;
        QTest::newRow("dot in the character column stores FF")
            << 512 << 36 << "A<LEFT>." << 37 << 0 << "FF" << 0xFF;
        QTest::newRow("space in the character column") << 512 << 36 << " " << 37 << 0 << "20" << 0x20;
        QTest::newRow("Ctrl+A in the character column") << 512 << 36 << "^A" << 37 << 0 << "01" << 0x1F;
        QTest::newRow("Cyrillic letter") << 512 << 37 << "Ж" << 38 << 1 << "C6" << 0xC6;
        QTest::newRow("no code in the code page") << 512 << 36 << "{U+4E2D}" << 37 << 0 << "FF" << 0xFF;
        QTest::newRow("column 44 then any: next line's cells") << 512 << 44 << "z" << 82 << 8 << "FF" << 0xFF;
        QTest::newRow("Backspace erases the digit stepped onto")
            << 512 << 6 << "a5<BS>" << 7 << 0 << "AF" << 0xAF;
        QTest::newRow("Backspace at column 6 of line 0 (scratchpad)")
            << 32 << 6 << "<BS>" << 167 << 0 << "FF" << 0xFF;
        QTest::newRow("Backspace at column 36 of line 1")
            << 512 << 46 + 36 << "<BS>" << 44 << 0 << "FF" << 0xFF;
        QTest::newRow("Backspace in the character column")
            << 512 << 36 << "AB<BS>" << 37 << 1 << "FF" << 0xFF;
        QTest::newRow("Delete on a digit") << 512 << 6 << "a5<LEFT><LEFT><DEL>" << 7 << 0 << "F5" << 0xF5;
        QTest::newRow("Delete in the character column")
            << 512 << 36 + 4 << "Q<LEFT><DEL>" << 41 << 4 << "FF" << 0xFF;
        QTest::newRow("Delete at column 29") << 512 << 29 << "<DEL>" << 46 + 6 << 0 << "FF" << 0xFF;
        QTest::newRow("Delete at column 44 of the last line")
            << 512 << 2942 << "<DEL>" << 36 << 0 << "FF" << 0xFF;
        QTest::newRow("Enter changes nothing") << 512 << 6 << "a<ENTER>" << 7 << 0 << "AF" << 0xAF;
        QTest::newRow("keys without characters")
            << 512 << 7 << "<HOME><END><PGUP><PGDN><INS><F5>" << 7 << 0 << "FF" << 0xFF;
        QTest::newRow("Ctrl+V on a digit is an ignored character")
            << 512 << 6 << "^V" << 7 << 0 << "FF" << 0xFF;
        QTest::newRow("Ctrl+V in the character column stores 16h")
            << 512 << 36 << "^V" << 37 << 0 << "16" << 0x1F;
        QTest::newRow("Ctrl+Z stores 1Ah") << 512 << 36 << "^Z" << 37 << 0 << "1A" << 0x1F;
        QTest::newRow("Escape stores 1Bh") << 512 << 36 << "<ESC>" << 37 << 0 << "1B" << 0x1F;
        QTest::newRow("arrows move over the line break") << 512 << 44 << "<RIGHT>" << 46 << 0 << "FF" << 0xFF;
        QTest::newRow("up from line 1") << 512 << 46 + 10 << "<UP>" << 10 << 0 << "FF" << 0xFF;
        QTest::newRow("typing a row moves to the next")
            << 512 << 6 << "00 11 22 33 44 55 66 77 " << 46 + 6 << 7 << "77" << 0x77;
    }
    void keys()
    {
        QFETCH(int, bytes);
        QFETCH(int, caret);
        QFETCH(QString, script);
        QFETCH(int, caretAfter);
        QFETCH(int, byte);
        QFETCH(QString, hex);
        QFETCH(int, cellAfter);
        PageText view(views::erasedText(bytes));
        view.setCaret(caret);
        views::HexKeys keys;
        play(keys, view, script);
        QCOMPARE(view.selStart(), caretAfter);
        QCOMPARE(field(view, byte), hex);
        QCOMPARE(cell(view, byte), cellAfter);
        checkLayout(view, bytes);
    }

    // Thousands of random keys never break the layout, and every cell agrees with its hex field.
    void randomKeysKeepTheLayout_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("data memory") << 512;
        QTest::newRow("scratchpad") << 32;
    }
    void randomKeysKeepTheLayout()
    {
        QFETCH(int, bytes);
        PageText view(views::erasedText(bytes));
        views::HexKeys keys;
        QRandomGenerator random(20261215u + static_cast<quint32>(bytes));
        const int keyCodes[] = {vk::kBack,  vk::kReturn, vk::kLeft,   vk::kUp,
                                vk::kRight, vk::kDown,   vk::kDelete, vk::kOther};
        for (int i = 0; i < 20000; ++i) {
            if (random.bounded(50) == 0)
                view.setCaret(
                    static_cast<int>(random.bounded(views::textLength(bytes) + 1))); // a mouse click
            const int pick = static_cast<int>(random.bounded(12));
            if (pick < 8) {
                const int key = keyCodes[pick];
                std::vector<views::TypedChar> characters;
                if (key == vk::kBack)
                    characters = {std::uint8_t{8}};
                else if (key == vk::kReturn)
                    characters = {std::uint8_t{13}};
                keys.pressKey(view, key, characters, random.bounded(4) == 0);
            } else {
                // digits, letters, control characters, anything
                const auto code =
                    static_cast<std::uint8_t>(pick == 8   ? "0123456789abcdefABCDEF."[random.bounded(23)]
                                              : pick == 9 ? random.bounded(32)
                                                          : random.bounded(256));
                keys.pressKey(view, vk::kOther, std::vector<views::TypedChar>{code});
            }
            QVERIFY(view.selStart() >= 0 && view.selStart() <= view.length());
            if (i % 500 == 0)
                checkLayout(view, bytes);
        }
        checkLayout(view, bytes);
    }
};

QTEST_GUILESS_MAIN(HexKeysTest)
#include "tst_hex_keys.moc"
