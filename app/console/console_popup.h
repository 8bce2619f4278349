// A window of the console's own for a page on the service host that the console opened
// with target=_blank or window.open: same profile, so the session and window.opener
// work. It closes at once, without confirmation, and when its page asks to close. Its
// page may go on to other sites; the origin bar then says where it is.
#pragma once

#include <QRect>
#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace kesmora {

class ConsolePage;

class ConsolePopup : public QWidget {
    Q_OBJECT
public:
    // `home` is the console's start address; `requested` the geometry the page asked
    // for (an empty size gives a default size, centred on the screen). The window
    // deletes itself when closed and when the application quits.
    ConsolePopup(const QUrl& home, const QRect& requested);
    ~ConsolePopup() override;

    // At most this many are open at once; a page asking for more gets none.
    static constexpr int kMostOpen = 4;
    // How many are open now.
    static int OpenCount();

    ConsolePage* Page() const { return page_; }
    QWebEngineView* View() const { return view_; }

private:
    void Place(const QRect& requested);

    QWebEngineView* view_ = nullptr;
    ConsolePage* page_ = nullptr;
};

} // namespace kesmora
