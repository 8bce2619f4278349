// The toolkit service the window's handlers lean on: letting queued events run. (The
// desktop's opener is desktop_opener.h.)
#pragma once

namespace kesmora {

// Dispatches every event already queued for the window thread, timers and paints
// included, until a pass finds nothing more (bounded, so an event that keeps posting
// itself cannot hold the caller). A quit request is not taken: it stays for the main
// loop.
void ProcessPendingMessages();

// True when mouse or keyboard input waits for delivery on the window thread.
bool InputPending();

// ProcessPendingMessages when input is pending; otherwise nothing is dispatched at all,
// not even timers or paints.
void PumpIfInputPending();

// Installs the input tracking that InputPending relies on and registers the two
// services above with the platform layer, so code below the application can call them.
// Call once, after the QApplication exists.
void InstallEventPump();

} // namespace kesmora
