#include "app/console/console_liveness.h"

#include "app/console/console_page.h"
#include "app/console/console_recovery.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QPointer>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace kesmora {
namespace {

// Far enough in the past that every wait measured from it is over.
constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 4;

bool IsWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

ConsoleLiveness::ConsoleLiveness(ConsolePage* page)
    : QObject(page), page_(page), lastKey_(kLongAgo), lastStaleReload_(kLongAgo) {
    clock_.start();
    wallAtTick_ = QDateTime::currentMSecsSinceEpoch();
    // One coarse timer: the probe is a message to the renderer every few seconds.
    probeTimer_.setTimerType(Qt::CoarseTimer);
    connect(&probeTimer_, &QTimer::timeout, this, &ConsoleLiveness::Tick);
    probeTimer_.start(kProbeEveryMs);
    staleTimer_.setSingleShot(true);
    connect(&staleTimer_, &QTimer::timeout, this, &ConsoleLiveness::TryStaleReload);
    // A new document or a new renderer owes no answer to a probe sent to the old one.
    connect(page_, &QWebEnginePage::loadStarted, this, &ConsoleLiveness::Forget);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &ConsoleLiveness::Forget);
    qApp->installEventFilter(this);
}

bool ConsoleLiveness::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && InPage(watched))
        lastKey_ = clock_.elapsed();
    return QObject::eventFilter(watched, event);
}

bool ConsoleLiveness::InPage(QObject* receiver) const {
    if (!receiver->isWidgetType())
        return false;
    const QWebEngineView* view = QWebEngineView::forPage(page_);
    return view != nullptr &&
           (receiver == view || view->isAncestorOf(static_cast<QWidget*>(receiver)));
}

void ConsoleLiveness::Forget() {
    awaiting_ = false;
    ++probe_;
}

void ConsoleLiveness::Tick() {
    const qint64 now = clock_.elapsed();
    CheckClockJump(now);
    // Our own pages (data:) need no watching; a page put to sleep by the engine does not
    // answer and is not hung.
    if (!IsWeb(page_->url()) || page_->lifecycleState() != QWebEnginePage::LifecycleState::Active) {
        Forget();
        return;
    }
    if (!awaiting_) {
        Probe(now);
        return;
    }
    if (now - sentAt_ < kAnswerWithinMs || WaitForKeys(now) > 0)
        return;
    EndHang(now);
}

void ConsoleLiveness::Probe(qint64 now) {
    awaiting_ = true;
    sentAt_ = now;
    const quint64 probe = ++probe_;
    const QPointer<ConsoleLiveness> self(this);
    // In a world of our own: the page's scripts cannot answer in its place, but share
    // the main thread that a hang blocks.
    page_->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                         [self, probe](const QVariant&) {
                             if (self && self->probe_ == probe)
                                 self->awaiting_ = false;
                         });
}

void ConsoleLiveness::EndHang(qint64 now) {
    while (!hangs_.empty() && now - hangs_.front() > kHangWindowMs)
        hangs_.pop_front();
    const bool giveUp = static_cast<int>(hangs_.size()) >= kHangReloads;
    Forget();
    if (!page_->Recovery()->EndHungRenderer(giveUp))
        return;
    hangs_.push_back(now);
    // The reload that follows is as stale-proof as one after a wake.
    lastStaleReload_ = now;
    emit hungRendererEnded(giveUp);
}

void ConsoleLiveness::CheckClockJump(qint64 now) {
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    const qint64 jump = (wall - wallAtTick_) - (now - clockAtTick_);
    wallAtTick_ = wall;
    clockAtTick_ = now;
    if (jump > kClockJumpMs)
        Stale();
}

qint64 ConsoleLiveness::WaitForKeys(qint64 now) const {
    return std::max<qint64>(0, lastKey_ + kQuietAfterKeyMs - now);
}

void ConsoleLiveness::Stale() {
    if (clock_.elapsed() - lastStaleReload_ < kSameEventMs)
        return;
    staleWanted_ = true;
    TryStaleReload();
}

void ConsoleLiveness::TryStaleReload() {
    if (!staleWanted_)
        return;
    const qint64 now = clock_.elapsed();
    const qint64 wait = std::max(WaitForKeys(now), lastStaleReload_ + kStaleGapMs - now);
    if (wait > 0) {
        staleTimer_.start(static_cast<int>(std::min<qint64>(wait, kStaleGapMs)));
        return;
    }
    staleWanted_ = false;
    // A retry, the certificate or the crash page has its own way back.
    const QUrl shown = page_->url();
    if (!IsWeb(shown))
        return;
    lastStaleReload_ = now;
    page_->load(shown);
    emit staleReloaded();
}

} // namespace kesmora
