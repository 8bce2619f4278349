/*
 * Holds a view's zoom on a fixed ladder of factors. The constructor applies the factor stored in
 * the settings file and binds Ctrl+plus, Ctrl+equal, Ctrl+minus and Ctrl+0 on the window. It also
 * filters wheel events application-wide. Each change goes through Apply, which sets the page's
 * factor and restarts the save timer. The factor is written when the timer fires, or in the
 * destructor if a save is still pending.
 */
#include "app/console/console_zoom.h"

#include <QApplication>
#include <QKeySequence>
#include <QSettings>
#include <QShortcut>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>
#include <iterator>

namespace kesmora {
namespace {

// Must stay ascending: NextZoom takes the first larger step going up and the first smaller one
// walking backwards.
const double kLadder[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                          1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// The tolerance lets a factor that is a hair off a step count as that step. For example,
// NextZoom(1.0, +1) skips 1.0, since it is not above 1.001, and returns 1.1. NextZoom(1.03, -1)
// returns 1.0.
constexpr double kSame = 0.001;
const QString kKey = QStringLiteral("console/zoomFactor");

// Checks only the ladder's range, not membership: a stored 1.2 is accepted. Infinity and NaN are
// refused.
bool OnLadder(double factor) {
    return std::isfinite(factor) && factor >= kLadder[0] - kSame &&
           factor <= kLadder[std::size(kLadder) - 1] + kSame;
}

} // namespace

double NextZoom(double current, int direction) {
    if (direction > 0) {
        for (double step : kLadder)
            if (step > current + kSame)
                return step;
        return kLadder[std::size(kLadder) - 1];
    }
    for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it)
        if (*it < current - kSame)
            return *it;
    return kLadder[0];
}

ConsoleZoom::ConsoleZoom(QWebEngineView* view, QWidget* window, const QString& settingsFile)
    : QObject(window), view_(view), settingsFile_(settingsFile) {
    const QSettings settings(settingsFile_, QSettings::IniFormat);
    const double stored = settings.value(kKey, 1.0).toDouble();
    // A missing, non-numeric or out-of-range value falls back to 1.0. A non-number reads as 0,
    // which is below the range.
    factor_ = OnLadder(stored) ? stored : 1.0;
    view_->page()->setZoomFactor(factor_);
    // The engine keeps a factor per host and may not yet know the host when the factor
    // is set: set it again whenever the page arrives somewhere.
    const auto reapply = [this] { view_->page()->setZoomFactor(factor_); };
    connect(view_, &QWebEngineView::urlChanged, this, reapply);
    connect(view_, &QWebEngineView::loadFinished, this, reapply);

    const auto bind = [this, window](const QKeySequence& keys, auto action) {
        auto* shortcut = new QShortcut(keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { Step(1); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { Step(1); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { Step(-1); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { Reset(); });
    // The view's child that receives input is replaced with the renderer: watch the
    // application and pick the wheel events meant for the view.
    qApp->installEventFilter(this);
    // Every Apply restarts this single-shot timer, so a run of wheel steps ends in a single write
    // 1000 ms after the last one.
    save_.setSingleShot(true);
    save_.setInterval(kSaveDelayMs);
    connect(&save_, &QTimer::timeout, this, &ConsoleZoom::Save);
}

// Writes a change whose delay has not run out yet, so it is not lost on exit.
ConsoleZoom::~ConsoleZoom() {
    if (save_.isActive())
        Save();
}

void ConsoleZoom::Step(int direction) {
    Apply(NextZoom(factor_, direction));
}

void ConsoleZoom::Reset() {
    Apply(1.0);
}

void ConsoleZoom::Apply(double factor) {
    factor_ = factor;
    view_->page()->setZoomFactor(factor_);
    save_.start();
}

void ConsoleZoom::Save() {
    save_.stop();
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(kKey, factor_);
    settings.sync();
}

bool ConsoleZoom::InView(QObject* object) const {
    for (; object != nullptr; object = object->parent())
        if (object == view_)
            return true;
    return false;
}

bool ConsoleZoom::eventFilter(QObject* watched, QEvent* event) {
    // InView walks up the parents, so wheel events aimed at any widget inside the view count.
    if (event->type() != QEvent::Wheel || !InView(watched))
        return QObject::eventFilter(watched, event);
    const auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return QObject::eventFilter(watched, event);
    const int delta = wheel->angleDelta().y();
    if (delta != 0)
        Step(delta > 0 ? 1 : -1);
    // Swallows every Ctrl+wheel event over the view, even a purely horizontal one with no vertical
    // delta. This way the page itself never handles it.
    return true;
}

} // namespace kesmora
