// The microphone and the camera on the real engine (offscreen) with its fake capture
// devices, the console's own answers in place of the engine's prompt: who is asked,
// who gets a track, what is remembered across a restart, and what the operator sees
// while the microphone is open.
#include "app/console/capture_indicator.h"
#include "app/console/console_media.h"
#include "app/console/console_permissions.h"
#include "tests/app/test_application.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <string>

namespace kesmora {
namespace {

// The engine's stand-in microphone and camera, for this program only. Its fake prompt
// (--use-fake-ui-for-media-stream) is left out on purpose: with it the engine grants
// every origin by itself and the console is never asked.
[[maybe_unused]] ::testing::Environment* const kApplication = test::AddTestApplication(
    "console_media_test", [] { QApplication::setQuitOnLastWindowClosed(false); },
    [] {
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    });

// A site that answers every address with an empty page (http on 127.0.0.1 is a secure
// context to the engine, so getUserMedia is there).
struct Site {
    Site() {
        server.SetHandler([](const test::RecordedRequest&) {
            return test::Reply::Ok("<!doctype html><title>voice</title><p>voice</p>",
                                   {"Content-Type: text/html"});
        });
    }
    QUrl Url() const { return QUrl(QString::fromStdString(server.Url("/console"))); }
    test::LoopbackServer server;
};

QString Eval(QWebEnginePage* page, const QString& script) {
    QString value;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& result) {
        value = result.toString();
        done = true;
    });
    // A page that never answers gives an empty text, which no check accepts.
    if (!QTest::qWaitFor([&] { return done; }, 5000))
        return QString();
    return value;
}

QMessageBox* OpenQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(ConsoleMedia::kQuestionName) &&
            widget->isVisible())
            return qobject_cast<QMessageBox*>(widget);
    return nullptr;
}

void Press(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

// A console page in a view, as one start of the program has it: the answers of
// `settingsFile` for the site `service`.
struct Console {
    Console(const QString& settingsFile, const QUrl& service, const QUrl& start)
        : media(settingsFile, service, nullptr) {
        view.resize(640, 480);
        view.show();
        InstallPermissionPolicy(view.page(), service);
        view.load(start);
        loaded = QTest::qWaitFor(
            [&] { return Eval(view.page(), QStringLiteral("document.title")) == u"voice"; }, 20000);
    }
    // Asks for devices by `call` (a promise of a stream); the answer as "tracks:N" or
    // "refused:<error>", or "waiting" when none came. With `press`, the question that
    // must come is answered with that button.
    QString Capture(const char* call, const char* press) {
        Eval(view.page(),
             QStringLiteral("window.result = 'waiting';"
                            "(%1).then("
                            "  s => { window.stream = s;"
                            "         window.result = 'tracks:' + s.getTracks().length; },"
                            "  e => { window.result = 'refused:' + e.name; }); 1")
                 .arg(QString::fromLatin1(call)));
        if (press != nullptr) {
            if (!QTest::qWaitFor([] { return OpenQuestion() != nullptr; }, 10000))
                return QStringLiteral("no question");
            question = OpenQuestion()->text();
            // Nothing else waits for it: the window, its tiles and the tray go on.
            modal = QApplication::activeModalWidget() != nullptr;
            Press(OpenQuestion(), QString::fromUtf8(press));
        }
        QString result;
        const auto settled = [&] {
            result = Eval(view.page(), QStringLiteral("window.result"));
            return result != u"waiting";
        };
        return QTest::qWaitFor(settled, 10000) ? result : QStringLiteral("waiting");
    }
    ConsoleMedia media;
    QWebEngineView view;
    bool loaded = false;
    QString question;
    bool modal = false;
};

const char kAudio[] = "navigator.mediaDevices.getUserMedia({audio: true})";
const char kBoth[] = "navigator.mediaDevices.getUserMedia({audio: true, video: true})";
// The old call that some softphones still make.
const char kOldAudio[] =
    "new Promise((ok, no) => navigator.webkitGetUserMedia({audio: true}, ok, no))";

struct VoiceCase {
    const char* name;
    const char* settings; // the machine's settings file: one per operator
    bool otherOrigin;
    const char* call;
    const char* press;    // the question's button; null: no question may come
    const char* question; // the devices it must name
    const char* expected;
};

TEST(ConsoleMedia, TheServiceGetsTheDevicesTheOperatorAllowsAndNobodyElseIsAsked) {
    test::TempDir dir;
    Site service;
    Site other;
    const char* refused = "refused:NotAllowedError";
    const VoiceCase cases[] = {
        {"service, refused", "a.conf", false, kAudio, "拒绝", "麦克风", refused},
        {"service, allowed", "b.conf", false, kAudio, "允许", "麦克风", "tracks:1"},
        {"after a restart, allowed before", "b.conf", false, kAudio, nullptr, "", "tracks:1"},
        {"after a restart, refused before", "a.conf", false, kAudio, nullptr, "", refused},
        {"camera too: asked only about the camera", "b.conf", false, kBoth, "允许", "摄像头",
         "tracks:2"},
        {"both after a restart", "b.conf", false, kBoth, nullptr, "", "tracks:2"},
        {"both, nothing answered", "c.conf", false, kBoth, "允许", "麦克风和摄像头", "tracks:2"},
        {"both, microphone refused before", "a.conf", false, kBoth, nullptr, "", refused},
        {"other origin, service allowed", "b.conf", true, kBoth, nullptr, "", refused},
        {"other origin, nothing answered", "d.conf", true, kAudio, nullptr, "", refused},
    };
    const QString origin = service.Url().adjusted(QUrl::RemovePath).toString();
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl start = c.otherOrigin ? other.Url() : service.Url();
        Console console(QString::fromStdString(dir.File(c.settings)), service.Url(), start);
        ASSERT_TRUE(console.loaded);
        EXPECT_EQ(console.Capture(c.call, c.press).toStdString(), c.expected);
        EXPECT_EQ(OpenQuestion(), nullptr) << "a question left open";
        if (c.press == nullptr)
            continue;
        EXPECT_TRUE(console.question.startsWith(origin + u' ')) << console.question.toStdString();
        EXPECT_TRUE(console.question.endsWith(QString::fromUtf8(c.question) + u'。'))
            << console.question.toStdString();
        EXPECT_FALSE(console.modal) << "the question holds the window";
    }
}

struct EndCase {
    const char* name;
    const char* call;
    std::function<void(Console&, const QUrl& elsewhere)> end;
};

void RunInPage(Console& console, const char* script) {
    Eval(console.view.page(), QString::fromLatin1(script));
}

TEST(CaptureIndicator, ShowsBesideTheMenusWhileThePageHoldsTheMicrophone) {
    test::TempDir dir;
    Site service;
    Site other;
    const QString settings = QString::fromStdString(dir.File("console.conf"));
    MediaAnswers(settings).Store(service.Url(), kMicrophone, MediaAnswer::Allow);
    const auto stop = [](Console& console, const QUrl&) {
        RunInPage(console, "window.stream.getTracks().forEach(t => t.stop()); 1");
    };
    const EndCase cases[] = {
        {"tracks stopped", kAudio, stop},
        {"old call, tracks stopped", kOldAudio, stop},
        {"page reloaded", kAudio, [](Console& console, const QUrl&) { console.view.reload(); }},
        {"page left for another site", kAudio,
         [](Console& console, const QUrl& elsewhere) { console.view.load(elsewhere); }},
        // Last: the microphone stays refused from here on.
        {"taken back in the tray", kAudio,
         [](Console& console, const QUrl&) { console.media.SetAllowed(kMicrophone, false); }},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        Console console(settings, service.Url(), service.Url());
        ASSERT_TRUE(console.loaded);
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("title"));
        window.menuBar()->addMenu(QStringLiteral("menu"));
        auto* indicator = new CaptureIndicator(console.media.capture(), window.menuBar());
        window.show();
        EXPECT_FALSE(indicator->isVisible()) << "shown before anything was open";

        ASSERT_EQ(console.Capture(c.call, nullptr).toStdString(), "tracks:1");
        ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible(); }, 5000));
        // Still there after the page has been asked a few times.
        QTest::qWait(3 * MediaCapture::kPollMs);
        EXPECT_TRUE(indicator->isVisible());
        EXPECT_EQ(console.media.capture()->Kinds(), kMicrophone);
        EXPECT_EQ(indicator->text(), QString::fromUtf8("● 麦克风已打开"));
        EXPECT_EQ(window.menuBar()->cornerWidget(Qt::TopRightCorner), indicator);
        EXPECT_TRUE(window.menuBar()->rect().contains(indicator->geometry()))
            << "indicator outside the menu bar";
        EXPECT_GT(indicator->width(), 0);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("title"));

        c.end(console, other.Url());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !indicator->isVisible(); }, 10000))
            << "still shown after the capture ended";
        EXPECT_EQ(console.media.capture()->Kinds(), 0);
    }
}

} // namespace
} // namespace kesmora
