// The operator's language for what Qt and its web engine draw themselves (standard
// buttons, the web view's context menu, file and colour dialogs, the engine's pages).
#pragma once

#include <QLocale>
#include <QStringList>

namespace kesmora {

// Loads Qt's and Qt WebEngine's translations for `locale` (by default the desktop's,
// from LANG / LC_*) from Qt's translations folder and installs them in the
// application. Returns the catalogues that were found ("qt", "qtwebengine"); a
// language without a translation installs nothing and the texts stay English.
QStringList InstallTranslators(const QLocale& locale = QLocale::system());

} // namespace kesmora
