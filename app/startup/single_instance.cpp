/*
 * Decides which process runs for a profile: Claim takes a lock file beside the profile. The winner
 * listens on a per-profile local socket, and a loser sends it one "show" line and ends. Both sides
 * derive the socket path from a hash of the cleaned profile path. Connections from other users are
 * cut off, and a matching request raises activationRequested.
 */
#include "app/startup/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <sys/socket.h>
#include <unistd.h>

namespace kesmora {
namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr int kRequestBytesMax = 64;
constexpr int kConnectStepMs = 100;

// One socket per profile, so test runs with their own profiles do not meet.
QString SocketName(const QString& profileFolder) {
    // cleanPath makes "/p/x/" and "/p/x" the same name; the first 8 bytes of the SHA-1, as 16 hex
    // digits, keep the name short.
    const QByteArray digest =
        QCryptographicHash::hash(QDir::cleanPath(profileFolder).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("kesmora-") + QString::fromLatin1(digest.toHex().left(16)) +
           QStringLiteral(".socket");
}

} // namespace

SingleInstance::SingleInstance(const QString& profileFolder, const QString& runtimeFolder,
                               QObject* parent)
    : QObject(parent), lockPath_(QDir::cleanPath(profileFolder) + QStringLiteral(".lock")),
      socketPath_(runtimeFolder.isEmpty()
                      ? QString()
                      : QDir(runtimeFolder).filePath(SocketName(profileFolder))) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr)
        server_->close();
}

bool SingleInstance::Claim() {
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Held for the whole run: only a dead holder makes the lock free, never its age.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(kReachMs);
    for (;;) {
        if (lock_->tryLock(0)) {
            Listen();
            return true;
        }
        // Any other failure (the lock file cannot be made) returns without Listen, so this process
        // answers no later start.
        if (lock_->error() != QLockFile::LockFailedError)
            return true;
        // A holder that stopped listening cannot be reached, so the loop keeps retrying the lock
        // until that holder exits or the deadline passes. If connects are refused at once, that is
        // about 50 sleeps of 100 ms.
        if (AskFirst(kConnectStepMs))
            return false;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kConnectStepMs);
    }
}

void SingleInstance::StopListening() {
    if (server_ != nullptr)
        server_->close();
}

void SingleInstance::Listen() {
    // A bare name would put the socket in the temporary folder, where others may enter.
    if (socketPath_.isEmpty())
        return;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a process that died is ours to replace: we hold the lock.
    QLocalServer::removeServer(socketPath_);
    server_->listen(socketPath_);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::OnConnection);
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
        if (!PeerIsThisUser(client->socketDescriptor())) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        // Called at once as well as on readyRead, since the request may already be buffered when
        // the connection is taken.
        const auto read = [this, client] {
            if (client->bytesAvailable() > kRequestBytesMax) {
                client->abort();
                return;
            }
            if (!client->canReadLine())
                return;
            // Any line other than exactly "show\n" is ignored, yet it still ends the connection.
            if (client->readLine(kRequestBytesMax) == kShowRequest)
                emit activationRequested();
            client->disconnectFromServer();
        };
        connect(client, &QLocalSocket::readyRead, this, read);
        read();
    }
}

bool SingleInstance::AskFirst(int limitMs) const {
    if (socketPath_.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(limitMs))
        return false;
    socket.write(kShowRequest);
    // The write gets ten times the connect limit: 100 ms to connect, then 1000 ms to send. Success
    // means the request was sent, not that it was acted on.
    const bool sent = socket.waitForBytesWritten(limitMs * 10);
    socket.disconnectFromServer();
    return sent;
}

bool PeerIsThisUser(qintptr descriptor) {
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return size == sizeof(peer) && peer.uid == ::geteuid();
}

} // namespace kesmora
