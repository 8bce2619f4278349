// What the console keeps and where: the persistent profile and its private folders, one
// instance per profile, the desktop's language, and the close confirmation.
#include "app/console/console_profile.h"
#include "app/console/console_zoom.h"
#include "app/startup/single_instance.h"
#include "app/startup/translations.h"
#include "app/startup/user_folders.h"
#include "app/window/main_window.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProxyStyle>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kesmora {
namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

int Mode(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

TEST(ConsoleProfile, IsOnePersistentProfileInPrivateXdgFolders) {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    ASSERT_FALSE(data.isEmpty()) << "the test runs with its own XDG folders";
    QWebEngineProfile* profile = ConsoleProfile::profile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(ConsoleProfile::profile(), profile);
    EXPECT_FALSE(profile->isOffTheRecord());
    EXPECT_EQ(profile->persistentStoragePath(), data + QStringLiteral("/kesmora/console"));
    EXPECT_EQ(profile->cachePath(), cache + QStringLiteral("/kesmora/console"));
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::DiskHttpCache);
    EXPECT_EQ(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
    EXPECT_EQ(profile->settings()->unknownUrlSchemePolicy(),
              QWebEngineSettings::DisallowUnknownUrlSchemes);
    EXPECT_EQ(Mode(ConsoleDataFolder()), 0700);
    EXPECT_EQ(Mode(ConsoleCacheFolder()), 0700);
}

TEST(ConsoleProfile, MakesEachMissingFolderPrivateAndNarrowsTheTarget) {
    test::TempDir dir;
    const QString root = Q(dir.path());
    struct Case {
        const char* name;
        QString path;
        QString existing; // made 0755 first, empty for none
    };
    const Case cases[] = {
        {"three new levels", root + QStringLiteral("/a/b/c"), QString()},
        {"target there, too open", root + QStringLiteral("/open"), root + QStringLiteral("/open")},
        {"parent there, left alone", root + QStringLiteral("/kept/new"),
         root + QStringLiteral("/kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.existing.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(c.existing));
            ::chmod(QFile::encodeName(c.existing).constData(), 0755);
        }
        EXPECT_TRUE(MakePrivateFolder(c.path));
        EXPECT_EQ(Mode(c.path), 0700);
        if (!c.existing.isEmpty() && c.existing != c.path) {
            EXPECT_EQ(Mode(c.existing), 0755);
        }
    }
    EXPECT_EQ(Mode(root + QStringLiteral("/a")), 0700);
    EXPECT_EQ(Mode(root + QStringLiteral("/a/b")), 0700);

    // A file in the way is no folder.
    QFile blocker(root + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(MakePrivateFolder(root + QStringLiteral("/file/sub")));
}

TEST(SingleInstance, ALaterStartOnTheSameProfileAsksTheFirstForItsWindowAndDoesNotRun) {
    test::TempDir dir;
    const QString profile = Q(dir.File("data/kesmora/console"));
    const QString runtime = Q(dir.File("runtime"));
    ASSERT_TRUE(QDir().mkpath(profile));
    ASSERT_TRUE(QDir().mkpath(runtime));

    auto first = std::make_unique<SingleInstance>(profile, runtime);
    ASSERT_TRUE(first->Claim());
    QSignalSpy asked(first.get(), &SingleInstance::activationRequested);
    EXPECT_TRUE(QFileInfo::exists(first->SocketPath()));
    EXPECT_EQ(Mode(first->SocketPath()) & 0077, 0) << "only the user reaches the socket";

    SingleInstance second(profile, runtime);
    EXPECT_FALSE(second.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; }, 5000));

    // Another profile is another instance.
    const QString otherProfile = Q(dir.File("other/kesmora/console"));
    ASSERT_TRUE(QDir().mkpath(otherProfile));
    SingleInstance other(otherProfile, runtime);
    EXPECT_TRUE(other.Claim());
    EXPECT_NE(other.SocketPath(), first->SocketPath());

    // Once the first is gone the profile is free again, and a socket file left behind
    // (by a process that died) is replaced.
    const QString socketPath = first->SocketPath();
    first.reset();
    QFile left(socketPath);
    left.open(QIODevice::WriteOnly);
    left.close();
    SingleInstance again(profile, runtime);
    EXPECT_TRUE(again.Claim());
    QSignalSpy againAsked(&again, &SingleInstance::activationRequested);
    SingleInstance later(profile, runtime);
    EXPECT_FALSE(later.Claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return againAsked.size() == 1; }, 5000));
}

TEST(SingleInstance, ALaterStartWaitsForAFirstThatIsEndingAndRunsInItsPlace) {
    test::TempDir dir;
    const QString profile = Q(dir.File("data/kesmora/console"));
    ASSERT_TRUE(QDir().mkpath(profile));
    auto first = std::make_unique<SingleInstance>(profile, Q(dir.path()));
    ASSERT_TRUE(first->Claim());
    QSignalSpy asked(first.get(), &SingleInstance::activationRequested);
    first->StopListening(); // its window is gone; the process ends a little later

    std::atomic<int> claimed{-1};
    std::thread later([&] {
        SingleInstance next(profile, Q(dir.path()));
        claimed = next.Claim() ? 1 : 0;
    });
    QTest::qWait(500);
    EXPECT_EQ(claimed.load(), -1) << "the lock is still held";
    first.reset();
    later.join();
    EXPECT_EQ(claimed.load(), 1) << "the later start runs once the first has ended";
    EXPECT_EQ(asked.size(), 0);
}

TEST(SingleInstance, IgnoresAnythingButTheShowRequest) {
    test::TempDir dir;
    const QString profile = Q(dir.File("data/console"));
    ASSERT_TRUE(QDir().mkpath(profile));
    SingleInstance first(profile, Q(dir.path()));
    ASSERT_TRUE(first.Claim());
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    for (const QByteArray& junk :
         {QByteArray("quit\n"), QByteArray(4096, 'x'), QByteArray("show")}) {
        QLocalSocket socket;
        socket.connectToServer(first.SocketPath());
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(junk);
        socket.waitForBytesWritten(2000);
        QTest::qWait(100);
        socket.disconnectFromServer();
    }
    QTest::qWait(200);
    EXPECT_EQ(asked.size(), 0);
}

// Sets an environment variable for one scope and puts the old value back.
struct EnvironmentValue {
    EnvironmentValue(const char* name, const QByteArray* value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        if (value != nullptr)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    ~EnvironmentValue() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    const char* name_;
    bool had_;
    QByteArray old_;
};

TEST(UserRuntimeFolder, IsAFolderOnlyTheUserMayEnterNeverOneOthersMay) {
    test::TempDir dir;
    const QString open = Q(dir.File("open"));
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadOther | QFile::WriteOther |
                                                QFile::ExeOther));
    const QString own = Q(dir.File("own"));
    ASSERT_TRUE(MakePrivateFolder(own));
    const QByteArray openValue = QFile::encodeName(open);
    const QByteArray ownValue = QFile::encodeName(own);
    const QByteArray missingValue = QFile::encodeName(Q(dir.File("missing")));
    const QString fallback =
        qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/kesmora/runtime");
    struct Case {
        const char* name;
        const QByteArray* value;
        QString expected;
    };
    const Case cases[] = {
        {"the user's own runtime folder", &ownValue, own},
        {"unset", nullptr, fallback},
        {"a folder others may enter", &openValue, fallback},
        {"a folder that is not there", &missingValue, fallback},
    };
    for (const Case& c : cases) {
        EnvironmentValue runtime("XDG_RUNTIME_DIR", c.value);
        const QString got = UserRuntimeFolder();
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(IsPrivateFolder(got)) << c.name;
        EXPECT_EQ(Mode(got) & 0077, 0) << c.name;
    }
}

TEST(SingleInstance, WithoutARuntimeFolderMakesNoSocketAnywhere) {
    test::TempDir dir;
    const QString profile = Q(dir.File("data/kesmora/console"));
    ASSERT_TRUE(QDir().mkpath(profile));
    SingleInstance first(profile, QString());
    ASSERT_TRUE(first.Claim());
    EXPECT_TRUE(first.SocketPath().isEmpty());
    const QStringList inTemp =
        QDir(QDir::tempPath()).entryList({QStringLiteral("kesmora-*.socket")}, QDir::System);
    EXPECT_TRUE(inTemp.isEmpty()) << inTemp.join(u' ').toStdString();
    EXPECT_TRUE(
        QDir::current().entryList({QStringLiteral("kesmora-*.socket")}, QDir::System).isEmpty());
    SingleInstance later(profile, QString());
    EXPECT_FALSE(later.Claim()) << "the lock still keeps a second process out";
}

// A process of another user (nobody) connecting to a socket in a folder it may enter:
// the kernel's credentials of the connection tell it apart.
TEST(SingleInstance, TellsAPeerOfAnotherUserFromOneOfItsOwn) {
    if (::geteuid() != 0)
        MISSING_PEER() << "becoming another user needs root";
    test::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.File("s");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    const auto* raw = reinterpret_cast<const sockaddr*>(&address);
    ASSERT_EQ(::bind(listener, raw, sizeof(address)), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    ASSERT_EQ(::listen(listener, 2), 0);
    const auto connectAs = [&](uid_t uid) {
        const pid_t child = ::fork();
        if (child == 0) {
            const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool ok =
                ::setgid(uid) == 0 && ::setuid(uid) == 0 && ::connect(s, raw, sizeof(address)) == 0;
            ::sleep(1);
            ::_exit(ok ? 0 : 1);
        }
        return child;
    };
    struct Case {
        const char* name;
        uid_t uid;
        bool expected;
    };
    const Case cases[] = {{"this user", ::geteuid(), true}, {"nobody", 65534, false}};
    for (const Case& c : cases) {
        const pid_t child = connectAs(c.uid);
        const int accepted = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0) << c.name;
        EXPECT_EQ(PeerIsThisUser(accepted), c.expected) << c.name;
        ::close(accepted);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    }
    ::close(listener);
}

// A turn of the wheel is many steps; the window thread writes the file once, after the
// last, and a step still unwritten when the zoom goes is written then.
TEST(ConsoleZoom, WritesTheFactorOnceAfterTheLastStep) {
    test::TempDir dir;
    const QString file = Q(dir.File("console.conf"));
    QWidget window;
    auto* view = new QWebEngineView(&window);
    auto zoom = std::make_unique<ConsoleZoom>(view, &window, file);
    const auto stored = [&file] {
        return QSettings(file, QSettings::IniFormat).value(QStringLiteral("console/zoomFactor"));
    };
    for (int step = 0; step < 10; ++step)
        zoom->Step(1);
    const double expected = zoom->Factor();
    EXPECT_FALSE(QFileInfo::exists(file)) << "written during the steps";
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored().isValid(); }, ConsoleZoom::kSaveDelayMs * 3));
    EXPECT_DOUBLE_EQ(stored().toDouble(), expected);

    zoom->Step(-1);
    const double last = zoom->Factor();
    zoom.reset();
    EXPECT_DOUBLE_EQ(stored().toDouble(), last) << "a pending step is written when the zoom goes";
}

// Removes the translators this program installed, whatever the test's outcome.
struct TranslatorsGone {
    ~TranslatorsGone() { qDeleteAll(QCoreApplication::instance()->findChildren<QTranslator*>()); }
};

TEST(Translators, AChineseDesktopGetsQtAndEngineTextsInChinese) {
    TranslatorsGone cleanup;
    EXPECT_EQ(InstallTranslators(QLocale(QStringLiteral("zh_CN"))),
              (QStringList{QStringLiteral("qt"), QStringLiteral("qtwebengine")}));
    QWebEnginePage page;
    const QString back = page.action(QWebEnginePage::Back)->text();
    EXPECT_NE(back, QStringLiteral("Back"));
    EXPECT_TRUE(std::any_of(back.begin(), back.end(), [](QChar ch) {
        return ch.unicode() >= 0x4E00;
    })) << back.toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8("取消"));
}

TEST(Translators, ALanguageWithoutTranslationsKeepsEnglish) {
    TranslatorsGone cleanup;
    EXPECT_TRUE(InstallTranslators(QLocale(QLocale::Zulu)).isEmpty());
    QWebEnginePage page;
    EXPECT_EQ(page.action(QWebEnginePage::Back)->text(), QStringLiteral("Back"));
}

// A desktop whose dialogs put the affirmative button last (as GNOME's do).
class NoFirstDesktop : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == QStyle::SH_DialogButtonLayout)
            return QDialogButtonBox::GnomeLayout;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// Puts the application's style back, whatever the test's outcome.
struct StyleBack {
    QString name = QApplication::style()->name();
    ~StyleBack() { QApplication::setStyle(name); }
};

TEST(CloseConfirmation, ShowsYesThenNoAndEscOrItsCloseButtonLeaveItUp) {
    StyleBack styleBack;
    QApplication::setStyle(new NoFirstDesktop);
    QStringList seen;
    bool stillUp = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        poll.stop();
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* b : buttons)
            seen << b->text();
        QTest::keyClick(box, Qt::Key_Escape);
        box->close();
        QTest::qWait(50);
        stillUp = box->isVisible();
        for (QAbstractButton* b : buttons)
            if (b->text() == QString::fromUtf8("否(&N)"))
                b->click();
    });
    poll.start(10);
    EXPECT_FALSE(AskToClose()) << "No answered";
    EXPECT_EQ(seen, (QStringList{QString::fromUtf8("是(&Y)"), QString::fromUtf8("否(&N)")}));
    EXPECT_TRUE(stillUp) << "Esc and the close button do not answer";
}

} // namespace
} // namespace kesmora
