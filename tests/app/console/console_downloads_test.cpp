// The console's downloads on the real engine (offscreen) against the demo site's files:
// the final name taken before the engine writes, failures that remove only what the
// program made, three at a time, files of other origins only after an input in the
// page's own window, and a cap on the size.
#include "app/console/console_downloads.h"
#include "app/console/console_page.h"
#include "app/console/console_profile.h"
#include "app/startup/user_folders.h"
#include "tests/app/window_support.h"
#include "tests/support/missing_peer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <fstream>
#include <memory>

namespace kesmora {
namespace {

// The downloads of one test: a download folder of its own (named in the user's folders
// file, as the desktop does), the console page on the demo site, and the ends reported.
struct Downloads {
    explicit Downloads(qint64 mostBytes = ConsoleDownloads::kMostBytes) {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        folder = QString::fromStdString(dir.File("downloads"));
        std::ofstream(QDir(config).filePath(QStringLiteral("user-dirs.dirs")).toStdString())
            << "XDG_DOWNLOAD_DIR=\"" << folder.toStdString() << "\"\n";
        DownloadReports reports;
        reports.ended = [this](const QString& title, const QString&, std::function<void()>) {
            ended << title;
        };
        downloads = std::make_unique<ConsoleDownloads>(ConsoleProfile::profile(), reports, nullptr,
                                                       mostBytes);
        view.resize(800, 600);
        view.show();
    }
    bool Open(const std::string& site) {
        page = AttachConsole(&view, QUrl(QString::fromStdString(site + "/service/login/index")));
        QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
        return loaded.wait(20000);
    }
    QStringList Files() const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    test::TempDir dir;
    QString folder;
    QStringList ended;
    std::unique_ptr<ConsoleDownloads> downloads;
    QWebEngineView view;
    ConsolePage* page = nullptr;
};

TEST(ConsoleDownloads, TakesTheFinalNameBeforeTheEngineWritesAndKeepsTheFileWhole) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Downloads d;
    ASSERT_TRUE(d.Open(site.Url()));
    ASSERT_EQ(DownloadFolder(), d.folder);
    d.page->download(QUrl(
        QString::fromStdString(site.Url() + "/desk/file?name=race.bin&size=200000&seconds=3")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.Files().contains(u"race.bin.download"); }, 10000))
        << d.Files().join(u' ').toStdString();
    EXPECT_TRUE(d.Files().contains(u"race.bin"))
        << "no other program may take the name while the file is written";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.ended.isEmpty(); }, 15000));
    EXPECT_EQ(d.ended.first(), QString::fromUtf8("下载完成：race.bin"));
    EXPECT_EQ(d.Files(), QStringList{QStringLiteral("race.bin")});
    EXPECT_EQ(QFileInfo(QDir(d.folder).filePath(QStringLiteral("race.bin"))).size(), 200000);
}

TEST(ConsoleDownloads, AFailedDownloadLeavesNothingAndRemovesNoOtherFile) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Downloads d;
    ASSERT_TRUE(d.Open(site.Url()));
    d.page->download(QUrl(QString::fromStdString(site.Url() + "/desk/cutoff?size=400000")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.ended.isEmpty(); }, 15000));
    EXPECT_TRUE(d.ended.first().startsWith(QString::fromUtf8("下载失败：")))
        << d.ended.first().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.Files().isEmpty(); }, 5000))
        << d.Files().join(u' ').toStdString();

    // A file put in the reservation's place while the download ran is not the
    // program's: it stays when the download is then cancelled.
    d.ended.clear();
    QPointer<QWebEngineDownloadRequest> running;
    QObject::connect(ConsoleProfile::profile(), &QWebEngineProfile::downloadRequested, d.page,
                     [&running](QWebEngineDownloadRequest* request) { running = request; });
    d.page->download(QUrl(
        QString::fromStdString(site.Url() + "/desk/file?name=slow.bin&size=200000&seconds=5")));
    const QString path = QDir(d.folder).filePath(QStringLiteral("slow.bin"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFileInfo::exists(path) && !running.isNull(); }, 10000));
    const QString other = path + QStringLiteral(".other");
    ASSERT_TRUE(test::WriteFile(other.toStdString(), "someone else's"));
    ASSERT_EQ(std::rename(other.toStdString().c_str(), path.toStdString().c_str()), 0)
        << "replaced in one step, as another program would";
    running->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.ended.isEmpty(); }, 15000));
    EXPECT_TRUE(d.ended.first().startsWith(QString::fromUtf8("下载失败：")));
    EXPECT_EQ(test::ReadFile(path.toStdString()), "someone else's");
}

TEST(ConsoleDownloads, RunsAtMostThreeAtOnce) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Downloads d;
    ASSERT_TRUE(d.Open(site.Url()));
    for (int n = 1; n <= 5; ++n)
        d.page->download(QUrl(QString::fromStdString(
            site.Url() + "/desk/file?name=f" + std::to_string(n) + ".bin&size=50000&seconds=2")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return d.ended.size() >= ConsoleDownloads::kMostRunning; }, 15000));
    QTest::qWait(1000);
    EXPECT_EQ(d.ended.size(), ConsoleDownloads::kMostRunning);
    EXPECT_EQ(d.Files(), (QStringList{QStringLiteral("f1.bin"), QStringLiteral("f2.bin"),
                                      QStringLiteral("f3.bin")}));
}

TEST(ConsoleDownloads, AFileOfAnotherOriginNeedsAnInputOfTheOperators) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Downloads d;
    ASSERT_TRUE(d.Open(site.Url()));
    const std::string port = site.Url().substr(site.Url().rfind(':') + 1);
    const QUrl other(
        QString::fromStdString("http://localhost:" + port + "/desk/file?name=other.bin&size=1000"));
    QTest::qWait(ConsoleDownloads::kGestureMs + 200); // no input of the test's lately
    d.page->download(other);
    QTest::qWait(2000);
    EXPECT_TRUE(d.Files().isEmpty()) << d.Files().join(u' ').toStdString();
    EXPECT_TRUE(d.ended.isEmpty());

    // A key of the operator's in another window of the program asked for nothing here.
    QLineEdit elsewhere;
    elsewhere.show();
    QTest::keyClick(&elsewhere, Qt::Key_A);
    d.page->download(other);
    QTest::qWait(2000);
    EXPECT_TRUE(d.Files().isEmpty()) << "after a key in another window";

    QWidget* target = d.view.focusProxy() != nullptr ? d.view.focusProxy() : &d.view;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(790, 590));
    d.page->download(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.ended.isEmpty(); }, 10000));
    EXPECT_EQ(d.Files(), QStringList{QStringLiteral("other.bin")});
}

// A file past the cap fails and leaves nothing; the next one is not held back by it.
TEST(ConsoleDownloads, AFileOverTheCapFailsAndLeavesNothing) {
    test::DemoSite site;
    if (!site.ok())
        MISSING_PEER() << "the demo site did not start";
    Downloads d(100000);
    ASSERT_TRUE(d.Open(site.Url()));
    d.page->download(
        QUrl(QString::fromStdString(site.Url() + "/desk/file?name=big.bin&size=300000")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !d.ended.isEmpty(); }, 10000));
    EXPECT_EQ(d.ended, QStringList{QString::fromUtf8("下载失败：big.bin")});
    d.page->download(
        QUrl(QString::fromStdString(site.Url() + "/desk/file?name=fits.bin&size=90000")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return d.ended.size() == 2; }, 10000));
    EXPECT_EQ(d.ended.at(1), QString::fromUtf8("下载完成：fits.bin"));
    QTest::qWait(500);
    EXPECT_EQ(d.Files(), QStringList{QStringLiteral("fits.bin")});
}

} // namespace
} // namespace kesmora
