#include "views/hex_keys.h"

#include "common/hex.h"
#include "views/hex_page.h"

#include <string>

namespace orvalin::views
{

namespace
{

using layout::kCharColumn;
using layout::kHexColumn;
using layout::kHexEndColumn;
using layout::kLineEndColumn;
using layout::kLineStride;

constexpr std::uint8_t kEraseMark = '.'; // also what Delete types
constexpr std::uint8_t kErasedByte = 0xFF;

struct Column {
    enum class Kind { Digit, Character, HexEnd, LineEnd, Inert } kind = Kind::Inert;
    int slot = -1;
};

Column classify(int col)
{
    if (col >= kHexColumn && col < kHexEndColumn && (col - kHexColumn) % 3 != 2)
        return {Column::Kind::Digit, (col - kHexColumn) / 3};
    if (col >= kCharColumn && col < kLineEndColumn)
        return {Column::Kind::Character, col - kCharColumn};
    if (col == kHexEndColumn)
        return {Column::Kind::HexEnd};
    if (col == kLineEndColumn)
        return {Column::Kind::LineEnd};
    return {};
}

bool isHexDigitChar(std::uint8_t ch)
{
    return ch < 0x80 && hexValue(static_cast<char>(ch)).has_value();
}

char upper(std::uint8_t ch)
{
    return static_cast<char>(ch >= 'a' && ch <= 'f' ? ch - 'a' + 'A' : ch);
}

// Where the caret goes from the end of the hex area or of the line: the same place on the next line,
// from the last line back to line 0. `column` is the column before the target (the view's own
// step right then lands on the target).
int nextLine(int n, int lastLine, int column)
{
    return n == lastLine ? column : kLineStride * (n + 1) + column;
}

} // namespace

int HexKeys::RichEdit1KeyDown(PageView& edited, int key)
{
    int p = edited.selStart();
    const int col = p % kLineStride;
    const int n = p / kLineStride;
    const int lastLine = lastLineOf(edited.length());
    ErasePending = false;

    switch (key) {
    case vk::kBack:
        key = vk::kLeft;
        if (col == kHexColumn) {
            p = (n == 0 ? lastLine : n - 1) * kLineStride + kHexEndColumn;
            key = vk::kNone;
        } else if (col == kCharColumn) {
            p = (n == 0 ? lastLine : n - 1) * kLineStride + kLineEndColumn;
            key = vk::kNone;
        }
        edited.setCaret(p);
        ErasePending = true;
        return key;
    case vk::kLeft:
    case vk::kUp:
    case vk::kRight:
    case vk::kDown:
        return key;
    case vk::kDelete:
        OverwriteCell(edited, p, col, n, kEraseMark);
        if (col == kHexEndColumn)
            p = nextLine(n, lastLine, kHexColumn - 1);
        else if (col == kLineEndColumn)
            p = nextLine(n, lastLine, kCharColumn - 1);
        edited.setCaret(p);
        return vk::kRight;
    default:
        // Home, End, paging, Insert, Escape, Enter, function keys and every Ctrl or Alt combination:
        // the view's own shortcuts (clipboard, undo, deletion, insert mode) never act.
        return vk::kNone;
    }
}

void HexKeys::RichEdit1KeyPress(PageView& edited, TypedChar character)
{
    const int p = edited.selStart();
    const int col = p % kLineStride;
    const int n = p / kLineStride;
    if (character == std::uint8_t{'\r'})
        return; // Enter changes nothing and does not move the caret
    if (character)
        OverwriteCell(edited, p, col, n, *character);
    if (ErasePending)
        return;
    const int lastLine = lastLineOf(edited.length());
    if (col == kHexEndColumn)
        edited.setCaret(nextLine(n, lastLine, kHexColumn - 1));
    else if (col == kLineEndColumn)
        edited.setCaret(nextLine(n, lastLine, kCharColumn - 1));
    // Every typed character advances the caret one position, as the Right arrow key would.
    ErasePending = false;
    edited.moveCaret(CaretMove::Right, false);
}

void HexKeys::pressKey(PageView& edited, int key, std::span<const TypedChar> characters, bool shift)
{
    switch (RichEdit1KeyDown(edited, key)) {
    case vk::kLeft:
        edited.moveCaret(CaretMove::Left, shift);
        break;
    case vk::kRight:
        edited.moveCaret(CaretMove::Right, shift);
        break;
    case vk::kUp:
        edited.moveCaret(CaretMove::Up, shift);
        break;
    case vk::kDown:
        edited.moveCaret(CaretMove::Down, shift);
        break;
    default:
        break;
    }
    for (const TypedChar& character : characters)
        RichEdit1KeyPress(edited, character);
}

void HexKeys::OverwriteCell(PageView& edited, int p, int col, int n, std::uint8_t ch)
{
    const Column column = classify(col);
    if (column.kind != Column::Kind::Digit && column.kind != Column::Kind::Character)
        return;
    const int hexField = kLineStride * n + kHexColumn + 3 * column.slot;
    const int cell = kLineStride * n + kCharColumn + column.slot;

    if (column.kind == Column::Kind::Digit) {
        if (!isHexDigitChar(ch) && ch != kEraseMark && !ErasePending)
            return;
        if (ch == kEraseMark || ErasePending)
            ch = 'F';
        edited.replaceAt(p, std::string(1, upper(ch)));
        if (const auto value = parseHexByte(edited.textAt(hexField, 2)))
            edited.replaceAt(cell, std::string(1, static_cast<char>(cellCharacter(*value))));
        edited.setCaret(p);
        return;
    }

    if (ch == kEraseMark || ErasePending)
        ch = kErasedByte;
    edited.replaceAt(cell, std::string(1, static_cast<char>(cellCharacter(ch))));
    edited.replaceAt(hexField, hexByte(ch));
    edited.setCaret(p);
}

} // namespace orvalin::views
