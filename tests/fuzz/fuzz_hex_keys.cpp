// Random keys, characters and carets into a hex page view: whatever comes, the view keeps its
// layout (length, addresses, separators, line breaks) and every character cell shows the byte its
// hex field spells.
#include "views/hex_keys.h"
#include "views/hex_page.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace orvalin;

namespace
{

const int kKeys[] = {views::vk::kBack,  views::vk::kReturn, views::vk::kLeft,   views::vk::kUp,
                     views::vk::kRight, views::vk::kDown,   views::vk::kDelete, views::vk::kOther};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void checkInvariants(views::PageView& view, int bytes, const std::string& erased)
{
    check(view.length() == views::textLength(bytes));
    check(view.selStart() >= 0 && view.selStart() <= view.length());
    const std::string text = view.text();
    for (int n = 0; n < views::lineCount(bytes); ++n) {
        const int line = n * views::layout::kLineStride;
        check(text.compare(line, 6, erased, line, 6) == 0); // address, colon, blank
        for (int i = 0; i < views::layout::kBytesPerLine; ++i)
            check(text[static_cast<std::size_t>(line + 8 + 3 * i)] == ' ');
        check(text.compare(line + 30, 6, erased, line + 30, 6) == 0); // "  |   "
        if (n + 1 < views::lineCount(bytes))
            check(text.compare(line + 44, 2, "\r\n") == 0);
    }
    for (int k = 0; k < bytes; ++k) {
        const auto value = views::GetViewByte(view, k);
        check(value.has_value());
        check(static_cast<std::uint8_t>(text[static_cast<std::size_t>(views::charCellPos(k))]) ==
              views::cellCharacter(*value));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int bytes = (data[0] & 1) ? 32 : 512;
    const std::string erased = views::erasedText(bytes);
    views::PageText view(erased);
    views::HexKeys keys;
    for (std::size_t i = 1; i + 2 < size; i += 3) {
        const std::uint8_t what = data[i];
        const std::uint8_t a = data[i + 1];
        const std::uint8_t b = data[i + 2];
        switch (what % 4) {
        case 0: // put the caret anywhere
            view.setCaret((a << 8 | b) % (view.length() + 1));
            break;
        case 1: { // a key, with the character it may bring
            const int key = kKeys[a % std::size(kKeys)];
            std::vector<views::TypedChar> characters;
            if (key == views::vk::kBack)
                characters = {std::uint8_t{8}};
            else if (key == views::vk::kReturn)
                characters = {std::uint8_t{13}};
            else if (key == views::vk::kOther && (b & 1))
                characters = {b};
            keys.pressKey(view, key, characters, (what & 0x10) != 0);
            break;
        }
        case 2: // a typed character, or one the code page does not have
            keys.pressKey(
                view, views::vk::kOther,
                std::vector<views::TypedChar>{(what & 0x20) ? views::TypedChar{} : views::TypedChar{a}});
            break;
        default: // the program writes a byte
            views::PutViewByte(view, a % bytes, b);
            break;
        }
    }
    checkInvariants(view, bytes, erased);
    return 0;
}
