/*
 * Keeps the operator's microphone and camera answers per origin and device kind, and turns them
 * into a verdict for a page's capture request. Store writes each answer into an in-memory table
 * and into the INI settings file. Stored reads the table first and falls back to the file.
 * MediaVerdictFor checks that the request comes from the service's origin, then reads the answer
 * for each kind the request needs. Key gives the table and the file the same key.
 */
#include "app/console/media_answers.h"

#include "app/console/console_permissions.h"

#include <QSettings>

namespace kesmora {
namespace {

// One key per origin and kind: "media/<origin, percent-encoded>/microphone". The
// origin is written with its port, so that a default port named or not is one origin.
QString Key(const QUrl& origin, MediaKind kind) {
    const int defaultPort = origin.scheme() == QStringLiteral("https") ? 443 : 80;
    const QString name = origin.scheme() + QStringLiteral("://") + origin.host().toLower() +
                         QLatin1Char(':') + QString::number(origin.port(defaultPort));
    // Percent-encoding turns ':' and '/' into %3A and %2F, so QSettings does not read the origin
    // as nested groups. The example above gives "media/https%3A%2F%2Fexample.com%3A443/camera".
    return QStringLiteral("media/") + QString::fromLatin1(QUrl::toPercentEncoding(name)) +
           (kind == kCamera ? QStringLiteral("/camera") : QStringLiteral("/microphone"));
}

// Sets the order in which Store and MediaVerdictFor go through the kinds: microphone first, then
// camera.
const MediaKind kKinds[] = {kMicrophone, kCamera};

} // namespace

int MediaKindsOf(QWebEnginePage::Feature feature) {
    switch (feature) {
    case QWebEnginePage::MediaAudioCapture:
        return kMicrophone;
    case QWebEnginePage::MediaVideoCapture:
        return kCamera;
    case QWebEnginePage::MediaAudioVideoCapture:
        return kMicrophone | kCamera;
    default:
        return kNoMedia;
    }
}

QString MediaKindsText(int kinds) {
    if (kinds == (kMicrophone | kCamera))
        return QString::fromUtf8("麦克风和摄像头");
    if (kinds == kMicrophone)
        return QString::fromUtf8("麦克风");
    if (kinds == kCamera)
        return QString::fromUtf8("摄像头");
    return QString();
}

MediaAnswer MediaAnswers::Stored(const QUrl& origin, MediaKind kind) const {
    const QString key = Key(origin, kind);
    // An answer from this run wins over the file, so it still holds if the file could not be
    // written.
    const auto given = given_.constFind(key);
    if (given != given_.cend())
        return *given;
    const QSettings settings(settingsFile_, QSettings::IniFormat);
    const QString word = settings.value(key).toString();
    if (word == QLatin1String("allow"))
        return MediaAnswer::Allow;
    if (word == QLatin1String("deny"))
        return MediaAnswer::Deny;
    return MediaAnswer::Ask;
}

void MediaAnswers::Store(const QUrl& origin, int kinds, MediaAnswer answer) {
    QSettings settings(settingsFile_, QSettings::IniFormat);
    for (MediaKind kind : kKinds) {
        if ((kinds & kind) == 0)
            continue;
        given_.insert(Key(origin, kind), answer);
        // Ask also goes into the in-memory table, so a forgotten kind reads as Ask for the rest of
        // the run, even if removing it from the file fails.
        if (answer == MediaAnswer::Ask)
            settings.remove(Key(origin, kind));
        else
            settings.setValue(Key(origin, kind), answer == MediaAnswer::Allow
                                                     ? QStringLiteral("allow")
                                                     : QStringLiteral("deny"));
    }
    // The result of the sync is not checked; the in-memory copy already holds the answer.
    settings.sync();
}

MediaVerdict MediaVerdictFor(const QUrl& origin, QWebEnginePage::Feature feature,
                             const QUrl& service, const MediaAnswers& answers) {
    const int kinds = MediaKindsOf(feature);
    // An empty verdict means Deny with nothing to ask.
    if (kinds == kNoMedia || !SameOrigin(origin, service))
        return {};
    MediaVerdict verdict{MediaAnswer::Allow, kNoMedia};
    for (MediaKind kind : kKinds) {
        if ((kinds & kind) == 0)
            continue;
        const MediaAnswer stored = answers.Stored(origin, kind);
        // One denied kind refuses the whole request. For example, audio and video with the
        // microphone denied gives {Deny, kNoMedia}, whatever the camera's answer.
        if (stored == MediaAnswer::Deny)
            return {};
        if (stored == MediaAnswer::Ask)
            verdict = {MediaAnswer::Ask, verdict.ask | kind};
    }
    return verdict;
}

} // namespace kesmora
