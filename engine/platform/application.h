#pragma once
// The app's own life: a request to quit, honoured by the runner after the frame.
namespace stage {

void requestQuit();
bool quitRequested();
void clearQuitRequest();  // tests

}  // namespace stage
