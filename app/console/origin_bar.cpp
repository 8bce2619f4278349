/*
 * Shows a strip over a web view naming the page's origin while the page is away from the service.
 * The bar follows the page's urlChanged through Follow, which hides it or fills in ShownOrigin's
 * text and places it. An event filter on the view keeps the bar as wide as the view. The button
 * hands the page's current http or https address to the desktop browser.
 */
#include "app/console/origin_bar.h"

#include "app/console/console_page.h"
#include "app/platform_hooks/desktop_opener.h"
#include "platform/automation/qstring_convert.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kesmora {
namespace {

bool IsWeb(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

QString ShownOrigin(const QUrl& url) {
    const QUrl web = url.scheme() == QLatin1String("blob") ? QUrl(url.path()) : url;
    if (!IsWeb(web) || web.host().isEmpty())
        return QString();
    QString origin =
        web.scheme() + QStringLiteral("://") + QString::fromLatin1(QUrl::toAce(web.host()));
    if (web.port() != -1)
        origin += QLatin1Char(':') + QString::number(web.port());
    return origin;
}

OriginBar::OriginBar(QWebEngineView* view, QWebEnginePage* page, const QUrl& home)
    : QWidget(view), view_(view), page_(page), home_(home) {
    setObjectName(QStringLiteral("OriginBar"));
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("#OriginBar { background: #fff4ce; border-bottom: 1px solid "
                                 "#c8a600; } QLabel { color: #3a2f00; font-weight: bold; }"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 3, 8, 3);
    origin_ = new QLabel(this);
    origin_->setObjectName(QStringLiteral("OriginBarOrigin"));
    origin_->setTextFormat(Qt::PlainText);
    layout->addWidget(origin_, 1);
    auto* open = new QPushButton(QString::fromUtf8("在浏览器中打开"), this);
    open->setObjectName(QStringLiteral("OriginBarOpen"));
    layout->addWidget(open);
    connect(open, &QPushButton::clicked, this, [this] {
        // Reads the address at click time, not the one last shown, and passes on nothing that is
        // not http or https.
        const QUrl shown = page_->url();
        if (IsWeb(shown))
            OpenInBrowser(ToGbk(shown.toString(QUrl::FullyEncoded)));
    });
    connect(page_, &QWebEnginePage::urlChanged, this, &OriginBar::Follow);
    view_->installEventFilter(this);
    hide();
}

QString OriginBar::Origin() const {
    return isHidden() ? QString() : origin_->text();
}

bool OriginBar::eventFilter(QObject* watched, QEvent* event) {
    // Placement is skipped while the bar is hidden; Follow places it again before showing it.
    if (watched == view_ && event->type() == QEvent::Resize && !isHidden())
        Place();
    return QWidget::eventFilter(watched, event);
}

void OriginBar::Follow(const QUrl& url) {
    // The program's own pages (retry, crash) come as data: and belong to the service.
    const QString origin = ShownOrigin(url);
    // The bar hides both for non-web addresses (empty origin) and for pages on the service's
    // origin.
    if (origin.isEmpty() || OnServiceOrigin(url, home_)) {
        hide();
        return;
    }
    origin_->setText(origin);
    origin_->setAccessibleName(origin);
    Place();
    show();
    // The engine may have put its own widget over ours since.
    raise();
}

void OriginBar::Place() {
    // The bar spans the view's full width at the top, at the height of its own size hint.
    setGeometry(0, 0, view_->width(), sizeHint().height());
}

} // namespace kesmora
