/*
 * Draws the tray badge and tip, and drives the window's urgency from a count, notifications and
 * the window's state. Attention keeps raised_: SetCount and Notified set it only while the window
 * is away, Remind renews it, and the event filter clears it when the window is shown or activated.
 * Each setter ends in Update. Update redraws the icon only when the badge value changes and asks
 * for urgency only when raised_ differs from what was last set.
 */
#include "app/desk/attention.h"
#include "resources/program_resources.h"

#include "app/desk/image_icon.h"
#include "app/desk/tray_icon.h"
#include "app/desk/urgency.h"

#include <QEvent>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace kesmora {
namespace {

constexpr int kIconSize = 128;
const QColor kBadgeColour(0xE5, 0x39, 0x35);

QString BadgeText(int count) {
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

// The program icon, read once: each badge is drawn on a copy of it.
const QImage& ProgramImage() {
    // The image is built on first use and kept; copies taken from it in BadgedIcon share its
    // pixels until they are painted on, so the kept image stays unmarked.
    static const QImage image = [] {
        LoadProgramResources();
        const QImage read(QStringLiteral(":/images/kesmora.png"));
        return read.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return image;
}

} // namespace

QIcon BadgedIcon(int count) {
    QImage image = ProgramImage();
    if (count == 0 || image.isNull())
        return ImageIcon(image);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Large enough to read when the tray shrinks the icon to 16 or 22 pixels.
    const int diameter = count > 0 ? kIconSize * 3 / 4 : kIconSize / 2;
    const QRect badge(kIconSize - diameter, 0, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBadgeColour);
    painter.drawEllipse(badge);
    if (count > 0) {
        QFont font = painter.font();
        font.setBold(true);
        // Three characters need a smaller font: "99+" is drawn at 38 pixels, one or two digits at
        // 57.
        font.setPixelSize(count > 99 ? diameter * 2 / 5 : diameter * 3 / 5);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, BadgeText(count));
    }
    painter.end();
    return ImageIcon(image);
}

QString AttentionTip(int count, const QString& progress, const QString& capture,
                     const QString& alert) {
    QString tip = QStringLiteral("Kesmora");
    if (count > 0)
        tip += QStringLiteral(" - ") + QString::fromUtf8("新消息：") + QString::number(count);
    if (!capture.isEmpty())
        tip += QLatin1Char('\n') + capture;
    if (!alert.isEmpty())
        tip += QLatin1Char('\n') + alert;
    if (!progress.isEmpty())
        tip += QLatin1Char('\n') + progress;
    return tip;
}

Attention::Attention(QWidget* window, TrayIcon* tray)
    : QObject(window), window_(window), tray_(tray) {
    window_->installEventFilter(this);
}

bool Attention::Away() const {
    return !window_->isVisible() || window_->isMinimized() || !window_->isActiveWindow();
}

void Attention::SetCount(int count) {
    const int before = count_;
    count_ = count;
    if (count_ <= 0)
        raised_ = false;
    else if (count_ > before && Away())
        raised_ = true;
    Update();
}

void Attention::Notified() {
    if (Away())
        raised_ = true;
    Update();
}

void Attention::Remind() {
    if (!Away())
        return;
    raised_ = true;
    // A window manager flashes on a new request, not on one it already shows.
    if (urgent_) {
        SetUrgent(window_, false);
        urgent_ = false;
    }
    Update();
}

void Attention::SetAlertLine(const QString& line) {
    alert_ = line;
    Update();
}

void Attention::SetProgress(const QString& progress) {
    progress_ = progress;
    Update();
}

void Attention::SetCapture(const QString& capture) {
    capture_ = capture;
    Update();
}

void Attention::Acknowledge() {
    if (!raised_)
        return;
    raised_ = false;
    Update();
}

bool Attention::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::WindowActivate ||
            (type == QEvent::ActivationChange && window_->isActiveWindow()))
            Acknowledge();
    }
    // Returning the base result lets the event go on to the window unchanged.
    return QObject::eventFilter(watched, event);
}

void Attention::Update() {
    // The badge is 0 when attention is not raised, the count when it is raised with one, and -1
    // (the dot) when it is raised without one: Notified with a title count of 0 gives the dot.
    const int badge = !raised_ ? 0 : (count_ > 0 ? count_ : -1);
    // The icon is drawn only when the badge changes, or the first time, while icon_ is still null.
    if (badge != badge_ || icon_.isNull()) {
        badge_ = badge;
        icon_ = BadgedIcon(badge);
    }
    // The tip carries the count only while attention is raised.
    if (tray_ != nullptr)
        tray_->SetLook(icon_, AttentionTip(raised_ ? count_ : 0, progress_, capture_, alert_),
                       raised_);
    // urgent_ remembers the last request, so SetUrgent is called only on a change.
    if (raised_ != urgent_) {
        urgent_ = raised_;
        SetUrgent(window_, urgent_);
    }
}

} // namespace kesmora
