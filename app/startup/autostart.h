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

// True while the entry is there.
bool StartsWithSession();

// Writes the entry (making the autostart folder when it is missing) or removes it. On
// failure the state is as before, and `why` says what stood in the way.
bool SetStartWithSession(bool on, QString* why);

} // namespace kesmora
