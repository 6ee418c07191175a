#pragma once
// SDL events to the engine's input queue. Only the SDL backend and the runner call this;
// SDL_Event is declared here, not included.
union SDL_Event;

namespace stage {

class Input;

// Feeds one event: the left mouse button drives touch 0; fingers become touches 1, 2, ... (the
// lowest free number); Escape and the Android Back key give KeyCode::Escape (repeats ignored);
// text input is passed on; losing the window focus forgets every touch and key. windowWidth and
// windowHeight are the window's size in the units of the event coordinates; positions are
// flipped to the bottom-left origin. Other events are ignored.
void feedSdlEvent(const SDL_Event& event, Input& input, int windowWidth, int windowHeight);

// Forgets the finger numbering (done on focus loss too).
void resetSdlInput();

}  // namespace stage
