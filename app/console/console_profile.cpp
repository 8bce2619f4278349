#include "app/console/console_profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kesmora {
namespace {

// The program's own name, not the executable's: test builds share the layout.
const QString kProgramFolder = QStringLiteral("kesmora");
const QString kConsoleFolder = QStringLiteral("console");
const QString kStorageName = QStringLiteral("kesmora");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QWebEngineProfile* g_profile = nullptr;

// The XDG base folder from its variable when that holds an absolute path, else the
// default below the home folder. QStandardPaths would append the application's name,
// which a test build does not share with the program.
QString XdgBase(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + fallback;
}

} // namespace

QString ConsoleProfile::DataFolder() {
    return XdgBase("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QLatin1Char('/') +
           kProgramFolder + QLatin1Char('/') + kConsoleFolder;
}

QString ConsoleProfile::CacheFolder() {
    return XdgBase("XDG_CACHE_HOME", QStringLiteral("/.cache")) + QLatin1Char('/') +
           kProgramFolder + QLatin1Char('/') + kConsoleFolder;
}

bool ConsoleProfile::MakePrivateFolder(const QString& path) {
    // The program's own folders are made one by one so each new one is closed to
    // others before anything is written into it.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        if (QFileInfo(current).isDir())
            continue;
        if (!QDir().mkdir(current) || !QFile::setPermissions(current, kOwnerOnly))
            return false;
    }
    // A folder left by an earlier version with wider rights is narrowed too.
    return QFileInfo(path).isDir() && QFile::setPermissions(path, kOwnerOnly);
}

QWebEngineProfile* ConsoleProfile::profile() {
    if (g_profile != nullptr)
        return g_profile;
    const QString data = DataFolder();
    const QString cache = CacheFolder();
    MakePrivateFolder(data);
    MakePrivateFolder(cache);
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

} // namespace kesmora
