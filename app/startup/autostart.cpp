/*
 * Keeps the session-start state as one file. AutostartFile places it in the autostart subfolder of
 * the generic config folder, and AutostartEntry gives its fixed text. StartsWithSession reads the
 * file back through EntryEnabled, and SetStartWithSession writes or deletes it. No other state is
 * kept, so a read after a write reports what the disk holds.
 */
#include "app/startup/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kesmora {

QString AutostartFile() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/org.kesmora.Kesmora.desktop"));
}

QByteArray AutostartEntry() {
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Version=1.4\n"
                             "Name=Kesmora\n"
                             "Name[zh_CN]=Kesmora 客服工作台\n"
                             "Comment=Desktop shell for the web customer-service console\n"
                             "Exec=kesmora\n"
                             "Icon=org.kesmora.Kesmora\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

// Reads line by line, tracking whether the last group header was [Desktop Entry]; lines before any
// header, or without '=', are skipped. Example: "[Other]\nHidden=true" stays enabled, while
// "[Desktop Entry]\nHidden = true" is disabled. Values are compared exactly, so "Hidden=True" does
// not disable.
bool EntryEnabled(const QByteArray& entry) {
    bool inEntryGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntryGroup || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    // No disabling key was met, and that includes empty text: enabled.
    return true;
}

bool StartsWithSession() {
    // An entry is a few hundred bytes; a larger file is read no further.
    constexpr qint64 kMostRead = 64 * 1024;
    QFile file(AutostartFile());
    // A missing path, a folder at that path or an unreadable file all read as off.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return EntryEnabled(file.read(kMostRead));
}

namespace {

bool WriteEntry(const QString& path, QString* why) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *why = QString::fromUtf8("无法创建文件夹 %1").arg(folder);
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves the earlier file untouched.
    QSaveFile file(path);
    const QByteArray entry = AutostartEntry();
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit()) {
        *why = QString::fromUtf8("无法写入 %1（%2）").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool SetStartWithSession(bool on, QString* why) {
    const QString path = AutostartFile();
    if (on)
        return WriteEntry(path, why);
    QFile file(path);
    // A file that is already absent counts as switched off.
    if (!file.exists() || file.remove())
        return true;
    *why = QString::fromUtf8("无法删除 %1（%2）").arg(path, file.errorString());
    return false;
}

} // namespace kesmora
