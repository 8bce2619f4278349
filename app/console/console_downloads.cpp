#include "app/console/console_downloads.h"

#include "app/core/download_name.h"
#include "app/startup/user_folders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <utility>

namespace kesmora {
namespace {

using Download = QWebEngineDownloadRequest;

QString Progress(const Download* download) {
    const qint64 total = download->totalBytes();
    if (total <= 0)
        return QStringLiteral("%1 KB").arg(download->receivedBytes() / 1024);
    return QStringLiteral("%1%").arg(download->receivedBytes() * 100 / total);
}

} // namespace

ConsoleDownloads::ConsoleDownloads(QWebEngineProfile* profile, DownloadReports reports,
                                   QObject* parent)
    : QObject(parent), reports_(std::move(reports)) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &ConsoleDownloads::Requested);
}

void ConsoleDownloads::Requested(Download* download) {
    const quint32 id = download->id();
    // The engine asks again for a download it restarts after losing the connection. A
    // restart begins the file anew without the server's word that it is the same file:
    // the download has failed.
    if (running_.contains(id)) {
        download->cancel();
        Failed(id, download->interruptReasonString());
        return;
    }
    // Saving pages is not something the console asks for.
    if (download->isSavePageDownload() || download->state() != Download::DownloadRequested) {
        download->cancel();
        return;
    }
    const QString folder = DownloadFolder();
    const QDir dir(folder);
    const std::string name = FreeDownloadName(
        download->suggestedFileName().toStdString(), [this, &dir](const std::string& candidate) {
            const QString file = QString::fromStdString(candidate);
            if (QFileInfo::exists(dir.filePath(file)))
                return true;
            for (const Running& other : std::as_const(running_))
                if (other.name == file)
                    return true;
            return false;
        });
    if (name.empty() || !QDir().mkpath(folder)) {
        download->cancel();
        return;
    }
    const QString file = QString::fromStdString(name);
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(file);
    running_.insert(id, Running{download, folder, file});
    connect(download, &Download::stateChanged, this, [this, id] { StateChanged(id); });
    connect(download, &Download::receivedBytesChanged, this, &ConsoleDownloads::ShowProgress);
    download->accept();
    ShowProgress();
}

void ConsoleDownloads::StateChanged(quint32 id) {
    const auto found = running_.constFind(id);
    if (found == running_.cend() || found->request.isNull())
        return;
    Download* download = found->request;
    switch (download->state()) {
    case Download::DownloadCompleted:
        Completed(id);
        break;
    case Download::DownloadInterrupted:
    case Download::DownloadCancelled: {
        const QString reason = download->interruptReasonString();
        Failed(id, reason);
        // No resumption: the partial file would stay behind, looking like the real one.
        download->cancel();
        break;
    }
    default:
        break;
    }
}

void ConsoleDownloads::Failed(quint32 id, const QString& reason) {
    const Running gone = running_.take(id);
    if (!gone.request.isNull())
        disconnect(gone.request, nullptr, this, nullptr);
    QFile::remove(QDir(gone.folder).filePath(gone.name));
    ShowProgress();
    if (reports_.ended)
        reports_.ended(QString::fromUtf8("下载失败：") + gone.name, reason, {});
}

void ConsoleDownloads::Completed(quint32 id) {
    const Running done = running_.take(id);
    if (!done.request.isNull())
        disconnect(done.request, nullptr, this, nullptr);
    ShowProgress();
    if (!reports_.ended)
        return;
    const QString folder = done.folder;
    reports_.ended(QString::fromUtf8("下载完成：") + done.name, folder, [folder] {
        // The folder, never the file: the program opens nothing that came from the net.
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
}

void ConsoleDownloads::ShowProgress() {
    if (!reports_.progress)
        return;
    QStringList lines;
    for (const Running& running : std::as_const(running_))
        if (!running.request.isNull())
            lines << QString::fromUtf8("下载：") + running.name + QLatin1Char(' ') +
                         Progress(running.request);
    lines.sort();
    reports_.progress(lines.join(QLatin1Char('\n')));
}

} // namespace kesmora
