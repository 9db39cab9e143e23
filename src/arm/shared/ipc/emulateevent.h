#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc {

// The payload of IPC_MSG_EMULATE_KEY, in host byte order: one key event the
// GUI plays as if the front panel had produced it.
struct EMULATE_KEY_EVENT
{
    int16_t type; // QEvent::KeyPress (6) or QEvent::KeyRelease (7)
    uint8_t unused[2];
    uint32_t key; // Qt::Key
    uint32_t modifiers; // Qt::KeyboardModifiers; the GUI accepts only 0
};

static_assert(offsetof(EMULATE_KEY_EVENT, key) == 4, "EMULATE_KEY_EVENT layout");
static_assert(offsetof(EMULATE_KEY_EVENT, modifiers) == 8, "EMULATE_KEY_EVENT layout");
static_assert(sizeof(EMULATE_KEY_EVENT) == 12, "EMULATE_KEY_EVENT is 12 bytes on the wire");

// The payload of IPC_MSG_EMULATE_TOUCH, in host byte order: one touch at a
// screen point in pixels.
struct EMULATE_TOUCH_EVENT
{
    int16_t type; // QEvent::MouseButtonPress (2) or QEvent::MouseButtonRelease (3)
    uint8_t unused[2];
    int32_t x;
    int32_t y;
    uint32_t modifiers; // always 0; the GUI accepts only 0
};

static_assert(offsetof(EMULATE_TOUCH_EVENT, x) == 4, "EMULATE_TOUCH_EVENT layout");
static_assert(offsetof(EMULATE_TOUCH_EVENT, y) == 8, "EMULATE_TOUCH_EVENT layout");
static_assert(offsetof(EMULATE_TOUCH_EVENT, modifiers) == 12, "EMULATE_TOUCH_EVENT layout");
static_assert(sizeof(EMULATE_TOUCH_EVENT) == 16, "EMULATE_TOUCH_EVENT is 16 bytes on the wire");

} // namespace ipc
