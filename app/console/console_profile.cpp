#include "app/console/console_profile.h"

#include "app/console/console_proxy.h"
#include "app/startup/user_folders.h"

#include <QCoreApplication>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kesmora {
namespace {

const QString kStorageName = QStringLiteral("kesmora");

QWebEngineProfile* g_profile = nullptr;

} // namespace

QWebEngineProfile* ConsoleProfile::profile() {
    if (g_profile != nullptr)
        return g_profile;
    const QString data = ConsoleDataFolder();
    const QString cache = ConsoleCacheFolder();
    MakePrivateFolder(data);
    MakePrivateFolder(cache);
    UseSessionProxies();
    g_profile = new QWebEngineProfile(kStorageName, QCoreApplication::instance());
    g_profile->setPersistentStoragePath(data);
    g_profile->setCachePath(cache);
    g_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    g_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // The engine hands a scheme it does not know to the desktop after a click; the
    // console never does (ConsolePage refuses such navigations as well).
    g_profile->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    QObject::connect(g_profile, &QObject::destroyed, [] { g_profile = nullptr; });
    return g_profile;
}

void ConsoleProfile::Release() {
    delete g_profile; // its destroyed signal clears g_profile
}

} // namespace kesmora
