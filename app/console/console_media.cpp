/*
 * Settles the service origin's microphone and camera requests. Request answers at once from the
 * stored verdict through Settle, or it queues the request and opens a single non-modal question
 * through Ask. The operator's answer is stored for the service origin by Answered, which then
 * sends every queued request through Request again. If the question is destroyed before an answer,
 * Dropped denies the queue and stores nothing. A process-wide pointer to the newest instance lets
 * permission handlers reach it through Current(), and granted kinds are reported to capture_.
 */
#include "app/console/console_media.h"

#include "app/console/console_permissions.h"

#include <QMessageBox>
#include <QPushButton>
#include <QWebEngineView>
#include <QWidget>

#include <utility>

namespace kesmora {
namespace {

// A function-local static, so the slot exists before any instance does. The constructor overwrites
// it, and the destructor clears it only while it still points at that instance.
ConsoleMedia*& Newest() {
    static ConsoleMedia* media = nullptr;
    return media;
}

QString OriginText(const QUrl& origin) {
    return origin
        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::RemoveUserInfo)
        .toString();
}

} // namespace

QString MediaQuestionText(const QUrl& origin, int kinds) {
    return QString::fromUtf8("%1 请求使用你的%2。").arg(OriginText(origin), MediaKindsText(kinds));
}

ConsoleMedia::ConsoleMedia(const QString& settingsFile, const QUrl& service, QWidget* window)
    : QObject(window), answers_(settingsFile), service_(service), window_(window) {
    Newest() = this;
}

// The box is disconnected before it is deleted so that its destroyed signal cannot run Dropped
// while this object is being torn down.
ConsoleMedia::~ConsoleMedia() {
    if (Newest() == this)
        Newest() = nullptr;
    if (asking_ != nullptr) {
        disconnect(asking_, nullptr, this, nullptr);
        delete asking_;
    }
}

ConsoleMedia* ConsoleMedia::Current() {
    return Newest();
}

void ConsoleMedia::Request(QWebEnginePage* page, const QUrl& origin,
                           QWebEnginePage::Feature feature) {
    if (page == nullptr)
        return;
    const Waiting request{page, origin, feature};
    // Whatever the question settles may settle this one too: wait for it.
    if (asking_ != nullptr && SameOrigin(origin, service_)) {
        waiting_.append(request);
        return;
    }
    // When no question is open, or the origin is not the service's, the verdict decides. Ask
    // queues the request and asks about the kinds in verdict.ask; any other answer is settled at
    // once.
    const MediaVerdict verdict = MediaVerdictFor(origin, feature, service_, answers_);
    if (verdict.answer == MediaAnswer::Ask) {
        waiting_.append(request);
        Ask(page, origin, verdict.ask);
        return;
    }
    Settle(request);
}

void ConsoleMedia::Settle(const Waiting& request) {
    // The QPointer turns null if the page was destroyed while the request waited, and such a
    // request is dropped without an answer.
    if (!request.page)
        return;
    // The verdict is worked out again because an answer may have been stored since the request was
    // queued.
    const MediaVerdict verdict =
        MediaVerdictFor(request.origin, request.feature, service_, answers_);
    // Anything other than Allow is answered as a denial.
    const bool grant = verdict.answer == MediaAnswer::Allow;
    request.page->setFeaturePermission(request.origin, request.feature,
                                       grant ? QWebEnginePage::PermissionGrantedByUser
                                             : QWebEnginePage::PermissionDeniedByUser);
    if (grant)
        capture_.Granted(request.page, MediaKindsOf(request.feature));
}

void ConsoleMedia::Ask(QWebEnginePage* page, const QUrl& origin, int kinds) {
    QWebEngineView* view = QWebEngineView::forPage(page);
    // The question sits above the asking view's top-level window, falling back to window_. If that
    // widget is gone too, the box has no parent.
    QWidget* above = view != nullptr ? view->window() : window_.data();
    auto* box = new QMessageBox(QMessageBox::Question, MediaKindsText(kinds),
                                MediaQuestionText(origin, kinds), QMessageBox::NoButton, above);
    box->setObjectName(QString::fromLatin1(kQuestionName));
    box->setInformativeText(QString::fromUtf8("你的选择会被记住，可以在托盘菜单中更改。"));
    QPushButton* allow = box->addButton(QString::fromUtf8("允许"), QMessageBox::AcceptRole);
    box->addButton(QString::fromUtf8("拒绝"), QMessageBox::RejectRole);
    // Not modal: the console, the tiles and the tray go on while the question waits.
    box->setWindowModality(Qt::NonModal);
    // Any close other than the allow button is stored as Deny. deleteLater keeps the box valid
    // through this handler. Answered clears asking_ before the box is destroyed, so the destroyed
    // handler below does not also call Dropped.
    connect(box, &QMessageBox::finished, this, [this, box, allow, kinds] {
        const bool allowed = box->clickedButton() == allow;
        box->deleteLater();
        Answered(kinds, allowed ? MediaAnswer::Allow : MediaAnswer::Deny);
    });
    // Gone with its window before an answer: this time no, and nothing remembered.
    connect(box, &QObject::destroyed, this, [this, box] {
        // After an answer, asking_ is null or points at a newer box, so only an unanswered
        // question reaches Dropped.
        if (asking_ == box)
            Dropped();
    });
    asking_ = box;
    box->show();
}

// The answer is stored for service_, not for each request's origin. asking_ is cleared before the
// replay so that a replayed request needing the other kind can open a new question.
void ConsoleMedia::Answered(int kinds, MediaAnswer answer) {
    answers_.Store(service_, kinds, answer);
    asking_ = nullptr;
    // The queue is emptied before the loop because Request may append to waiting_ again.
    const QList<Waiting> waiting = std::exchange(waiting_, {});
    // Each one again: a request for both kinds may still need the other.
    for (const Waiting& request : waiting)
        Request(request.page, request.origin, request.feature);
}

// Nothing is stored here, so the next request from the service asks again.
void ConsoleMedia::Dropped() {
    asking_ = nullptr;
    const QList<Waiting> waiting = std::exchange(waiting_, {});
    for (const Waiting& request : waiting)
        if (request.page)
            request.page->setFeaturePermission(request.origin, request.feature,
                                               QWebEnginePage::PermissionDeniedByUser);
}

bool ConsoleMedia::Allowed(MediaKind kind) const {
    return answers_.Stored(service_, kind) == MediaAnswer::Allow;
}

// Returns what Allowed reads back after the store, rather than the value passed in.
bool ConsoleMedia::SetAllowed(MediaKind kind, bool allowed) {
    answers_.Store(service_, kind, allowed ? MediaAnswer::Allow : MediaAnswer::Deny);
    if (!allowed)
        capture_.Stop(kind);
    return Allowed(kind);
}

} // namespace kesmora
