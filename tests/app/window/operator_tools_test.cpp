// What the operator reaches for, in the window the program composes (offscreen, real
// engine): the keys on the console (find, reload, print), Esc in and out of the find
// bar, the tray menu's items and toggles, "免打扰" and the autostart entry with the
// files they read and write.
#include "app/console/capture_indicator.h"
#include "app/console/console_find.h"
#include "app/console/console_media.h"
#include "app/console/console_print.h"
#include "app/console/console_tools.h"
#include "app/desk/do_not_disturb.h"
#include "app/program.h"
#include "app/startup/autostart.h"
#include "app/startup/user_folders.h"
#include "app/window/main_window.h"
#include "tests/app/window_support.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kesmora {
namespace {

using test::LoopbackServer;
using test::RecordedRequest;
using test::Reply;

// Drives a composed main window offscreen against a loopback server and checks what the operator's
// keys, the find bar, the tray menu and the settings and autostart files do. ConsoleSite serves
// kFindPage for every request and keeps each request, and Composed builds, shows and activates a
// window once the first load has finished (or ten seconds have passed). Composed's destructor
// deletes through a QPointer, so a window the test has already seen destroyed is skipped. The page
// holds 苹果 four times, the last split by a bold tag, and the find counts below rely on that. Tests
// reading the console settings file remove it first so they start from defaults.
const char kFindPage[] = "<html><head><title>t</title></head><body><p>苹果 香蕉 苹果</p>"
                         "<p>apple 苹果 <b>苹</b>果</p></body></html>";

// The console's start page on a loopback site that records each request's headers.
class ConsoleSite {
public:
    // Every request gets the same page with a one-hour cache lifetime, so each reload the key
    // cases count is a fresh request whose Cache-Control header was chosen by the engine, not
    // forced by an expired cache.
    ConsoleSite() {
        server_.SetHandler([](const RecordedRequest&) {
            return Reply::Ok(kFindPage, {"Content-Type: text/html; charset=utf-8",
                                         "Cache-Control: max-age=3600"});
        });
        // Hands the server's root URL to test::SetSite before any window exists, so a ConsoleSite
        // must be built before the Composed that should load from it.
        test::SetSite(server_.Url(""));
    }
    // Keeps only requests for the start page, so requests for other targets never count as a
    // reload; the result is a copy in the order Requests gives.
    std::vector<RecordedRequest> Loads() const {
        std::vector<RecordedRequest> loads;
        for (const RecordedRequest& r : server_.Requests())
            if (r.target == "/service/login/index")
                loads.push_back(r);
        return loads;
    }

private:
    LoopbackServer server_;
};

// A composed window showing the console's start page, active.
struct Composed {
    // The wait is not checked: a page slower than ten seconds leaves the window unloaded, and
    // active records whether activation succeeded so each test can assert it.
    Composed() : window(new MainWindow) {
        ComposeWindow(window);
        window->show();
        QSignalSpy loaded(window->Browser(), &QWebEngineView::loadFinished);
        loaded.wait(10000);
        window->activateWindow();
        active = QTest::qWaitForWindowActive(window);
    }
    ~Composed() { delete window.data(); }
    // FindBarOf may give null, which the first key test asserts against before using it.
    ConsoleFindBar* Bar() const { return FindBarOf(window->Browser()); }
    QPointer<MainWindow> window;
    bool active = false;
};

// Sends only the first combination of the sequence; every sequence used here has exactly one.
void Press(QWidget* target, const QKeySequence& keys) {
    const QKeyCombination combination = keys[0];
    QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
}

// The count text changes asynchronously after the engine answers a search, so this polls for up to
// five seconds and returns true as soon as the text matches.
bool WaitForCount(ConsoleFindBar* bar, const QString& expected) {
    return QTest::qWaitFor([&] { return bar->CountText() == expected; }, 5000);
}

TEST(OperatorKeys, EachKeyDoesItsJobOnTheConsole) {
    ConsoleSite site;
    Composed composed;
    MainWindow* window = composed.window;
    ASSERT_TRUE(composed.active);
    ASSERT_NE(composed.Bar(), nullptr);
    struct Case {
        const char* keys;
        std::function<bool()> done; // what the key brought about, waited for
    };
    // The baseline count, captured by reference in the reload predicates and reset before each
    // case, so a case passes only on a request made after its own key.
    std::size_t loads = site.Loads().size();
    // Builds the done check for a reload key: true once a new start-page request has arrived whose
    // Cache-Control equals the given value, max-age=0 for F5 and Ctrl+R, no-cache for
    // Ctrl+Shift+R.
    const auto reloaded = [&](const std::string& cacheControl) {
        // cacheControl is copied because the argument bound to the parameter is a temporary string
        // that is gone when the predicate runs.
        return [&, cacheControl] {
            const std::vector<RecordedRequest> seen = site.Loads();
            return seen.size() > loads && seen.back().Header("Cache-Control") == cacheControl;
        };
    };
    bool printDialogShown = false;
    const std::vector<Case> cases = {
        {"Ctrl+F",
         [&] { return composed.Bar()->isVisible() && composed.Bar()->Field()->hasFocus(); }},
        {"F5", reloaded("max-age=0")},
        {"Ctrl+R", reloaded("max-age=0")},
        {"Ctrl+Shift+R", reloaded("no-cache")},
        {"Ctrl+P", [&] { return printDialogShown; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        loads = site.Loads().size();
        // Closing the bar and focusing the page first means Ctrl+F cannot pass from an earlier
        // state and every key starts from the same focus.
        composed.Bar()->Close();
        window->Browser()->setFocus();
        // The print dialog is modal: it is seen and refused from inside its own loop.
        QTimer poll;
        // A fresh timer per case; its slot runs from inside the print dialog's own event loop, the
        // only place the modal dialog can be seen and rejected.
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                printDialogShown = true;
                dialog->reject();
            }
        });
        poll.start();
        Press(window, QKeySequence(QString::fromLatin1(c.keys)));
        // Without the reject in the poll, Ctrl+P would block here until the dialog closed.
        EXPECT_TRUE(QTest::qWaitFor(c.done, 8000)) << c.keys << " did nothing";
    }
}

// Esc in the find field closes the bar without the close question; once the bar is closed, Esc on
// the window asks the question, answered No so the window stays.
TEST(OperatorKeys, EscClosesTheFindBarOnlyWhileItHasTheFocus) {
    ConsoleSite site;
    Composed composed;
    ConsoleFindBar* bar = composed.Bar();
    {
        // Scoped so that the No answers and the boxes recorded while the bar is open are dropped
        // before the second Esc is checked.
        test::BoxAnswer no(QMessageBox::No);
        Press(composed.window, QKeySequence(Qt::CTRL | Qt::Key_F));
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Field()->hasFocus(); }, 3000));
        QTest::keyClick(bar->Field(), Qt::Key_Escape);
        test::Settle();
        EXPECT_FALSE(bar->isVisible()) << "Esc in the field closes the bar";
        EXPECT_TRUE(no.seen.empty()) << "Esc in the field asked the close question";
    }
    test::BoxAnswer no(QMessageBox::No);
    // The bar is closed now, so the focus is outside it and Esc keeps its window meaning.
    QTest::keyClick(composed.window, Qt::Key_Escape);
    test::Settle();
    ASSERT_EQ(no.seen.size(), 1u) << "Esc outside the bar keeps its meaning";
    EXPECT_EQ(no.seen[0].text, QString::fromUtf8("你是否确定关闭"));
}

TEST(FindBar, CountsAsOneTypesAndStepsWithEnterAndShiftEnter) {
    ConsoleSite site;
    Composed composed;
    ConsoleFindBar* bar = composed.Bar();
    // Each step below starts from the previous one's text and current match, so their order
    // matters.
    bar->Open();
    struct Step {
        const char* name;
        std::function<void()> act;
        const char* count;
    };
    // 苹果 matches four times; Return and Enter both step forward (1 to 2 to 3), Shift+Return steps
    // back to 2; appending " 香" leaves only the first paragraph's match; text with no match shows
    // 0 of 0, and an empty field shows no count at all.
    const std::vector<Step> steps = {
        {"typed", [&] { bar->Field()->insert(QString::fromUtf8("苹果")); }, "第 1 个，共 4 个"},
        {"Enter", [&] { QTest::keyClick(bar->Field(), Qt::Key_Return); }, "第 2 个，共 4 个"},
        {"Enter again", [&] { QTest::keyClick(bar->Field(), Qt::Key_Enter); }, "第 3 个，共 4 个"},
        {"Shift+Enter", [&] { QTest::keyClick(bar->Field(), Qt::Key_Return, Qt::ShiftModifier); },
         "第 2 个，共 4 个"},
        {"narrowed", [&] { bar->Field()->insert(QString::fromUtf8(" 香")); }, "第 1 个，共 1 个"},
        {"no match", [&] { bar->Field()->setText(QString::fromUtf8("橙子")); }, "第 0 个，共 0 个"},
        {"long and odd",
         [&] {
             // Thirty thousand copies of one character plus tab, a direction mark, markup,
             // backslash, format and quote characters and an emoji: the bar must take it and
             // report no match.
             bar->Field()->setText(QString(30000, QChar(0x82f9)) +
                                   QString::fromUtf8("\t\u200f<script>\\%s'\"\U0001F600"));
         },
         "第 0 个，共 0 个"},
        {"cleared", [&] { bar->Field()->clear(); }, ""},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_TRUE(WaitForCount(bar, QString::fromUtf8(s.count)))
            << s.name << ": the bar shows [" << bar->CountText().toStdString() << "]";
    }
}

TEST(FindBar, WorksInTheConsolesOwnWindows) {
    ConsoleSite site;
    Composed composed;
    // A console page in a window of its own, as the page's window.open makes one on the
    // operator's click (without one the console opens no window).
    QWebEngineView* main = composed.window->Browser();
    // Shared with the callback, which may run after a failed wait has left this frame.
    auto armed = std::make_shared<bool>(false);
    // Installs a click listener that opens the current address in a new window, standing in for
    // the console's own window.open; the callback only marks that the script has run.
    main->page()->runJavaScript(
        QStringLiteral("document.addEventListener('click', function () {"
                       " window.open(location.href, '_blank', 'width=600,height=400'); });"),
        [armed](const QVariant&) { *armed = true; });
    // armed is shared rather than captured by reference because the callback may run after this
    // wait has failed and the test has returned.
    ASSERT_TRUE(QTest::qWaitFor([armed] { return *armed; }, 5000));
    // The engine's input goes to its focus proxy when there is one, so the click is sent there,
    // falling back to the view itself.
    QWidget* clicked = main->focusProxy() != nullptr ? main->focusProxy() : main;
    QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(300, 300));
    QWidget* popup = nullptr;
    // The popup is found by object name among visible top-level widgets.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ConsolePopup") && w->isVisible())
                    popup = w;
            return popup != nullptr;
        },
        8000));
    auto* view = popup->findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FindBarOf(view) != nullptr; }, 3000))
        << "no find bar in the console's own window";
    ConsoleFindBar* bar = FindBarOf(view);
    // Waiting for the title t from kFindPage ensures the popup's page has loaded before any
    // search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->title() == QLatin1String("t"); }, 8000));
    popup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(popup));
    Press(popup, QKeySequence(Qt::CTRL | Qt::Key_F));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 3000));
    // apple occurs once in kFindPage, hence 1 of 1.
    QTest::keyClicks(bar->Field(), QStringLiteral("apple"));
    // The new window's renderer lays the page out after it has been shown: the first
    // search may come before that, Enter asks again.
    if (!WaitForCount(bar, QString::fromUtf8("第 1 个，共 1 个")))
        QTest::keyClick(bar->Field(), Qt::Key_Return);
    EXPECT_TRUE(WaitForCount(bar, QString::fromUtf8("第 1 个，共 1 个")))
        << bar->CountText().toStdString();
    // Closed here so it does not linger among top-level widgets for later tests.
    popup->close();
}

// The tray menu as the program composes it: the items in order, what each does.
TEST(TrayMenu, ItemsAndWhatTheyDo) {
    ConsoleSite site;
    Composed composed;
    QMenu* menu = composed.window->TrayMenu();
    // Separators become |, checkable items get [] appended, so both the order and which items
    // toggle are checked in one string.
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << (a->isSeparator() ? QStringLiteral("|") : a->text()) +
                     (a->isCheckable() ? QStringLiteral("[]") : QString());
    // The last line is the alerts' state, which depends on the desktop around the test.
    ASSERT_FALSE(shown.isEmpty());
    // Removed before the comparison because its text depends on the desktop; only its prefix and
    // disabled state are checked.
    const QString alerts = shown.takeLast();
    EXPECT_TRUE(alerts.startsWith(QString::fromUtf8("提醒"))) << alerts.toStdString();
    EXPECT_FALSE(menu->actions().last()->isEnabled()) << "the state line is not an item";
    EXPECT_EQ(
        shown.join(u' '),
        QString::fromUtf8("打开 关闭 | 免打扰[] 开机时启动[] 允许使用麦克风[] 允许使用摄像头[] |"));

    // "打开": back from the tray as a left click on the icon brings it.
    composed.window->hide();
    // Triggered while hidden, so only the action can have made the window visible again.
    menu->actions()[0]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composed.window->isVisible(); }, 3000))
        << "打开 left the window hidden";

    // "关闭": the close question, as Esc asks it.
    {
        test::BoxAnswer no(QMessageBox::No);
        // Answered No: one question with the expected text, and the QPointer still holds the
        // window.
        menu->actions()[1]->trigger();
        test::Settle(200);
        ASSERT_EQ(no.seen.size(), 1u) << "关闭 asked nothing";
        EXPECT_EQ(no.seen[0].text, QString::fromUtf8("你是否确定关闭"));
        EXPECT_TRUE(composed.window);
    }
    test::BoxAnswer yes(QMessageBox::Yes);
    // Answered Yes: the window is destroyed and the QPointer goes null, so Composed's destructor
    // then deletes nothing.
    menu->actions()[1]->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return composed.window.isNull(); }, 3000))
        << "Yes after 关闭 left the window";
}

// The first action whose text equals the given UTF-8 text exactly, or null when none does.
QAction* Item(QMenu* menu, const char* text) {
    for (QAction* a : menu->actions())
        if (a->text() == QString::fromUtf8(text))
            return a;
    return nullptr;
}

// Opening the menu reads the check marks afresh.
void Reopen(QMenu* menu) {
    // exec blocks, so a timer tied to the menu closes it after 50 ms and exec returns; the check
    // marks are compared only after that.
    QTimer::singleShot(50, menu, [menu] { menu->close(); });
    menu->exec(QPoint(0, 0));
}

TEST(TrayMenu, QuietIsRememberedAndMutesTheConsole) {
    // Starts with no settings file, so 免打扰 must read off at first.
    QFile::remove(ConsoleSettingsFile());
    ConsoleSite site;
    {
        // Scoped so the first window is destroyed before the second is composed, standing in for a
        // restart.
        Composed composed;
        QAction* quiet = Item(composed.window->TrayMenu(), "免打扰");
        ASSERT_NE(quiet, nullptr);
        EXPECT_FALSE(quiet->isChecked());
        EXPECT_FALSE(composed.window->Browser()->page()->isAudioMuted());
        quiet->trigger();
        EXPECT_TRUE(quiet->isChecked());
        EXPECT_TRUE(composed.window->Browser()->page()->isAudioMuted());
    }
    Composed again;
    QAction* quiet = Item(again.window->TrayMenu(), "免打扰");
    Reopen(again.window->TrayMenu());
    EXPECT_TRUE(quiet->isChecked()) << "not remembered across a restart";
    EXPECT_TRUE(again.window->Browser()->page()->isAudioMuted());
    quiet->trigger();
    EXPECT_FALSE(quiet->isChecked());
    EXPECT_FALSE(again.window->Browser()->page()->isAudioMuted());
    // Turning it off in the second window must also be written back to the file.
    EXPECT_FALSE(StoredDoNotDisturb(ConsoleSettingsFile()));
}

// The service's microphone and camera in the tray: each switch remembered across a
// restart and read back by the console's answers; the mark beside the menus is there,
// hidden while nothing is open.
TEST(TrayMenu, VoiceSwitchesAreRememberedPerDevice) {
    // Each switch is paired with the other device, to check that allowing one leaves the other
    // refused.
    const struct {
        const char* item;
        MediaKind kind;
        MediaKind other;
    } cases[] = {{"允许使用麦克风", kMicrophone, kCamera},
                 {"允许使用摄像头", kCamera, kMicrophone}};
    ConsoleSite site;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // Removed per case so the previous device's switch does not carry over into this one.
        QFile::remove(ConsoleSettingsFile());
        {
            Composed composed;
            // The capture mark sits as the menu bar's top-right corner widget and must be a
            // CaptureIndicator.
            auto* indicator = composed.window->menuBar()->cornerWidget(Qt::TopRightCorner);
            ASSERT_NE(qobject_cast<CaptureIndicator*>(indicator), nullptr);
            EXPECT_FALSE(indicator->isVisible()) << "shown with nothing open";
            QAction* item = Item(composed.window->TrayMenu(), c.item);
            ASSERT_NE(item, nullptr);
            EXPECT_FALSE(item->isChecked());
            item->trigger();
            EXPECT_TRUE(item->isChecked());
        }
        Composed again;
        QAction* item = Item(again.window->TrayMenu(), c.item);
        Reopen(again.window->TrayMenu());
        EXPECT_TRUE(item->isChecked()) << "not remembered across a restart";
        // After the second window is composed, the console's media answers must exist and reflect
        // only the stored switch.
        ASSERT_NE(ConsoleMedia::Current(), nullptr);
        EXPECT_TRUE(ConsoleMedia::Current()->Allowed(c.kind));
        EXPECT_FALSE(ConsoleMedia::Current()->Allowed(c.other));
        item->trigger();
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(ConsoleMedia::Current()->Allowed(c.kind));
    }
}

// Only exactly true reads on; a missing file, other words, 1, binary bytes or a broken section
// header read off. Set then rewrites the file so the stored value follows, even when it was
// broken.
TEST(DoNotDisturbFile, ReadsOnlyWhatItWroteAndRewritesABrokenFile) {
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.File("console.conf"));
    struct Case {
        const char* name;
        std::string content;
        bool on;
    };
    // The binary case gives its length explicitly so the leading NUL and the bytes after it stay
    // in the string.
    const std::vector<Case> cases = {
        {"no file", "", false},
        {"on", "[console]\ndoNotDisturb=true\n", true},
        {"off", "[console]\ndoNotDisturb=false\n", false},
        {"a word", "[console]\ndoNotDisturb=maybe\n", false},
        {"a number", "[console]\ndoNotDisturb=1\n", false},
        {"binary", std::string("\0\xff\xfe[con\nsole]]\n=\x01\n", 16), false},
        {"broken section", "[console\ndoNotDisturb=true\nzoomFactor=1.5\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        // The no-file case writes nothing, leaving the file removed above.
        if (!c.content.empty()) {
            ASSERT_TRUE(test::WriteFile(file.toStdString(), c.content));
        }
        // A fresh object per read, so the value comes from the file and not from an earlier Set.
        EXPECT_EQ(DoNotDisturb(file).On(), c.on) << c.name;
        DoNotDisturb quiet(file);
        // Setting the opposite of what was read forces a real rewrite in every case.
        quiet.Set(!c.on);
        EXPECT_EQ(StoredDoNotDisturb(file), !c.on)
            << c.name << ": not rewritten: " << test::ReadFile(file.toStdString());
    }
}

TEST(TrayMenu, StartWithTheSessionFollowsTheFile) {
    ConsoleSite site;
    const QString entry = AutostartFile();
    // The entry's parent folder, removed as well so the first trigger must create it.
    const QString folder = entry.left(entry.lastIndexOf(u'/'));
    QFile::remove(entry);
    QDir(folder).removeRecursively();
    Composed composed;
    QMenu* menu = composed.window->TrayMenu();
    QAction* autostart = Item(menu, "开机时启动");
    ASSERT_NE(autostart, nullptr);
    EXPECT_FALSE(autostart->isChecked());

    autostart->trigger(); // the folder does not exist yet
    EXPECT_TRUE(autostart->isChecked());
    // The written file must match AutostartEntry byte for byte.
    EXPECT_EQ(test::ReadFile(entry.toStdString()), AutostartEntry().toStdString());

    // Removing the file by hand while the mark is on; reopening the menu must read the file again
    // and drop the mark.
    QFile::remove(entry); // by hand
    Reopen(menu);
    EXPECT_FALSE(autostart->isChecked()) << "the mark stayed after the file went";

    // A folder that cannot be made (a file in its place): unchecked, and a message why.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A plain file at the folder's path, so the folder cannot be made.
    ASSERT_TRUE(test::WriteFile(folder.toStdString(), "not a folder"));
    QString message;
    // The error box is modal and shown from inside trigger, so a timer already pending reads its
    // text and accepts it from within the box's loop.
    QTimer::singleShot(300, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        }
    });
    autostart->trigger();
    EXPECT_FALSE(autostart->isChecked());
    EXPECT_TRUE(message.contains(folder)) << message.toStdString();
    // Removed so later runs can make the folder again.
    QFile::remove(folder);
}

// A write either leaves the whole new content at the path or fails with the path in the reason,
// and no temporary file may remain in the folder either way.
TEST(PrintedFile, WrittenWholeOrNotAtAll) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    const QByteArray pdf("%PDF-1.4 the page\n%%EOF\n");
    ASSERT_TRUE(test::WriteFile(dir.File("plain"), "a file, not a folder"));
    ASSERT_TRUE(test::WriteFile(dir.File("kept.pdf"), "earlier"));
    struct Case {
        const char* name;
        QString path;
        bool ok;
        std::string after; // the file's content afterwards
    };
    // The failing cases expect no file afterwards, so a partial write would show as content.
    const std::vector<Case> cases = {
        {"new file", folder + QStringLiteral("/out.pdf"), true, pdf.toStdString()},
        {"replaces", folder + QStringLiteral("/kept.pdf"), true, pdf.toStdString()},
        {"folder missing", folder + QStringLiteral("/none/out.pdf"), false, ""},
        {"folder is a file", folder + QStringLiteral("/plain/out.pdf"), false, ""},
    };
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(WritePrintedFile(c.path, pdf, &why), c.ok) << c.name;
        EXPECT_EQ(test::ReadFile(c.path.toStdString()), c.after) << c.name;
        // The reason is empty exactly when the write succeeded.
        EXPECT_EQ(why.isEmpty(), c.ok) << c.name << ": " << why.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(why.contains(c.path)) << c.name << ": " << why.toStdString();
        }
    }
    // Only the two written files and the plain file are left: any temporary file used on the way
    // would show here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString(),
              "kept.pdf out.pdf plain")
        << "a temporary file was left behind";
    // An empty name gives 控制台.pdf; ../kept is reduced to kept, and since kept.pdf exists the name
    // is numbered, giving kept (1).pdf.
    EXPECT_EQ(DefaultPrintFile(folder, QString()), folder + QString::fromUtf8("/控制台.pdf"));
    EXPECT_EQ(DefaultPrintFile(folder, QStringLiteral("../kept")),
              folder + QStringLiteral("/kept (1).pdf"));
}

} // namespace
} // namespace kesmora
