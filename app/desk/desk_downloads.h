// Files the console offers: saved into the desktop's download folder under a safe
// name, never over another file; progress in the tray tip; the end told by a
// notification. A failed download leaves no file behind. Nothing is ever opened or run.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace kesmora {

class Attention;
class DesktopNotifier;

// The desktop's download folder (XDG_DOWNLOAD_DIR of the user's folders), else
// ~/Downloads.
QString DownloadFolder();

class ConsoleDownloads : public QObject {
    Q_OBJECT
public:
    // Answers every download request of `profile`. `attention` shows the progress,
    // `notifier` the end; either may be null.
    ConsoleDownloads(QWebEngineProfile* profile, DesktopNotifier* notifier, Attention* attention,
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

    DesktopNotifier* notifier_ = nullptr;
    Attention* attention_ = nullptr;
    QHash<quint32, Running> running_; // by the engine's download id
};

} // namespace kesmora
