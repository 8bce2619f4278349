// Starting with the desktop session: a desktop entry of the program in the user's
// autostart folder ($XDG_CONFIG_HOME/autostart), which session managers read at login.
// The file is the state: nothing else records whether it is on.
#pragma once

#include <QByteArray>
#include <QString>

namespace kesmora {

// $XDG_CONFIG_HOME/autostart/org.kesmora.Kesmora.desktop
QString AutostartFile();

// The entry written there: it starts the installed program by its name on PATH.
QByteArray AutostartEntry();

// True while the entry is there and the desktop has not turned it off: its
// [Desktop Entry] group says neither Hidden=true nor X-GNOME-Autostart-enabled=false
// (the two ways session settings disable an entry without removing it).
bool StartsWithSession();

// Whether an autostart entry with this text starts anything, by the rule above; keys
// outside the [Desktop Entry] group do not count. Spaces around "=" are ignored.
bool EntryEnabled(const QByteArray& entry);

// Writes the entry (making the autostart folder when it is missing) or removes it. On
// failure the state is as before, and `why` says what stood in the way.
bool SetStartWithSession(bool on, QString* why);

} // namespace kesmora
