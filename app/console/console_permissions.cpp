/*
 * Decides how console pages answer permission requests. InstallPermissionPolicy adjusts the page's
 * settings, grants the service origin's notifications in advance and handles each
 * featurePermissionRequested. Microphone and camera requests from the service origin go to the
 * current ConsoleMedia; every other request is answered by PermissionFor. SameOrigin is the origin
 * test both paths share.
 */
#include "app/console/console_permissions.h"

#include "app/console/console_media.h"
#include "app/console/media_capture.h"
#include "app/core/build_config.h"
#include "platform/automation/qstring_convert.h"

#include <QWebEngineSettings>

namespace kesmora {

bool SameOrigin(const QUrl& a, const QUrl& b) {
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const int defaultPort = a.scheme() == QStringLiteral("https") ? 443 : 80;
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort) == b.port(defaultPort);
}

QWebEnginePage::PermissionPolicy PermissionFor(const QUrl& origin, QWebEnginePage::Feature feature,
                                               const QUrl& serviceHost) {
    if (feature == QWebEnginePage::Notifications && SameOrigin(origin, serviceHost))
        return QWebEnginePage::PermissionGrantedByUser;
    return QWebEnginePage::PermissionDeniedByUser;
}

void InstallPermissionPolicy(QWebEnginePage* page, const QUrl& serviceHost) {
    QWebEngineSettings* settings = page->settings();
    // The console's chimes: its pages are the service's own (navigation stays there).
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    // The grant is made for the address stripped of path and query, matching the origin form the
    // engine asks with.
    page->setFeaturePermission(serviceHost.adjusted(QUrl::RemovePath | QUrl::RemoveQuery),
                               QWebEnginePage::Notifications,
                               QWebEnginePage::PermissionGrantedByUser);
    MediaCapture::Prepare(page);
    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page, serviceHost](const QUrl& origin, QWebEnginePage::Feature feature) {
                         // With no ConsoleMedia instance, media requests fall through to
                         // PermissionFor and are denied.
                         ConsoleMedia* media = ConsoleMedia::Current();
                         if (media != nullptr && MediaKindsOf(feature) != kNoMedia &&
                             SameOrigin(origin, serviceHost)) {
                             media->Request(page, origin, feature);
                             return;
                         }
                         page->setFeaturePermission(origin, feature,
                                                    PermissionFor(origin, feature, serviceHost));
                     });
}

QUrl ServiceOrigin() {
    return QUrl(ToQString(GetBuildConfig().serviceHost));
}

void ConfigureConsolePage(QWebEnginePage* page) {
    InstallPermissionPolicy(page, ServiceOrigin());
}

} // namespace kesmora
