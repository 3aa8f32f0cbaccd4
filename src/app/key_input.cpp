#include "app/key_input.h"

#include "views/cp1251.h"

#include <QKeyEvent>

namespace orvalin::app
{

namespace
{

namespace vk = views::vk;

int keyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace:
        return vk::kBack;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::kReturn;
    case Qt::Key_Left:
        return vk::kLeft;
    case Qt::Key_Up:
        return vk::kUp;
    case Qt::Key_Right:
        return vk::kRight;
    case Qt::Key_Down:
        return vk::kDown;
    case Qt::Key_Delete:
        return vk::kDelete;
    default:
        return vk::kOther;
    }
}

} // namespace

KeyInput translateKey(const QKeyEvent& event)
{
    KeyInput input;
    const int qtKey = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    input.key = keyCode(qtKey);
    input.shift = modifiers.testFlag(Qt::ShiftModifier);

    // Keys whose character is fixed, whatever text the platform attaches (Delete comes as 7Fh on
    // some, arrows and paging keys as nothing).
    switch (qtKey) {
    case Qt::Key_Backspace:
        input.characters = {std::uint8_t{0x08}};
        return input;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        input.characters = {std::uint8_t{0x0D}};
        return input;
    case Qt::Key_Escape:
        input.characters = {std::uint8_t{0x1B}};
        return input;
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return input;
    default:
        break;
    }

    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool alt = modifiers.testFlag(Qt::AltModifier);
    if (ctrl && !alt) {
        // Ctrl+letter types the control character of the letter (Ctrl+A is 01h) even where the
        // platform reports only the letter or nothing at all.
        if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
            input.characters = {static_cast<std::uint8_t>(qtKey - Qt::Key_A + 1)};
        return input;
    }
    if (alt && !ctrl)
        return input; // Alt+key is a menu command, not a character

    const QString text = event.text();
    for (const char32_t character : text.toUcs4()) {
        if (character == 0x7F)
            continue;
        input.characters.push_back(views::unicodeToCp1251(character));
    }
    return input;
}

} // namespace orvalin::app
