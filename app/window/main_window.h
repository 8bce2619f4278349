// The program's one window: eight advertisement tiles above the service console's web
// view, a status text in the title, a menu bar of links, minimise-to-tray and a close
// confirmation. Its description is resources/main_window.ui.
#pragma once

#include "app/core/tray_code.h"
#include "app/window/ad_tiles.h"
#include "app/window/screen_fit.h"
#include "common/text.h"

#include <QMainWindow>
#include <QMargins>
#include <QRect>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QScreen;
class QSessionManager;
class QWebEngineView;

namespace Ui {
class MainWindow;
}

namespace kesmora {

// What the window asks of the tray icon that stands for it while it is hidden. The
// program hands in the desk's icon; until it does (or when `available` says no), a
// minimised window stays an ordinary minimised window.
struct TrayHooks {
    std::function<bool()> available; // the desktop has a tray to hide behind
    std::function<void()> putUp;
    std::function<void()> takeDown;
    std::function<bool()> isUp;
};

// Window placement values: 0 normal, 1 centred, 2 minimised, 3 maximised.
enum WindowPlacement {
    kPlaceNormal = 0,
    kPlaceCentred = 1,
    kPlaceMinimised = 2,
    kPlaceMaximised = 3
};

// On a screen whose available area holds the defined window, the window keeps its
// defined place, size and layout. On a smaller one (or one that a high density makes
// smaller in logical pixels) it is fitted inside that area (app/window/screen_fit.h):
// the tiles shrink with their pictures and click areas, the console's view takes the
// rest of the height. The fit follows the window to another screen, a screen whose size
// or scale changes, and a screen that goes away under it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // The defined outer frame: place and size with the window manager's frame.
    static constexpr int kLeft = 50;
    static constexpr int kTop = 50;
    static constexpr int kOuterWidth = 1400;
    static constexpr int kOuterHeight = 982;

    // Builds the window hidden, at its place, with the placeholder tiles and an empty
    // web view (the program puts the console on it: BrowserStartAddress()). Run
    // Created() before showing it.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Start-up waits at most this long for the status text and the tiles, counted from
    // the start that FetchStartupContent is given.
    static constexpr std::chrono::milliseconds kStartupBudget{3000};

    // The status text and the tiles as the content worker fetches them, in that order,
    // kept until a window takes them. The program starts this before it builds the
    // window, so that the fetch and the window's construction (the web engine's start
    // above all) run side by side, and counts the budget from its own launch.
    class StartupContent;
    static std::shared_ptr<StartupContent> FetchStartupContent(
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now());

    // The created handler: the status text into 标签1 and the title, then the tiles, each
    // as it arrives. Returns at once; the window thread never waits for them, so the
    // console keeps loading meanwhile. `ready` runs once, on the window thread, when the
    // status text and the eight tiles are in or when kStartupBudget has passed since the
    // content's start, whichever comes first (the program shows the window then).
    // `arrived` hears of each piece as it is applied: 0 the status text, 1 to 8 a tile.
    void Created(std::shared_ptr<StartupContent> content = FetchStartupContent(),
                 std::function<void()> ready = {}, std::function<void(int)> arrived = {});

    // How the window is fitted to its screen now.
    const WindowFit& Fit() const { return fit_; }

    // Reading gives 2 when minimised, 3 when maximised, else 0. Setting works only
    // while the window is visible; values outside 0..3 are clipped.
    int WindowPosition() const;
    void SetWindowPosition(int placement);

    // A mouse action on the tray icon: a left click brings the window back centred (and
    // kept inside the screen's available area), a right click pops the tray menu up;
    // anything else does nothing.
    void TrayEvent(TrayCode code);

    // The tray icon the window hides behind when minimised.
    void SetTray(TrayHooks tray);

    // Brings the window up for the operator: from the tray as a left click on its icon
    // does (shown, centred, the icon taken down), from minimised to normal; then
    // raised and activated. A second start, a notification's click and the tray all
    // come here.
    void BringBack();

    // Asks "你是否确定关闭"; on Yes destroys the window. Always refuses the request itself.
    // Returns true when the answer was Yes.
    bool CanBeClosed();

    // Destroys the window at once: the exit pages go to the browser, the tray icon
    // goes, and the object is deleted when control returns to the event loop.
    void DestroyWindow();

    // Destroys the window as DestroyWindow does, without the exit pages: for an end the
    // operator did not ask for in the window (the system's request to end).
    void DestroyWithoutExitPages();

    // The handler of "检测版本"; empty does nothing.
    void SetCheckVersion(std::function<void()> handler);

    // How many downloads are running, for the close question; empty counts none.
    void SetRunningDownloads(std::function<int()> count);

    // The status text as fetched at creation (GBK).
    const Text& StatusBanner() const { return statusBanner_; }

    PictureBox* Tile(int n) const;
    AdTileBoxes Tiles() const;
    QWebEngineView* Browser() const;
    QLabel* StatusLabel() const;
    QLineEdit* VersionEdit() const;
    QMenu* TrayMenu() const { return trayMenu_; }
    bool TrayIconUp() const;

    // Client size that makes the outer frame 1400 by 982 with the given frame margins.
    static QSize ClientSizeFor(const QMargins& frame);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStatus(const Text& banner);
    void PositionChanged();
    void FollowMinimiseRequests();
    void HideBehindTray();
    void WillBeDestroyed();
    int RunningDownloads() const;
    void GoneWithoutDestruction();
    void FitOuterFrame();
    void FitToScreen();
    void FollowScreens();
    void FollowScreen(QScreen* screen);
    void LayOutClient();
    void OnCommitDataRequest(QSessionManager& manager);
    void TakeDownTray();

    std::unique_ptr<Ui::MainWindow> ui_;
    TrayHooks tray_;
    QMenu* trayMenu_ = nullptr;
    std::function<void()> checkVersion_;
    std::function<int()> runningDownloads_;
    Text statusBanner_;
    QMargins fittedFrame_;
    WindowFit fit_;
    // The boxes of the tiles and the view as described, the layout of the defined window.
    std::array<QRect, 8> describedTiles_;
    QRect describedBrowser_;
    QMetaObject::Connection screenGeometry_;
    QMetaObject::Connection screenArea_;
    bool followingScreens_ = false;
    bool destroying_ = false;
    bool followingMinimise_ = false;
};

// The close confirmation: "你是否确定关闭", caption "信息：", buttons 是 and 否 (Yes
// first), application modal, no owner; Esc and the box's close button do not answer it.
// While downloads run (runningDownloads above 0) the text says so instead:
// "有 N 个下载尚未完成，仍然关闭吗？", since closing cuts them off. True for Yes.
bool AskToClose(int runningDownloads = 0);

// The start address of the web view, with the trailing CR LF of its stored form
// removed.
Text BrowserStartAddress();

} // namespace kesmora
