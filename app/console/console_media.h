// The microphone and the camera for the service's own pages. A request of the service's
// origin that the operator has not answered yet brings up a question (a window of its
// own that leaves the console, the tiles and the tray working while it waits); the
// answer is kept per origin and kind in the console's settings file and can be changed
// from the tray. Requests of other origins, and screen capture, are refused without a
// question (PermissionFor). What is open now is told by capture().
#pragma once

#include "app/console/media_answers.h"
#include "app/console/media_capture.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QMessageBox;
class QWidget;

namespace kesmora {

class ConsoleMedia : public QObject {
    Q_OBJECT
public:
    // Answers for `service`'s origin, kept in `settingsFile`; questions go above the
    // window of the asking page's view, else above `window`. The newest one made is
    // the one that console pages ask (Current()).
    ConsoleMedia(const QString& settingsFile, const QUrl& service, QWidget* window);
    ~ConsoleMedia() override;

    static ConsoleMedia* Current();

    // Answers `page`'s request of `origin` for `feature`, at once or once the operator
    // has answered the question.
    void Request(QWebEnginePage* page, const QUrl& origin, QWebEnginePage::Feature feature);

    // The remembered answer of the service's origin for one kind: allowed or not (not
    // yet answered counts as not allowed); setting it gives the state reached, and
    // taking it away also stops what the pages have open of that kind.
    bool Allowed(MediaKind kind) const;
    bool SetAllowed(MediaKind kind, bool allowed);

    MediaCapture* capture() { return &capture_; }

    // The question's object name, for whoever looks for it.
    static constexpr const char* kQuestionName = "MediaQuestion";

private:
    struct Waiting {
        QPointer<QWebEnginePage> page;
        QUrl origin;
        QWebEnginePage::Feature feature;
    };

    void Ask(QWebEnginePage* page, const QUrl& origin, int kinds);
    void Answered(int kinds, MediaAnswer answer);
    void Dropped();
    void Settle(const Waiting& request);

    MediaAnswers answers_;
    QUrl service_;
    QPointer<QWidget> window_;
    MediaCapture capture_;
    // Requests held while the question is open; there is one question at a time.
    QList<Waiting> waiting_;
    QMessageBox* asking_ = nullptr;
};

// The question's text: the origin and the kinds it asks for.
QString MediaQuestionText(const QUrl& origin, int kinds);

} // namespace kesmora
