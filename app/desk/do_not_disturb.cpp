#include "app/desk/do_not_disturb.h"

#include <QFile>
#include <QHash>
#include <QSettings>
#include <QVariant>

namespace kesmora {
namespace {

const QString kKey = QStringLiteral("console/doNotDisturb");

// A file QSettings could not parse is not written back by it: start a clean one that
// keeps what was readable.
void StartAfresh(const QString& settingsFile) {
    QHash<QString, QVariant> kept;
    {
        const QSettings broken(settingsFile, QSettings::IniFormat);
        for (const QString& key : broken.allKeys())
            kept.insert(key, broken.value(key));
    }
    QFile::remove(settingsFile);
    QSettings fresh(settingsFile, QSettings::IniFormat);
    for (auto it = kept.cbegin(); it != kept.cend(); ++it)
        fresh.setValue(it.key(), it.value());
}

} // namespace

bool StoredDoNotDisturb(const QString& settingsFile) {
    const QSettings settings(settingsFile, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        return false;
    // QVariant would read any word but "false" and "0" as true.
    return settings.value(kKey).toString() == QLatin1String("true");
}

DoNotDisturb::DoNotDisturb(const QString& settingsFile, QObject* parent)
    : QObject(parent), settingsFile_(settingsFile),
      on_(std::make_shared<bool>(StoredDoNotDisturb(settingsFile))) {}

bool DoNotDisturb::Set(bool on) {
    if (QSettings(settingsFile_, QSettings::IniFormat).status() == QSettings::FormatError)
        StartAfresh(settingsFile_);
    QSettings settings(settingsFile_, QSettings::IniFormat);
    settings.setValue(kKey, on);
    settings.sync();
    const bool changedNow = *on_ != on;
    *on_ = on;
    if (changedNow)
        emit changed(on);
    return on;
}

} // namespace kesmora
