// The operator's answers about the service using the microphone and the camera: what a
// page's request for them gets, and how the answers are kept in the console's settings
// file, per origin and device kind, across restarts.
#pragma once

#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

namespace kesmora {

// Device kinds as flags: a request may ask for both at once.
enum MediaKind : int { kNoMedia = 0, kMicrophone = 1, kCamera = 2 };

// The kinds a feature captures; kNoMedia for everything else, screen capture included
// (it is never offered).
int MediaKindsOf(QWebEnginePage::Feature feature);

// "麦克风", "摄像头" or "麦克风和摄像头"; empty for none.
QString MediaKindsText(int kinds);

enum class MediaAnswer { Ask, Allow, Deny };

// Remembered answers, kept in `settingsFile` (INI) and, for this run, in memory too: an
// answer holds until the program ends even when the file cannot be written.
class MediaAnswers {
public:
    explicit MediaAnswers(const QString& settingsFile) : settingsFile_(settingsFile) {}

    // Ask for a kind nobody answered, or whose stored word is neither allow nor deny.
    MediaAnswer Stored(const QUrl& origin, MediaKind kind) const;
    // Remembers `answer` for each kind of `kinds`; Ask forgets it.
    void Store(const QUrl& origin, int kinds, MediaAnswer answer);

private:
    QString settingsFile_;
    QHash<QString, MediaAnswer> given_;
};

// What a request of `origin` for `feature` gets: granted, refused, or the kinds to ask
// the operator about first. Only the origin of `service` (scheme, host, port) is ever
// granted or asked about, and only for the microphone and the camera; a request for
// both needs both, and one refused kind refuses it without a question.
struct MediaVerdict {
    MediaAnswer answer = MediaAnswer::Deny; // Ask: ask about `ask`
    int ask = kNoMedia;
};
MediaVerdict MediaVerdictFor(const QUrl& origin, QWebEnginePage::Feature feature,
                             const QUrl& service, const MediaAnswers& answers);

} // namespace kesmora
