// What tells the operator that the console has the microphone or the camera open: a
// small red mark in the window beside its menus, and a line for the tray tip.
#pragma once

#include <QLabel>

class QMenuBar;

namespace kesmora {

class MediaCapture;

// "麦克风已打开", "摄像头已打开" or "麦克风和摄像头已打开"; empty when nothing is open.
QString CaptureText(int kinds);

class CaptureIndicator : public QLabel {
    Q_OBJECT
public:
    // Shown at the right end of `bar` while `capture` has something open, hidden
    // otherwise.
    CaptureIndicator(MediaCapture* capture, QMenuBar* bar);

    static constexpr const char* kName = "CaptureIndicator";

private:
    void Follow(int kinds);
};

} // namespace kesmora
