// Keeps the console's page alive without the operator's help. A tiny script is evaluated
// in the page every kProbeEveryMs; when its answer has not come by the next probe (at
// least kAnswerWithinMs later) the renderer is taken as hung, ended and the page reloaded as after
// a crash (ConsoleRecovery). The fourth hang within kHangWindowMs is not reloaded: the page is left
// with the recovery's message page and its reload button.
//
// A console that may have gone stale (the machine woke from suspend, the network came
// back: Stale()) is reloaded. No reload of either kind comes within kQuietAfterKeyMs of
// a key press in the page (it waits until the operator stops typing), and a stale
// console is reloaded at most once in kStaleGapMs (a sign that comes within kSameEventMs
// of such a reload is taken as covered by it). A forward jump of the wall clock
// against the monotonic clock between two probes (the monotonic clock stops during a
// suspend) counts as a wake where no one says so.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>

class QWebEnginePage;

namespace kesmora {

class ConsolePage;

class ConsoleLiveness : public QObject {
    Q_OBJECT
public:
    static constexpr int kProbeEveryMs = 5000;
    static constexpr qint64 kAnswerWithinMs = 4000;
    static constexpr int kHangReloads = 3;
    static constexpr qint64 kHangWindowMs = 10 * 60 * 1000;
    static constexpr qint64 kQuietAfterKeyMs = 10000;
    static constexpr qint64 kStaleGapMs = 60000;
    static constexpr qint64 kClockJumpMs = 30000;
    // Signs of staleness this soon after a reload for staleness are the same event told
    // twice (logind's signal and the clock's jump): the reload covers them.
    static constexpr qint64 kSameEventMs = 10000;

    // Watches `page` (its parent), which must have its recovery.
    explicit ConsoleLiveness(ConsolePage* page);

    // The console may be stale: reloaded as soon as the rules above allow.
    void Stale();

signals:
    // A hung renderer was ended; with `gaveUp` the page was not reloaded.
    void hungRendererEnded(bool gaveUp);
    // A stale console was reloaded.
    void staleReloaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Tick();
    void Probe(qint64 now);
    void Forget();
    void EndHang(qint64 now);
    void CheckClockJump(qint64 now);
    void TryStaleReload();
    qint64 WaitForKeys(qint64 now) const;
    bool InPage(QObject* receiver) const;

    ConsolePage* page_;
    QTimer probeTimer_;
    QTimer staleTimer_;
    QElapsedTimer clock_;
    quint64 probe_ = 0;     // the probe awaited; older answers are ignored
    bool awaiting_ = false; // probe_ has not answered yet
    qint64 sentAt_ = 0;
    qint64 lastKey_;
    qint64 lastStaleReload_;
    qint64 wallAtTick_ = 0;
    qint64 clockAtTick_ = 0;
    bool staleWanted_ = false;
    std::deque<qint64> hangs_;
};

} // namespace kesmora
