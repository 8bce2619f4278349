#include "app/console/capture_indicator.h"

#include "app/console/media_answers.h"
#include "app/console/media_capture.h"

#include <QMenuBar>

namespace kesmora {

QString CaptureText(int kinds) {
    const QString what = MediaKindsText(kinds);
    return what.isEmpty() ? QString() : what + QString::fromUtf8("已打开");
}

CaptureIndicator::CaptureIndicator(MediaCapture* capture, QMenuBar* bar) : QLabel(bar) {
    setObjectName(QString::fromLatin1(kName));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("QLabel { color: #d00000; padding: 0 6px; }"));
    bar->setCornerWidget(this, Qt::TopRightCorner);
    connect(capture, &MediaCapture::changed, this, &CaptureIndicator::Follow);
    Follow(capture->Kinds());
}

void CaptureIndicator::Follow(int kinds) {
    const QString text = CaptureText(kinds);
    setText(text.isEmpty() ? text : QString::fromUtf8("● ") + text);
    setToolTip(text);
    // The bar makes room for its corner when the corner is shown or hidden, not when
    // its text grows: hide it first.
    hide();
    setVisible(!text.isEmpty());
}

} // namespace kesmora
