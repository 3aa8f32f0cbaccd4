#pragma once

#include "views/hex_keys.h"

#include <vector>

class QKeyEvent;

namespace orvalin::app
{

// One Qt key event as the hex editing logic takes it: the key-down code first, then the characters
// the key typed (Qt delivers both in one event).
struct KeyInput {
    int key = views::vk::kOther;
    std::vector<views::TypedChar> characters;
    bool shift = false;
};

KeyInput translateKey(const QKeyEvent& event);

} // namespace orvalin::app
