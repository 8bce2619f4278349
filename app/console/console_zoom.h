// The console's zoom: Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl+wheel, remembered across
// restarts in the program's settings file. The file is written once the steps have
// stopped for kSaveDelayMs (a wheel turn is dozens of steps), and at the latest when
// the zoom goes away.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class QWebEngineView;
class QWidget;

namespace kesmora {

// The next step of the zoom ladder from `current` in `direction` (+1 in, -1 out);
// the ends of the ladder stay where they are. A factor between steps goes to the
// nearest step that way.
double NextZoom(double current, int direction);

class ConsoleZoom : public QObject {
    Q_OBJECT
public:
    // Zooms `view`'s page with the keys of `window` and the wheel over the view; starts
    // at the factor remembered in `settingsFile`.
    ConsoleZoom(QWebEngineView* view, QWidget* window, const QString& settingsFile);
    ~ConsoleZoom() override;

    static constexpr int kSaveDelayMs = 1000;

    void Step(int direction);
    void Reset();
    double Factor() const { return factor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply(double factor);
    void Save();
    bool InView(QObject* object) const;

    QWebEngineView* view_ = nullptr;
    QString settingsFile_;
    double factor_ = 1.0;
    QTimer save_;
};

} // namespace kesmora
