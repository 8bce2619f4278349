#include "app/startup/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kesmora {

QStringList InstallTranslators(const QLocale& locale) {
    QStringList installed;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt" gathers Qt's own modules (base, declarative ...); the web engine's texts
    // come in a catalogue of their own.
    for (const QString& catalogue : {QStringLiteral("qt"), QStringLiteral("qtwebengine")}) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, catalogue, QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator)) {
            installed << catalogue;
            continue;
        }
        delete translator;
    }
    return installed;
}

} // namespace kesmora
