// One running program per user and profile. The first process holds a lock file next
// to the console's profile and listens on a local socket in the user's runtime folder;
// a later start finds the lock taken, asks the first process over the socket to bring
// its window back, and ends. Two processes never open the same profile. The socket
// answers only processes of the same user.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace kesmora {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later start keeps trying to reach the first one (which may still be
    // between taking the lock and listening) before it gives up and ends anyway.
    static constexpr int kReachMs = 5000;

    // `profileFolder`: the profile this process is about to open; the lock lies beside
    // it. `runtimeFolder`: where the socket goes (the user's runtime folder, closed to
    // others); empty when there is none, and then no socket is made or asked: a later
    // start simply waits for the lock.
    SingleInstance(const QString& profileFolder, const QString& runtimeFolder,
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the one to run: it holds the lock and listens. False
    // when another process holds the lock and was asked to show its window, or could be
    // neither reached nor outlived within kReachMs. A first process that is on its way
    // out (it stopped listening) is waited for, and this one runs in its place. A lock
    // that cannot be written at all (no rights) lets the process run, since the profile
    // could not be written either.
    bool Claim();

    // Stops answering later starts while the lock is kept: the window is gone and the
    // process is ending, so a later start waits for the lock instead of asking here.
    void StopListening();

    QString LockPath() const { return lockPath_; }
    QString SocketPath() const { return socketPath_; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void Listen();
    void OnConnection();
    bool AskFirst(int limitMs) const;

    QString lockPath_;
    QString socketPath_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// True when the process at the other end of the connected local socket `descriptor`
// runs as this process's user (by the kernel's word, not the peer's).
bool PeerIsThisUser(qintptr descriptor);

} // namespace kesmora
