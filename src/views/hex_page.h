#pragma once

#include "views/page_view.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvalin::views
{

// The text of a hex page view: one 44-character line per 8 bytes, lines separated by CR LF (so a line
// takes 46 positions), the last line without a break:
//
//   0000: FF FF FF FF FF FF FF FF   |   яяяяяяяя
//
// Columns 0-3 address, 6+3i and 7+3i the hex field of slot i, 32 the bar, 36+i the character cell.
namespace layout
{
constexpr int kLineStride = 46;
constexpr int kLineChars = 44;
constexpr int kBytesPerLine = 8;
constexpr int kHexColumn = 6;
constexpr int kHexEndColumn = 29; // the blank after the last hex field
constexpr int kCharColumn = 36;
constexpr int kLineEndColumn = 44;
} // namespace layout

constexpr int lineCount(int bytes)
{
    return (bytes - 1) / layout::kBytesPerLine + 1;
}
constexpr int textLength(int bytes)
{
    return layout::kLineStride * lineCount(bytes) - 2;
}
constexpr int hexFieldPos(int k)
{
    return layout::kLineStride * (k / layout::kBytesPerLine) + layout::kHexColumn +
           3 * (k % layout::kBytesPerLine);
}
constexpr int charCellPos(int k)
{
    return layout::kLineStride * (k / layout::kBytesPerLine) + layout::kCharColumn +
           k % layout::kBytesPerLine;
}
// Index of the last line of a view whose text is `length` characters long.
constexpr int lastLineOf(int length)
{
    return (length + 2) / layout::kLineStride - 1;
}

// Bytes below 1Fh show as the character 1Fh, so no byte ever puts a line break or NUL into the text.
constexpr std::uint8_t kSubstitute = 0x1F;
constexpr std::uint8_t cellCharacter(std::uint8_t value)
{
    return value < kSubstitute ? kSubstitute : value;
}

// The erased (all FFh) text of a view holding `bytes` bytes.
std::string erasedText(int bytes);

// Writes `value` as byte k: the character cell first, then the hex field. The caret ends after the
// hex field.
void PutViewByte(PageView& view, int k, std::uint8_t value);
// Byte k as its hex field spells it (digits of either case); empty if the field is not two hex digits.
// The caret is left at the start of the field.
std::optional<std::uint8_t> GetViewByte(PageView& view, int k);

} // namespace orvalin::views
