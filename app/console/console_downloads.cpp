#include "app/console/console_downloads.h"

#include "app/console/console_page.h"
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
#include <QWebEngineView>

#include <QCoreApplication>
#include <QEvent>

#include <set>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesmora {
namespace {

using Download = QWebEngineDownloadRequest;

QString Progress(const Download* download) {
    const qint64 total = download->totalBytes();
    if (total <= 0)
        return QStringLiteral("%1 KB").arg(download->receivedBytes() / 1024);
    return QStringLiteral("%1%").arg(download->receivedBytes() * 100 / total);
}

// A few tries against files that appear between the look at the folder and the
// creation; the folder is read once, not tested name by name.
constexpr int kReserveTries = 8;

std::set<std::string> NamesIn(const QString& folder) {
    std::set<std::string> names;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        names.insert(entry.toStdString());
    return names;
}

// Creates `path` as a new empty file; false when anything is there already.
bool CreateExclusively(const QString& path, FileIdentity& identity) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    ::fstat(fd, &st);
    identity = FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
    ::close(fd);
    return true;
}

bool IsFile(const QString& path, const FileIdentity& identity) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return FileIdentity{static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)} ==
           identity;
}

bool IsInput(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::KeyPress ||
           type == QEvent::TouchBegin;
}

} // namespace

ConsoleDownloads::ConsoleDownloads(QWebEngineProfile* profile, DownloadReports reports,
                                   QObject* parent, qint64 mostBytes)
    : QObject(parent), reports_(std::move(reports)), mostBytes_(mostBytes) {
    connect(profile, &QWebEngineProfile::downloadRequested, this, &ConsoleDownloads::Requested);
    QCoreApplication::instance()->installEventFilter(this);
}

bool ConsoleDownloads::eventFilter(QObject* watched, QEvent* event) {
    if (IsInput(event->type()) && watched->isWidgetType()) {
        sinceInput_.start();
        inputWindow_ = static_cast<QWidget*>(watched)->window();
    }
    return QObject::eventFilter(watched, event);
}

// The service's own files come as it offers them; another origin (a frame of a third
// party, a page the console was led to) only right after the operator did something.
bool ConsoleDownloads::Allowed(Download* download) const {
    if (running_.size() >= kMostRunning)
        return false;
    const auto* page = qobject_cast<const ConsolePage*>(download->page());
    if (page != nullptr && OnServiceOrigin(download->url(), page->Home()) &&
        OnServiceOrigin(page->url(), page->Home()))
        return true;
    // The input must have gone to the window of the page that asks: a key pressed in
    // another window of the program asked for nothing here.
    const QWebEngineView* view = QWebEngineView::forPage(download->page());
    return view != nullptr && !inputWindow_.isNull() && inputWindow_ == view->window() &&
           sinceInput_.isValid() && sinceInput_.elapsed() <= kGestureMs;
}

QString ConsoleDownloads::Reserve(const QString& folder, const QString& suggested,
                                  FileIdentity& identity) const {
    std::set<std::string> taken = NamesIn(folder);
    for (const Running& other : std::as_const(running_))
        taken.insert(other.name.toStdString());
    const QDir dir(folder);
    for (int attempt = 0; attempt < kReserveTries; ++attempt) {
        const std::string name =
            FreeDownloadName(suggested.toStdString(), [&taken](const std::string& candidate) {
                // The engine's temporary file must be free too.
                return taken.count(candidate) > 0 || taken.count(candidate + ".download") > 0;
            });
        if (name.empty())
            return QString();
        const QString file = QString::fromStdString(name);
        if (CreateExclusively(dir.filePath(file), identity))
            return file;
        taken.insert(name);
    }
    return QString();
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
    if (!Allowed(download)) {
        download->cancel();
        return;
    }
    const QString folder = DownloadFolder();
    FileIdentity reservation;
    const QString file = QDir().mkpath(folder)
                             ? Reserve(folder, download->suggestedFileName(), reservation)
                             : QString();
    if (file.isEmpty()) {
        download->cancel();
        return;
    }
    download->setDownloadDirectory(folder);
    download->setDownloadFileName(file);
    running_.insert(id, Running{download, folder, file, reservation});
    connect(download, &Download::stateChanged, this, [this, id] { StateChanged(id); });
    connect(download, &Download::receivedBytesChanged, this, [this, id] { Received(id); });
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

ConsoleDownloads::~ConsoleDownloads() {
    for (const quint32 id : running_.keys()) {
        const QPointer<Download> request = Forget(id).request;
        if (!request.isNull())
            request->cancel();
    }
}

ConsoleDownloads::Running ConsoleDownloads::Forget(quint32 id) {
    const Running gone = running_.take(id);
    if (!gone.request.isNull())
        disconnect(gone.request, nullptr, this, nullptr);
    // Only while it is still our empty reservation: whatever else is there now is not
    // the program's to remove.
    const QString path = QDir(gone.folder).filePath(gone.name);
    if (IsFile(path, gone.reservation))
        QFile::remove(path);
    return gone;
}

void ConsoleDownloads::Failed(quint32 id, const QString& reason) {
    const Running gone = Forget(id);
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

void ConsoleDownloads::Received(quint32 id) {
    const auto found = running_.constFind(id);
    if (found == running_.cend() || found->request.isNull())
        return;
    Download* download = found->request;
    if (download->totalBytes() <= mostBytes_ && download->receivedBytes() <= mostBytes_) {
        ShowProgress();
        return;
    }
    Failed(id, QString::fromUtf8("文件超过 %1 MB").arg(mostBytes_ / (1024 * 1024)));
    download->cancel();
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
