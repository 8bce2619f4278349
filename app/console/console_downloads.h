// Files the console offers: saved into the desktop's download folder under a safe
// name, never over another file; progress and the end reported to whoever shows them
// (the program puts them in the tray tip and a notification). A failed download leaves
// no file behind. Nothing is ever opened or run.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace kesmora {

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
    // Answers every download request of `profile`, into DownloadFolder().
    ConsoleDownloads(QWebEngineProfile* profile, DownloadReports reports,
                     QObject* parent = nullptr);

private:
    struct Running {
        QPointer<QWebEngineDownloadRequest> request;
        QString folder;
        QString name;
    };
    void Requested(QWebEngineDownloadRequest* download);
    void StateChanged(quint32 id);
    void Failed(quint32 id, const QString& reason);
    void Completed(quint32 id);
    void ShowProgress();

    DownloadReports reports_;
    QHash<quint32, Running> running_; // by the engine's download id
};

} // namespace kesmora
