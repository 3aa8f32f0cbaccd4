#include "views/hex_page.h"

#include "common/hex.h"

#include <algorithm>
#include <cstdio>

namespace orvalin::views
{

namespace
{

std::string erasedLine(int line)
{
    char address[5];
    std::snprintf(address, sizeof address, "%04X",
                  static_cast<unsigned>(line * layout::kBytesPerLine) & 0xFFFFU);
    return std::string(address) + ": FF FF FF FF FF FF FF FF   |   " + std::string(8, '\xFF');
}

} // namespace

std::string erasedText(int bytes)
{
    std::string text;
    const int lines = lineCount(bytes);
    text.reserve(static_cast<std::size_t>(textLength(bytes)));
    for (int n = 0; n < lines; ++n) {
        if (n > 0)
            text += "\r\n";
        text += erasedLine(n);
    }
    return text;
}

void PutViewByte(PageView& view, int k, std::uint8_t value)
{
    view.replaceAt(charCellPos(k), std::string(1, static_cast<char>(cellCharacter(value))));
    view.replaceAt(hexFieldPos(k), hexByte(value));
}

std::optional<std::uint8_t> GetViewByte(PageView& view, int k)
{
    const int position = hexFieldPos(k);
    const std::string field = view.textAt(position, 2);
    view.setCaret(position);
    return parseHexByte(field);
}

// PageText

int PageText::clamp(int position) const
{
    return std::clamp(position, 0, length());
}

void PageText::setText(std::string_view text)
{
    text_.assign(text);
    caret_ = anchor_ = 0;
}

std::string PageText::textAt(int position, int count) const
{
    const int from = clamp(position);
    return text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(clamp(from + count) - from));
}

void PageText::replaceAt(int position, std::string_view bytes)
{
    const int from = clamp(position);
    const int to = clamp(from + static_cast<int>(bytes.size()));
    text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), bytes);
    caret_ = anchor_ = from + static_cast<int>(bytes.size());
}

void PageText::setCaret(int position)
{
    caret_ = anchor_ = clamp(position);
}

void PageText::moveCaret(CaretMove move, bool extendSelection)
{
    using layout::kLineChars;
    using layout::kLineStride;
    const int column = caret_ % kLineStride;
    const int line = caret_ / kLineStride;
    const int lastLine = lastLineOf(length());
    int target = caret_;
    switch (move) {
    case CaretMove::Left:
        // The line break counts as one step: from column 0 to the end of the line above.
        if (caret_ > 0)
            target = column == 0 ? caret_ - 2 : caret_ - 1;
        break;
    case CaretMove::Right:
        if (caret_ < length())
            target = column >= kLineChars ? caret_ + 2 : caret_ + 1;
        break;
    case CaretMove::Up:
        if (line > 0)
            target = caret_ - kLineStride;
        break;
    case CaretMove::Down:
        if (line < lastLine)
            target = caret_ + kLineStride;
        break;
    }
    caret_ = clamp(target);
    if (!extendSelection)
        anchor_ = caret_;
}

} // namespace orvalin::views
