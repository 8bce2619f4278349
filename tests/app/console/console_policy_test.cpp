// Which page may use what (the microphone and the camera as the operator answered), and
// the zoom ladder: tables of the answers the console gets.
#include "app/console/console_permissions.h"
#include "app/console/console_zoom.h"
#include "app/console/media_answers.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

namespace kesmora {
namespace {

using Page = QWebEnginePage;

struct PermissionCase {
    const char* name;
    const char* origin;
    Page::Feature feature;
    Page::PermissionPolicy expected;
};

TEST(PermissionForTest, OnlyTheServiceNotifies) {
    const QUrl service(QStringLiteral("https://service.example"));
    const auto granted = Page::PermissionGrantedByUser;
    const auto denied = Page::PermissionDeniedByUser;
    const PermissionCase cases[] = {
        {"service notifications", "https://service.example", Page::Notifications, granted},
        {"explicit default port", "https://service.example:443", Page::Notifications, granted},
        {"origin with a trailing slash", "https://service.example/", Page::Notifications, granted},
        {"other host", "https://evil.example", Page::Notifications, denied},
        {"sub-domain", "https://a.service.example", Page::Notifications, denied},
        {"plain http of the same host", "http://service.example", Page::Notifications, denied},
        {"other port", "https://service.example:8443", Page::Notifications, denied},
        {"empty origin", "", Page::Notifications, denied},
        {"service microphone", "https://service.example", Page::MediaAudioCapture, denied},
        {"service camera", "https://service.example", Page::MediaVideoCapture, denied},
        {"service both", "https://service.example", Page::MediaAudioVideoCapture, denied},
        {"service location", "https://service.example", Page::Geolocation, denied},
        {"service screen", "https://service.example", Page::DesktopVideoCapture, denied},
        {"service screen and sound", "https://service.example", Page::DesktopAudioVideoCapture,
         denied},
        {"service mouse lock", "https://service.example", Page::MouseLock, denied},
    };
    for (const PermissionCase& c : cases)
        EXPECT_EQ(PermissionFor(QUrl(QString::fromLatin1(c.origin)), c.feature, service),
                  c.expected)
            << c.name;
}

struct VerdictCase {
    const char* name;
    const char* origin;
    Page::Feature feature;
    MediaAnswer microphone; // what the operator answered for the service before
    MediaAnswer camera;
    MediaAnswer expected;
    int ask;
};

TEST(MediaVerdictForTest, OnlyTheServiceIsAskedAndItsAnswersHold) {
    const QUrl service(QStringLiteral("https://service.example"));
    const auto ask = MediaAnswer::Ask;
    const auto allow = MediaAnswer::Allow;
    const auto deny = MediaAnswer::Deny;
    const int both = kMicrophone | kCamera;
    const VerdictCase cases[] = {
        {"microphone, not answered", "https://service.example", Page::MediaAudioCapture, ask, ask,
         ask, kMicrophone},
        {"camera, not answered", "https://service.example", Page::MediaVideoCapture, ask, ask, ask,
         kCamera},
        {"both, not answered", "https://service.example", Page::MediaAudioVideoCapture, ask, ask,
         ask, both},
        {"microphone allowed", "https://service.example", Page::MediaAudioCapture, allow, ask,
         allow, 0},
        {"microphone allowed, default port named", "https://service.example:443",
         Page::MediaAudioCapture, allow, ask, allow, 0},
        {"microphone refused", "https://service.example", Page::MediaAudioCapture, deny, allow,
         deny, 0},
        {"both, camera still to ask", "https://service.example", Page::MediaAudioVideoCapture,
         allow, ask, ask, kCamera},
        {"both, camera refused", "https://service.example", Page::MediaAudioVideoCapture, ask, deny,
         deny, 0},
        {"both allowed", "https://service.example", Page::MediaAudioVideoCapture, allow, allow,
         allow, 0},
        {"other host", "https://evil.example", Page::MediaAudioCapture, allow, allow, deny, 0},
        {"sub-domain", "https://a.service.example", Page::MediaAudioCapture, allow, allow, deny, 0},
        {"plain http", "http://service.example", Page::MediaAudioCapture, allow, allow, deny, 0},
        {"other port", "https://service.example:8443", Page::MediaAudioCapture, allow, allow, deny,
         0},
        {"screen", "https://service.example", Page::DesktopVideoCapture, allow, allow, deny, 0},
        {"screen and sound", "https://service.example", Page::DesktopAudioVideoCapture, allow,
         allow, deny, 0},
        {"location", "https://service.example", Page::Geolocation, allow, allow, deny, 0},
    };
    for (const VerdictCase& c : cases) {
        const QTemporaryDir dir;
        MediaAnswers answers(dir.filePath(QStringLiteral("console.conf")));
        const QUrl origin(QString::fromLatin1(c.origin));
        answers.Store(service, kMicrophone, c.microphone);
        answers.Store(service, kCamera, c.camera);
        // An answer stored for another origin (a file edited by hand) gives it nothing.
        if (!SameOrigin(origin, service))
            answers.Store(origin, both, allow);
        const MediaVerdict verdict = MediaVerdictFor(origin, c.feature, service, answers);
        EXPECT_EQ(verdict.answer, c.expected) << c.name;
        EXPECT_EQ(verdict.ask, c.ask) << c.name;
    }
}

struct ZoomCase {
    const char* name;
    double current;
    int direction;
    double expected;
};

TEST(NextZoomTest, Ladder) {
    const ZoomCase cases[] = {
        {"in from 100%", 1.0, 1, 1.1},          {"out from 100%", 1.0, -1, 0.9},
        {"in from 110%", 1.1, 1, 1.25},         {"top stays", 5.0, 1, 5.0},
        {"bottom stays", 0.25, -1, 0.25},       {"between steps, in", 1.05, 1, 1.1},
        {"between steps, out", 1.05, -1, 1.0},  {"rounding noise", 1.0999999, 1, 1.25},
        {"below the ladder, in", 0.1, 1, 0.25}, {"above the ladder, out", 9.0, -1, 5.0},
    };
    for (const ZoomCase& c : cases)
        EXPECT_DOUBLE_EQ(NextZoom(c.current, c.direction), c.expected) << c.name;
}

} // namespace
} // namespace kesmora
