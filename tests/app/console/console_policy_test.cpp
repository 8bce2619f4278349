// Which page may use what, and the zoom ladder: tables of the answers the console gets.
#include "app/console/console_permissions.h"
#include "app/console/console_zoom.h"

#include <gtest/gtest.h>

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
