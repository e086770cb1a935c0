#pragma once
// The per-step event passes: the passes of the game step that turn the world's state into events
// (step, alarms, timelines, keyboard, mouse and joystick, the other events of rooms and views,
// and the asynchronous results). Each pass takes the global instance serial as its start value
// and adds 1, walks the event list of its (type, subtype) object by object and each object's own
// instances in list order, and skips instances marked for destruction, deactivated or created
// after the pass began. The game step calls them in its fixed order; the events run through
// Perform_Event (the asynchronous ones through PerformEvent, without the room-change gate). Main
// thread only.
#include <cstdint>

// Step subtypes.
constexpr int32_t kStepNormal = 0;
constexpr int32_t kStepBegin = 1;
constexpr int32_t kStepEnd = 2;

// Begin (1), normal (0) or end (2) step on every instance that has it.
void HandleStep(int32_t subtype);
// Alarms 0 to 11 in turn: a running alarm counts down by one and fires when it reaches 0.
void HandleAlarm();
// Advances the running timelines of the room's active instances and performs the moments passed.
void HandleTimelines();
// Keys 8 to 255: keyboard for held or pressed keys, key press and key release; then subtype 1
// ("any key") or 0 ("no key") of each of the three types.
void HandleKeyboard();
void PerformKeyboardEvent(int32_t key);
void PerformKeyPressEvent(int32_t key);
void PerformKeyReleaseEvent(int32_t key);
// The mouse events of device 0, only while the window is visible.
void HandleMouse();
// A global mouse event (no hit test).
void PerformMouseEvent(int32_t subtype);
// A mouse event for the instances under the cursor (the position HandleMouse read last).
void PerformMouseEventUnderCursor(int32_t subtype);
// Mouse enter and leave from the instances' mouse-over states.
void HandleMouseEnterLeave();
// The joystick subtypes of the mouse event, for the joystick poll.
void PerformJoystickEvent(int32_t subtype);
// Outside room, intersect boundary, outside view 0-7 and boundary view 0-7.
void HandleOther();
// The asynchronous pass: queued script calls and the HTTP threads, then the request list's
// progress and complete events (the request list and its maps are the asynchronous queue's).
void UpdateAsyncRequests();
// Asynchronous event n (60-64, 67, 69-75; others do nothing) on every instance that has it.
void PerformAsyncEvent(int32_t subtype);
// The networking event (other 68) on every instance whose object has it, raised by the socket
// poll itself rather than by the asynchronous pass.
void PerformNetworkingEvent();

// The mouse position of device 0 in room pixels as the mouse pass read it last.
int32_t EventPasses_MouseX();
int32_t EventPasses_MouseY();
