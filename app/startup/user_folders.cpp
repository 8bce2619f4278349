#include "app/startup/user_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace kesmora {
namespace {

const QString kProgramFolder = QStringLiteral("kesmora");

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The generic locations: the application's name is not appended, so the folder is
// kesmora's whichever executable runs.
QString ProgramFolder(QStandardPaths::StandardLocation base) {
    return QDir(QStandardPaths::writableLocation(base)).filePath(kProgramFolder);
}

} // namespace

QString ConsoleDataFolder() {
    return ProgramFolder(QStandardPaths::GenericDataLocation) + QStringLiteral("/console");
}

QString ConsoleCacheFolder() {
    return ProgramFolder(QStandardPaths::GenericCacheLocation) + QStringLiteral("/console");
}

QString ConsoleSettingsFile() {
    return ProgramFolder(QStandardPaths::GenericConfigLocation) + QStringLiteral("/console.conf");
}

QString UserRuntimeFolder() {
    // The toolkit's own fallback lies in the temporary folder under a name anyone can
    // take first, and turns into an empty path when someone has; neither will do.
    const QString given = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!given.isEmpty() && IsPrivateFolder(given))
        return given;
    const QString fallback =
        ProgramFolder(QStandardPaths::GenericCacheLocation) + QStringLiteral("/runtime");
    if (MakePrivateFolder(fallback) && IsPrivateFolder(fallback))
        return fallback;
    return QString();
}

bool IsPrivateFolder(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

QString DownloadFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        return folder;
    return QDir::home().filePath(QStringLiteral("Downloads"));
}

bool MakePrivateFolder(const QString& path) {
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
    // A folder made with wider rights (by hand, by another program) is narrowed too.
    return QFileInfo(path).isDir() && QFile::setPermissions(path, kOwnerOnly);
}

} // namespace kesmora
