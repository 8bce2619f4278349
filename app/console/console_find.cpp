#include "app/console/console_find.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kesmora {
namespace {

// Off unless QT_LOGGING_RULES turns it on: a record of what the count showed, for
// whoever needs it without reading the screen.
Q_LOGGING_CATEGORY(findLog, "kesmora.find", QtWarningMsg)

constexpr int kBarHeight = 34;

bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

QString FindCountText(const QString& text, int active, int total) {
    if (text.isEmpty())
        return QString();
    return QString::fromUtf8("第 %1 个，共 %2 个").arg(active).arg(total);
}

ConsoleFindBar::ConsoleFindBar(QWebEngineView* view) : QWidget(view->parentWidget()), view_(view) {
    setObjectName(QStringLiteral("ConsoleFindBar"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 6, 3);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("FindField"));
    field_->setClearButtonEnabled(true);
    field_->setFixedWidth(260);
    auto* previous = new QPushButton(QString::fromUtf8("上一个"), this);
    auto* next = new QPushButton(QString::fromUtf8("下一个"), this);
    // The field keeps the focus, so that Esc and Enter always reach the bar.
    previous->setFocusPolicy(Qt::NoFocus);
    next->setFocusPolicy(Qt::NoFocus);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("FindCount"));
    row->addWidget(field_);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(count_);
    row->addStretch(1);

    connect(field_, &QLineEdit::textChanged, this, [this] { Search(0); });
    connect(previous, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(next, &QPushButton::clicked, this, [this] { Step(1); });
    field_->installEventFilter(this);
    view_->installEventFilter(this);
    hide();
}

void ConsoleFindBar::Open() {
    Place();
    show();
    raise();
    field_->setFocus(Qt::ShortcutFocusReason);
    field_->selectAll();
    Search(0);
}

void ConsoleFindBar::Close() {
    hide();
    searched_.clear();
    count_->clear();
    view_->page()->findText(QString());
    view_->setFocus(Qt::OtherFocusReason);
}

void ConsoleFindBar::Step(int direction) {
    Search(direction == 0 ? 1 : direction);
}

QString ConsoleFindBar::CountText() const {
    return count_->text();
}

// The page steps to the next match when it is asked for the text it searched last;
// a new text starts at the first match. 0 searches the field's text afresh.
void ConsoleFindBar::Search(int direction) {
    const QString text = field_->text();
    if (text.isEmpty()) {
        searched_.clear();
        count_->clear();
        view_->page()->findText(QString());
        return;
    }
    if (direction == 0 && text == searched_)
        view_->page()->findText(QString()); // the same text again: start over
    searched_ = text;
    const QWebEnginePage::FindFlags flags =
        direction < 0 ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    const QPointer<ConsoleFindBar> bar(this);
    view_->page()->findText(text, flags, [bar, text](const QWebEngineFindTextResult& result) {
        if (bar && bar->field_->text() == text)
            bar->Found(result);
    });
}

void ConsoleFindBar::Found(const QWebEngineFindTextResult& result) {
    count_->setText(FindCountText(searched_, result.activeMatch(), result.numberOfMatches()));
    qCDebug(findLog).noquote() << "find:" << count_->text();
}

void ConsoleFindBar::Place() {
    const QRect area = view_->geometry();
    setGeometry(area.x(), area.bottom() + 1 - kBarHeight, area.width(), kBarHeight);
}

bool ConsoleFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
            Place();
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape && !IsEnter(key))
        return QWidget::eventFilter(watched, event);
    // Claimed before the window's shortcuts see it: Esc here closes the bar, not the
    // window.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (key->key() == Qt::Key_Escape)
        Close();
    else
        Step(key->modifiers() & Qt::ShiftModifier ? -1 : 1);
    return true;
}

} // namespace kesmora
