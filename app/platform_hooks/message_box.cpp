#include "app/platform_hooks/message_box.h"

#include "app/platform_hooks/event_pump.h"
#include "app/platform_hooks/top_level_windows.h"
#include "platform/text/gbk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace kesmora {
namespace {

using platform::WindowHandle;

// One button of a message box: the answer it gives, the standard button it stands on and
// its label.
struct MessageBoxButton {
    int id;
    QMessageBox::StandardButton standard; // NoButton: a button of our own
    const char* label;                    // UTF-8: the label the desktop's language gives it
};

// Buttons of each style, left to right, and the answer Esc and the close button give
// (0: neither is possible, as with Yes/No or Abort/Retry/Ignore).
struct ButtonSet {
    std::vector<MessageBoxButton> buttons;
    int escapeId;
};

const MessageBoxButton kOk{platform::kIdOk, QMessageBox::Ok, "确定"};
const MessageBoxButton kCancel{platform::kIdCancel, QMessageBox::Cancel, "取消"};
const MessageBoxButton kAbort{platform::kIdAbort, QMessageBox::Abort, "中止(&A)"};
const MessageBoxButton kRetry{platform::kIdRetry, QMessageBox::Retry, "重试(&R)"};
const MessageBoxButton kIgnore{platform::kIdIgnore, QMessageBox::Ignore, "忽略(&I)"};
const MessageBoxButton kYes{platform::kIdYes, QMessageBox::Yes, "是(&Y)"};
const MessageBoxButton kNo{platform::kIdNo, QMessageBox::No, "否(&N)"};
const MessageBoxButton kTryAgain{platform::kIdTryAgain, QMessageBox::NoButton, "重试(&T)"};
const MessageBoxButton kContinue{platform::kIdContinue, QMessageBox::NoButton, "继续(&C)"};

// False for a button type the style word does not define.
bool ButtonsOf(unsigned style, ButtonSet& set) {
    switch (style & platform::kMbTypeMask) {
    case platform::kMbOk:
        set = {{kOk}, platform::kIdOk};
        return true;
    case platform::kMbOkCancel:
        set = {{kOk, kCancel}, platform::kIdCancel};
        return true;
    case platform::kMbAbortRetryIgnore:
        set = {{kAbort, kRetry, kIgnore}, 0};
        return true;
    case platform::kMbYesNoCancel:
        set = {{kYes, kNo, kCancel}, platform::kIdCancel};
        return true;
    case platform::kMbYesNo:
        set = {{kYes, kNo}, 0};
        return true;
    case platform::kMbRetryCancel:
        set = {{kRetry, kCancel}, platform::kIdCancel};
        return true;
    case platform::kMbCancelTryContinue:
        set = {{kCancel, kTryAgain, kContinue}, platform::kIdCancel};
        return true;
    default:
        return false;
    }
}

QMessageBox::Icon IconOf(unsigned style) {
    switch (style & platform::kMbIconMask) {
    case platform::kMbIconHand:
        return QMessageBox::Critical;
    case platform::kMbIconQuestion:
        return QMessageBox::Question;
    case platform::kMbIconExclamation:
        return QMessageBox::Warning;
    case platform::kMbIconAsterisk:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A box without an escape answer ignores Esc and the close button.
class NoEscape : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

// The buttons stand in the order their style defines (Yes before No, OK before
// Cancel) on every desktop; a desktop's own dialog layout would put No first on some.
class DefinedButtonOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

void KeepDefinedButtonOrder(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (buttons == nullptr)
        return;
    // Made after the button box, so the box deletes it after the button box.
    auto* order = new DefinedButtonOrder;
    order->setParent(&box);
    buttons->setStyle(order);
}

void SetOwner(QMessageBox& box, QObject* owner) {
    if (auto* widget = qobject_cast<QWidget*>(owner)) {
        box.setParent(widget->window(), box.windowFlags());
        return;
    }
    if (auto* window = qobject_cast<QWindow*>(owner)) {
        box.winId(); // gives the box its window, so it can stand over the owner
        box.windowHandle()->setTransientParent(window);
    }
}

// Fills the box with the style's buttons; returns each button's answer.
QHash<QAbstractButton*, int> AddButtons(QMessageBox& box, const ButtonSet& set, unsigned style) {
    QHash<QAbstractButton*, int> ids;
    const std::size_t defaultIndex = (style & platform::kMbDefButtonMask) >> 8;
    for (std::size_t i = 0; i < set.buttons.size(); ++i) {
        const MessageBoxButton& spec = set.buttons[i];
        const QString label = QString::fromUtf8(spec.label);
        QPushButton* button = nullptr;
        if (spec.standard != QMessageBox::NoButton) {
            button = box.addButton(spec.standard);
            button->setText(label);
        } else {
            button = box.addButton(label, QMessageBox::AcceptRole);
        }
        ids.insert(button, spec.id);
        if (i == (defaultIndex < set.buttons.size() ? defaultIndex : 0))
            box.setDefaultButton(button);
        if (spec.id == set.escapeId)
            box.setEscapeButton(button);
    }
    return ids;
}

// A box closed without a button (its owner went away and took it along) gives the
// answer Esc would give, or Cancel where Esc gives none.
int AnswerWithoutButton(const ButtonSet& set) {
    return set.escapeId != 0 ? set.escapeId : platform::kIdCancel;
}

} // namespace

int ShowMessageBox(platform::WindowHandle owner, const std::u16string& text,
                   const std::u16string& caption, unsigned style, std::uint32_t milliseconds) {
    ButtonSet set;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        !ButtonsOf(style, set))
        return 0;
    // On the heap and watched: a box with an owner is deleted along with it, which
    // handlers running inside the box's modal loop may bring about.
    const QPointer<QMessageBox> box = new QMessageBox;
    SetOwner(*box, WindowOfHandle(owner));
    box->setWindowModality(Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(QString::fromStdU16String(text));
    box->setWindowTitle(QString::fromStdU16String(caption));
    box->setIcon(IconOf(style));
    if ((style & (platform::kMbSystemModal | platform::kMbTopmost)) != 0)
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    const QHash<QAbstractButton*, int> ids = AddButtons(*box, set, style);
    KeepDefinedButtonOrder(*box);
    if (set.escapeId == 0)
        box->installEventFilter(new NoEscape(box));
    bool timedOut = false;
    auto* limit = new QTimer(box);
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    QObject::connect(limit, &QTimer::timeout, box, [target = box.data(), &timedOut] {
        timedOut = true;
        target->done(QMessageBox::NoButton);
    });
    if (milliseconds > 0)
        limit->start(static_cast<int>(milliseconds));
    box->exec();
    if (box.isNull())
        return timedOut ? platform::kMessageBoxTimedOut : AnswerWithoutButton(set);
    const int answer = timedOut ? platform::kMessageBoxTimedOut
                                : ids.value(box->clickedButton(), AnswerWithoutButton(set));
    delete box.data();
    return answer;
}

} // namespace kesmora
