#pragma once

#include "views/page_view.h"

#include <cstdint>
#include <optional>
#include <span>

namespace orvalin::views
{

// Key codes the editing logic knows (the codes of the keyboard it was first written for).
namespace vk
{
constexpr int kNone = 0;
constexpr int kBack = 8;
constexpr int kReturn = 13;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kDelete = 46;
// Any key the logic has no row for; the view must ignore it.
constexpr int kOther = 0xFFFF;
} // namespace vk

// A typed character: its Windows-1251 code, or empty for a character the code page does not have.
using TypedChar = std::optional<std::uint8_t>;

// In-place, overtype-only editing of a hex page view. A key is handled in two steps, as keyboards
// deliver it: the key-down (KeyDown) and then, for keys that produce one, the character (KeyPress).
// No key ever inserts or removes text: a typed hex digit rewrites one digit and the character cell
// follows; a character typed into the character column becomes the byte and the hex field follows.
class HexKeys
{
public:
    // Returns the key the view should still act on: an arrow key to move the caret, or kNone.
    int RichEdit1KeyDown(PageView& edited, int key);
    void RichEdit1KeyPress(PageView& edited, TypedChar character);
    void OverwriteCell(PageView& edited, int p, int col, int n, std::uint8_t ch);

    // One key as a keyboard delivers it: the key-down, the caret movement the view makes for the
    // key the handler leaves (extending the selection with Shift), then each character it typed.
    void pressKey(PageView& edited, int key, std::span<const TypedChar> characters, bool shift = false);

    // Set by Backspace: the character that follows erases the cell under the caret instead of
    // writing itself. Cleared by every key-down.
    bool ErasePending = false;
};

} // namespace orvalin::views
