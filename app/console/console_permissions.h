// What the console may use: notifications from the service's own origin without asking;
// the microphone and the camera for that origin as the operator answers (ConsoleMedia).
// Everything else a page asks for is refused, without a prompt.
#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace kesmora {

// Scheme, host and port of both, the default port filled in.
bool SameOrigin(const QUrl& a, const QUrl& b);

// The answer to `origin` asking for `feature` without the operator: granted only for
// notifications from the origin of `serviceHost`; camera, microphone, screen capture,
// location, mouse lock and notifications from any other origin are denied.
QWebEnginePage::PermissionPolicy PermissionFor(const QUrl& origin, QWebEnginePage::Feature feature,
                                               const QUrl& serviceHost);

// Answers every permission request of `page` by PermissionFor, except the service's
// requests for the microphone and the camera, which go to ConsoleMedia::Current() when
// there is one; grants the service's notifications before the page asks; puts in the
// script that tells what the page captures (MediaCapture); and sets the page so that
// the service's sounds play without a click and pages cannot read the clipboard.
void InstallPermissionPolicy(QWebEnginePage* page, const QUrl& serviceHost);

// The service's address as built in (ServiceHost), for the rules above.
QUrl ServiceOrigin();

// What every console page gets (run on each as it is made): InstallPermissionPolicy
// with ServiceOrigin().
void ConfigureConsolePage(QWebEnginePage* page);

} // namespace kesmora
