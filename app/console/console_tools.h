// The operator's keys on a console page's window: Ctrl+F finds in the page (the find
// bar), F5 and Ctrl+R reload it, Ctrl+Shift+R reloads it past the cache, Ctrl+P prints
// it. The main window and each of the console's own windows get them.
#pragma once

#include <QKeySequence>
#include <QString>

#include <vector>

class QWebEngineView;
class QWidget;

namespace kesmora {

class ConsoleFindBar;

// What each key does, as the table the window binds.
enum class ConsoleTool { Find, Reload, ReloadBypassingCache, Print };
struct ConsoleToolKey {
    QKeySequence keys;
    ConsoleTool tool;
};
std::vector<ConsoleToolKey> ConsoleToolKeys();

// Binds the keys on `window` (window-wide) to `view`, with a find bar over the view's
// bottom edge. PDFs go to `printFolder` unless the operator chooses another place.
// A view that has them already is left alone. Returns the view's find bar.
ConsoleFindBar* AttachConsoleTools(QWebEngineView* view, QWidget* window,
                                   const QString& printFolder);

// The find bar AttachConsoleTools gave `view`, else null.
ConsoleFindBar* FindBarOf(const QWebEngineView* view);

} // namespace kesmora
