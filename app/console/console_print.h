// Printing a console page through the desktop's print dialog. A printer gets the page
// as the engine lays it out for print; "print to file" gets the engine's own PDF (its
// text stays text), written whole or not at all.
#pragma once

#include <QByteArray>
#include <QString>

class QWebEngineView;
class QWidget;

namespace kesmora {

// Writes `pdf` to `path` through a temporary file beside it that replaces `path` only
// once complete. On failure nothing is left at `path` (an earlier file stays as it
// was) and `why` says what went wrong.
bool WritePrintedFile(const QString& path, const QByteArray& pdf, QString* why);

// The file the dialog offers for "print to file": the page's title (or "控制台") as a
// safe file name with ".pdf" in `folder`.
QString DefaultPrintFile(const QString& folder, const QString& title);

// Asks with the print dialog (owner `parent`) and prints `view`'s page; `folder` is
// where a PDF goes unless the operator names another place. Returns at once after the
// dialog; a failure is told in a message box.
void PrintConsole(QWebEngineView* view, QWidget* parent, const QString& folder);

} // namespace kesmora
