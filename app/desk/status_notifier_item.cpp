/*
 * Puts the program's tray item on the session bus as a StatusNotifierItem and tracks whether a
 * tray host is there. StatusNotifierWatch, one per application, follows the watcher service's
 * owner and its host signals, and asks the watcher's IsStatusNotifierHostRegistered property
 * without blocking. It reports changes through hostPresenceChanged and a new watcher through
 * watcherArrived. Each StatusNotifierItem takes a bus name of its own, exports a
 * StatusNotifierObject at a fixed path and asks the watcher to register it, again whenever a
 * watcher arrives. SetLook hands the icon, tip and attention to the object, which emits the
 * signals that make the tray read again.
 */
#include "app/desk/status_notifier_item.h"

#include "app/core/tray_code.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QList>
#include <QtEndian>

namespace kesmora {

// One image of an icon: width, height and ARGB32 pixels in network byte order.
struct SniImage {
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniImages = QList<SniImage>;

// The tip: an icon name, its images, a title and a longer text.
struct SniToolTip {
    QString iconName;
    SniImages images;
    QString title;
    QString text;
};

// Marshalled as a D-Bus structure (iiay); the reader below must take the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& out, const SniImage& image) {
    out.beginStructure();
    out << image.width << image.height << image.pixels;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniImage& image) {
    in.beginStructure();
    in >> image.width >> image.height >> image.pixels;
    in.endStructure();
    return in;
}

// Marshalled as (sa(iiay)ss): the images nest as an array of the structure above.
QDBusArgument& operator<<(QDBusArgument& out, const SniToolTip& tip) {
    out.beginStructure();
    out << tip.iconName << tip.images << tip.title << tip.text;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SniToolTip& tip) {
    in.beginStructure();
    in >> tip.iconName >> tip.images >> tip.title >> tip.text;
    in.endStructure();
    return in;
}

} // namespace kesmora

Q_DECLARE_METATYPE(kesmora::SniImage)
Q_DECLARE_METATYPE(kesmora::SniImages)
Q_DECLARE_METATYPE(kesmora::SniToolTip)

namespace kesmora {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
// A watcher slower than this is taken as absent (the answer is not waited for).
constexpr int kCallTimeoutMs = 1000;
// Trays draw 16 to 24 pixels; larger ones for high-density screens and tips.
constexpr int kSizes[] = {22, 32, 64, 128};

// Renders the icon at each size in kSizes and packs every image as ARGB32 words in big-endian
// order. The pixmap that comes back is scaled to fit size x size with its proportions kept, so a
// 64x32 picture at 22 becomes 22x11. A size that gives a null image is skipped, so the list can be
// empty.
SniImages ToImages(const QIcon& icon) {
    SniImages images;
    for (const int size : kSizes) {
        QImage image = icon.pixmap(size, size).toImage();
        if (image.isNull())
            continue;
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
        SniImage out{image.width(), image.height(), QByteArray()};
        out.pixels.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
        // Rows are read one by one through constScanLine and written back to back, so the output
        // holds exactly width x height words.
        auto* to = reinterpret_cast<quint32*>(out.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* from = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *to++ = qToBigEndian(from[x]);
        }
        images << out;
    }
    return images;
}

} // namespace

// The object the tray reads: the item's properties, the calls a tray makes and the
// signals that tell it to read again.
class StatusNotifierObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ Empty)
    Q_PROPERTY(kesmora::SniImages IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(kesmora::SniImages OverlayIconPixmap READ NoImages)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(kesmora::SniImages AttentionIconPixmap READ IconPixmap)
    Q_PROPERTY(QString AttentionMovieName READ Empty)
    Q_PROPERTY(kesmora::SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)
public:
    using QObject::QObject;

    QString Category() const { return QStringLiteral("Communications"); }
    QString Id() const { return QStringLiteral("kesmora"); }
    QString Title() const { return QStringLiteral("Kesmora"); }
    QString Status() const {
        return attention_ ? QStringLiteral("NeedsAttention") : QStringLiteral("Active");
    }
    int WindowId() const { return 0; }
    QString Empty() const { return QString(); }
    SniImages IconPixmap() const { return images_; }
    SniImages NoImages() const { return {}; }
    SniToolTip ToolTip() const { return SniToolTip{QString(), {}, tip_, QString()}; }
    // No menu of its own: the tray asks with ContextMenu and the program shows it.
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }

    // Converts the icon only when its cache key changes or no images exist yet, because ToImages
    // renders four sizes. Each kind of change emits only its own signal. The attention icon reads
    // the same images, so both icon signals go out together.
    void SetLook(const QIcon& icon, const QString& tip, bool attention) {
        if (icon.cacheKey() != iconKey_ || images_.isEmpty()) {
            iconKey_ = icon.cacheKey();
            images_ = ToImages(icon);
            emit NewIcon();
            emit NewAttentionIcon();
        }
        if (tip != tip_) {
            tip_ = tip;
            emit NewToolTip();
        }
        if (attention != attention_) {
            attention_ = attention;
            emit NewStatus(Status());
        }
    }

public slots:
    // A left click and a context-menu request become TrayCode values on the program-only signal;
    // the secondary click and scrolling are accepted and ignored.
    void Activate(int, int) { emit activated(static_cast<int>(TrayCode::LeftClick)); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) { emit activated(static_cast<int>(TrayCode::RightClick)); }
    void Scroll(int, const QString&) {}

signals:
    Q_SCRIPTABLE void NewTitle();
    Q_SCRIPTABLE void NewIcon();
    Q_SCRIPTABLE void NewAttentionIcon();
    Q_SCRIPTABLE void NewOverlayIcon();
    Q_SCRIPTABLE void NewToolTip();
    Q_SCRIPTABLE void NewStatus(const QString& status);
    // For the program only: not scriptable, so never on the bus.
    void activated(int code);

private:
    SniImages images_;
    qint64 iconKey_ = 0;
    QString tip_;
    bool attention_ = false;
};

// Created on first use with the application as its parent. When the application deletes it, the
// destroyed connection clears the pointer, so a later call builds a new one.
StatusNotifierWatch& StatusNotifierWatch::Instance() {
    // Owned by the application, so that it goes before the bus connection does.
    static StatusNotifierWatch* watch = nullptr;
    if (watch == nullptr) {
        watch = new StatusNotifierWatch;
        QObject::connect(watch, &QObject::destroyed, [] { watch = nullptr; });
    }
    return *watch;
}

StatusNotifierWatch::StatusNotifierWatch() : QObject(QCoreApplication::instance()) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus no watch is set up and no question is asked, so hostPresenceChanged is
    // never emitted.
    if (!bus.isConnected())
        return;
    auto* names =
        new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) { OnOwner(newOwner); });
    // Any sender: naming the watcher's service would make the toolkit look up its owner
    // and wait for the answer.
    for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        bus.connect(QString(), kWatcherPath, kWatcher, QString::fromLatin1(signal), this,
                    SLOT(Ask()));
    // Asked at once, since a host may have registered before any of these signals could arrive.
    Ask();
}

void StatusNotifierWatch::OnOwner(const QString& newOwner) {
    // An empty new owner means the watcher has left the bus, and with it any host it knew of.
    if (newOwner.isEmpty()) {
        Set(false);
        return;
    }
    emit watcherArrived();
    Ask();
}

void StatusNotifierWatch::Ask() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A failed or timed-out answer, or one that is not valid, counts as no host. The pending
    // watcher deletes itself once the answer is handled.
    auto* pending = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(get, kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                Set(reply.isValid() && reply.value().variant().toBool());
                call->deleteLater();
            });
}

void StatusNotifierWatch::Set(bool present) {
    // Only a real change is emitted, so repeated answers from Ask do not reach listeners.
    if (present == hostPresent_)
        return;
    hostPresent_ = present;
    emit hostPresenceChanged(present);
}

bool StatusNotifierItem::HostPresent() {
    return StatusNotifierWatch::Instance().HostPresent();
}

StatusNotifierItem::StatusNotifierItem(QObject* parent)
    : QObject(parent), object_(new StatusNotifierObject(this)) {
    // The serial keeps each item's bus name apart within the process: the second item in process
    // 1234 is org.kde.StatusNotifierItem-1234-2.
    static int serial = 0;
    // The custom types are registered with D-Bus before the object is exported, because its
    // properties are read through that marshalling.
    qDBusRegisterMetaType<SniImage>();
    qDBusRegisterMetaType<SniImages>();
    qDBusRegisterMetaType<SniToolTip>();
    // Queued: the tray's call is answered first, and an activation that takes the item
    // down does not delete the object whose call is still running.
    connect(
        object_, &StatusNotifierObject::activated, this,
        [this](int code) { emit trayEvent(static_cast<TrayCode>(code)); }, Qt::QueuedConnection);
    QDBusConnection bus = QDBusConnection::sessionBus();
    service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(++serial);
    bus.registerService(service_);
    // The object is exported before the watcher is told the name, so a tray that reads at once
    // finds it.
    bus.registerObject(kItemPath, object_,
                       QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots |
                           QDBusConnection::ExportScriptableSignals);
    connect(&StatusNotifierWatch::Instance(), &StatusNotifierWatch::watcherArrived, this,
            &StatusNotifierItem::Register);
    Register();
}

// Sent without waiting for an answer. When no watcher is there nothing more happens here;
// watcherArrived runs this again when one appears.
void StatusNotifierItem::Register() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, kWatcher, QStringLiteral("RegisterStatusNotifierItem"));
    call << service_;
    QDBusConnection::sessionBus().send(call);
}

StatusNotifierItem::~StatusNotifierItem() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kItemPath);
    // The name leaving the bus is what tells the watcher the item is gone.
    bus.unregisterService(service_);
}

// Forwards to the exported object, which decides what changed and tells the tray.
void StatusNotifierItem::SetLook(const QIcon& icon, const QString& tip, bool attention) {
    object_->SetLook(icon, tip, attention);
}

} // namespace kesmora

#include "status_notifier_item.moc"
