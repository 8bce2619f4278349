// "免打扰": while on, the desk shows no notification and the console plays no sound.
// The count on the tray, its tip and the urgency hint are not its business: they keep
// following unread messages. The switch is remembered in the console's settings file.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace kesmora {

class DoNotDisturb : public QObject {
    Q_OBJECT
public:
    // Starts as `settingsFile` says; off when it says nothing readable.
    explicit DoNotDisturb(const QString& settingsFile, QObject* parent = nullptr);

    bool On() const { return *on_; }
    // The state as it stays readable for callbacks that may outlive this object (after
    // it is gone, the last state).
    std::shared_ptr<const bool> State() const { return on_; }
    // Turns it on or off and remembers that; a settings file that cannot be read is
    // written afresh with what could be read from it. Gives the state now.
    bool Set(bool on);

signals:
    void changed(bool on);

private:
    QString settingsFile_;
    std::shared_ptr<bool> on_;
};

// The stored switch of `settingsFile`: only "true" counts as on.
bool StoredDoNotDisturb(const QString& settingsFile);

} // namespace kesmora
