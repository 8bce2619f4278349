// Whether console pages have the microphone or the camera open. The engine tells when
// it grants a page a device but not when the page lets it go, so each page carries a
// small script that keeps the tracks its getUserMedia calls made (the old
// webkitGetUserMedia's too) and counts the calls still waiting; a page granted a device
// is asked every kPollMs until it holds none. A page whose answer cannot be read (no
// script in it) counts as still capturing until it answers, goes away or its renderer
// dies: the operator must never be told that the microphone is closed when it may be
// open.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>

class QWebEnginePage;

namespace kesmora {

class MediaCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 1000;

    explicit MediaCapture(QObject* parent = nullptr);

    // Puts the script into `page` (before it loads; run for every console page).
    static void Prepare(QWebEnginePage* page);

    // `page` was granted `kinds` (MediaKind flags): capturing from now on.
    void Granted(QWebEnginePage* page, int kinds);
    // Stops the tracks of `kinds` that the pages hold (the operator took the device
    // back); the poll then sees them ended.
    void Stop(int kinds);
    // The kinds that some page has open now.
    int Kinds() const { return kinds_; }

signals:
    void changed(int kinds);

private:
    struct Watch {
        int kinds = 0;
        int grant = 0;       // counts the grants, to tell an answer that came too late
        bool asking = false; // a question to the page is out
    };

    void Set(QWebEnginePage* page, int kinds);
    void Poll();
    void Ask(QWebEnginePage* page, int grant);
    void Answered(QWebEnginePage* page, int grant, const QVariant& result);
    void Update();

    QHash<QWebEnginePage*, Watch> pages_;
    QTimer poll_;
    int kinds_ = 0;
};

} // namespace kesmora
