/*
 * A top-level window holding one web view with a console page made by MakeConsolePage. The page's
 * close request closes the window, and its title becomes the window title. A file-wide counter,
 * raised in the constructor and lowered in the destructor, is what OpenCount reports for capping
 * popups. Place sizes and positions the window from the geometry the page asked for.
 */
#include "app/console/console_popup.h"

#include "app/console/console_page.h"
#include "app/console/origin_bar.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace kesmora {
namespace {

const QSize kDefaultSize(1024, 720);
const QSize kSmallest(200, 150);

// A plain int with no locking, so only the window thread may touch it.
int g_open = 0; // window thread only

} // namespace

ConsolePopup::ConsolePopup(const QUrl& home, const QRect& requested) : QWidget(nullptr) {
    ++g_open;
    // Closing deletes the window, which lowers g_open.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("ConsolePopup"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    layout->addWidget(view_);
    page_ = MakeConsolePage(home, view_);
    view_->setPage(page_);
    new OriginBar(view_, page_, home);
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close);
    connect(page_, &QWebEnginePage::titleChanged, this, &QWidget::setWindowTitle);
    // Pages must go before the profile, which the application object owns.
    // No event loop runs after the quit, so a deferred delete would never happen.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { delete this; });
    Place(requested);
}

ConsolePopup::~ConsolePopup() {
    --g_open;
}

int ConsolePopup::OpenCount() {
    return g_open;
}

void ConsolePopup::Place(const QRect& requested) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a fixed 1920x1080 area stands in.
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    QSize size = requested.size().isEmpty() ? kDefaultSize : requested.size();
    // For example, a requested 100x80 grows to 200x150, and 3000x2000 on a 1920x1040 area shrinks
    // to 1920x1040.
    size = size.expandedTo(kSmallest).boundedTo(area.size());
    resize(size);
    // The requested corner is kept only when a size was given and the corner lies inside the area;
    // otherwise the window is centred. For example, 1024x720 in a 1920x1040 area at (0,0) goes to
    // (448,160).
    const bool placed = !requested.size().isEmpty() && area.contains(requested.topLeft());
    move(placed ? requested.topLeft()
                : area.topLeft() + QPoint((area.width() - size.width()) / 2,
                                          (area.height() - size.height()) / 2));
}

} // namespace kesmora
