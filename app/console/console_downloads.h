// Files the console offers: saved into the desktop's download folder under a safe
// name, never over another file; progress and the end reported to whoever shows them
// (the program puts them in the tray tip and a notification). A download larger than
// the cap (kMostBytes, announced or received) fails. The final name is taken
// on disk (an empty file created exclusively) before the engine writes: the engine's
// own temporary file replaces that reservation at the end and nothing else. A failed
// download removes only the reservation, never a file the program did not create.
// Nothing is ever opened or run. At most kMostRunning run at once; a file from another
// origin than the service's needs a recent input of the operator's (a click or a key)
// in the window of the page that asks for it.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace kesmora {

// Which file a path named when it was looked at: another file put there later differs.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// Where the downloads' progress and ends go; either may be empty.
struct DownloadReports {
    // One line per running download ("下载：name 40%"), sorted; empty when none runs.
    std::function<void(const QString& lines)> progress;
    // A download ended: a title, a body, and what activating the report does (may be
    // empty).
    std::function<void(const QString& title, const QString& body, std::function<void()> activated)>
        ended;
};

class ConsoleDownloads : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostRunning = 3;
    // How long an input of the operator's counts as asking for what follows; the
    // engine's own user activation lasts as long.
    static constexpr qint64 kGestureMs = 5000;
    // Far above any export a console offers (reports, recordings, attachments): a file
    // past it is a page filling the operator's disk.
    static constexpr qint64 kMostBytes = qint64{4} * 1024 * 1024 * 1024;

    // Answers every download request of `profile`, into DownloadFolder(); a file of more
    // than `mostBytes` fails.
    ConsoleDownloads(QWebEngineProfile* profile, DownloadReports reports, QObject* parent = nullptr,
                     qint64 mostBytes = kMostBytes);
    // Cancels the downloads still running and removes their reservations: at the end
    // of the program a file cut short must not stay under its final name. Nothing is
    // reported.
    ~ConsoleDownloads() override;

    // Downloads accepted and not yet ended.
    int RunningCount() const { return static_cast<int>(running_.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Running {
        QPointer<QWebEngineDownloadRequest> request;
        QString folder;
        QString name;
        FileIdentity reservation;
    };
    void Requested(QWebEngineDownloadRequest* download);
    bool Allowed(QWebEngineDownloadRequest* download) const;
    // Creates the file for `suggested` in `folder` under a free safe name; empty when
    // none could be had.
    QString Reserve(const QString& folder, const QString& suggested, FileIdentity& identity) const;
    void StateChanged(quint32 id);
    void Failed(quint32 id, const QString& reason);
    // Stops following the download and removes its reservation while it is still ours.
    Running Forget(quint32 id);
    void Completed(quint32 id);
    void ShowProgress();
    void Received(quint32 id);

    DownloadReports reports_;
    QHash<quint32, Running> running_; // by the engine's download id
    qint64 mostBytes_;
    QElapsedTimer sinceInput_;      // invalid until the first input
    QPointer<QWidget> inputWindow_; // the window that input went to
};

} // namespace kesmora
