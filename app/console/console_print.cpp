/*
 * Shows the print dialog and sends the page either to a printer through view->print, or, for PDF
 * output to a named file, through printToPdf and WritePrintedFile. Both paths finish
 * asynchronously and report a failure in a warning box. DefaultPrintFile picks an unused file name
 * in the operator's folder when no printer is installed.
 */
#include "app/console/console_print.h"

#include "app/core/download_name.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace kesmora {
namespace {

void TellFailure(QWidget* parent, const QString& why) {
    QMessageBox::warning(parent, QString::fromUtf8("打印"),
                         QString::fromUtf8("打印失败：%1").arg(why));
}

// The engine's PDF of the page in the printer's layout, into the file the operator
// chose.
void PrintToFile(QWebEngineView* view, QWidget* parent, const QPrinter& printer) {
    const QString path = printer.outputFileName();
    // The callback runs later. If the parent is gone by then, the QPointer yields null and the
    // warning appears without a parent.
    const QPointer<QWidget> owner(parent);
    view->page()->printToPdf(
        [owner, path](const QByteArray& pdf) {
            QString why;
            // An empty PDF is treated as a failure.
            if (pdf.isEmpty())
                why = QString::fromUtf8("页面没有生成内容");
            else if (WritePrintedFile(path, pdf, &why))
                return;
            TellFailure(owner, why);
        },
        printer.pageLayout(), printer.pageRanges());
}

} // namespace

bool WritePrintedFile(const QString& path, const QByteArray& pdf, QString* why) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *why = QString::fromUtf8("无法写入 %1（%2）").arg(path, file.errorString());
        return false;
    }
    // On a short write, cancelWriting discards the temporary file, so `path` is never replaced
    // with a partial document.
    if (file.write(pdf) != pdf.size()) {
        *why = QString::fromUtf8("无法写入 %1（%2）").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    }
    // commit is what replaces `path`; if it fails, an earlier file there stays as it was.
    if (!file.commit()) {
        *why = QString::fromUtf8("无法保存 %1（%2）").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString DefaultPrintFile(const QString& folder, const QString& title) {
    // A title made only of spaces falls back to "控制台"; any other title is used untrimmed.
    const QString base = title.trimmed().isEmpty() ? QString::fromUtf8("控制台") : title;
    // FreeDownloadName is given a check for the name's existence in `folder`; an empty result
    // falls back to "console.pdf".
    const std::string name =
        FreeDownloadName((base + QStringLiteral(".pdf")).toStdString(), [&](const std::string& n) {
            return QFileInfo::exists(QDir(folder).filePath(QString::fromStdString(n)));
        });
    return QDir(folder).filePath(QString::fromStdString(name.empty() ? "console.pdf" : name));
}

void PrintConsole(QWebEngineView* view, QWidget* parent, const QString& folder) {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(view->title());
    // Without a printer the dialog offers a file only; it starts in the operator's folder.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        printer->setOutputFileName(DefaultPrintFile(folder, view->title()));
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(QString::fromUtf8("打印"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The PDF route applies only when the dialog chose file output with a name; everything else
    // goes to the printer.
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        PrintToFile(view, parent, *printer);
        return;
    }
    // The engine prints asynchronously into the printer: it lives until that ends.
    QPrinter* sent = printer.release();
    const QPointer<QWidget> owner(parent);
    QObject::connect(
        view, &QWebEngineView::printFinished, view,
        [sent, owner](bool success) {
            // The printer is freed only once the engine reports that it has finished. The
            // single-shot connection keeps a later printFinished from deleting it twice.
            delete sent;
            if (!success)
                TellFailure(owner, QString::fromUtf8("打印机没有接受这个文档"));
        },
        Qt::SingleShotConnection);
    view->print(sent);
}

} // namespace kesmora
