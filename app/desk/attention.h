// The console asking for the operator: a count badge on the tray icon, the tray tip
// and the window's urgency, raised while the window is hidden or inactive and cleared
// when the operator brings it up or the count goes away.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QWidget;

namespace kesmora {

class TrayIcon;

// The program icon with `count` drawn as a small badge in its upper right corner ("99+"
// above 99); a dot for a count of -1 (a notification without a count); the plain icon
// for 0. Drawn anew at each call; nothing of it is kept once the icon is dropped.
QIcon BadgedIcon(int count);

// The tray tip: "Kesmora", the count when there is one, then `capture` (what the console
// has open: the operator must see it at any time), the line of `alert` and `progress`,
// each when not empty.
QString AttentionTip(int count, const QString& progress, const QString& capture = QString(),
                     const QString& alert = QString());

class Attention : public QObject {
    Q_OBJECT
public:
    // Watches `window` for being brought up; `tray` (may be null) gets badge, tip and
    // whether the console asks for attention.
    Attention(QWidget* window, TrayIcon* tray);

    // The count of the console's page title (0 for none).
    void SetCount(int count);
    // A notification was shown.
    void Notified();
    // The operator is to be reminded of what still waits: while the window is away,
    // the attention is raised and the urgency asked for anew.
    void Remind();
    // The alerts' state (AlertLine) for the tip; empty takes it away.
    void SetAlertLine(const QString& line);
    // One line of download progress for the tip; empty takes it away.
    void SetProgress(const QString& progress);
    // What the console has open (microphone, camera) for the tip; empty takes it away.
    void SetCapture(const QString& capture);

    bool Raised() const { return raised_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Away() const;
    void Acknowledge();
    void Update();

    QWidget* window_ = nullptr;
    TrayIcon* tray_ = nullptr;
    int count_ = 0;
    bool raised_ = false;
    bool urgent_ = false;
    QString progress_;
    QString capture_;
    QString alert_;
    int badge_ = 0;
    QIcon icon_;
};

} // namespace kesmora
