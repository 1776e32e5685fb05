/*
 * Announces services through Avahi over D-Bus. Each advertise() call makes an AvahiAdvertisement
 * that asks the server for an entry group, adds the service to it and commits it, each step
 * started from the reply to the one before. Replies pass through call(), which drops any that
 * belong to an earlier round, so late answers never touch a group already dropped. On a name
 * collision, reported by AddService or by the group's state signal, the advertisement takes
 * Avahi's alternative name, resets the group and adds again. When the daemon registers on the bus,
 * the advertiser signals every live advertisement to start over.
 */
#include "platform/linux/AvahiServiceAdvertiser.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QPointer>

namespace vostrel {

namespace {

Q_LOGGING_CATEGORY(lcAdvertising, "vostrel.server")

const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString groupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");

// Avahi's entry-group states.
constexpr int groupCollision = 3;
constexpr int groupFailure = 4;

// Any interface, any protocol.
constexpr qint32 anyInterface = -1;
constexpr qint32 anyProtocol = -1;

// Owned by the unique_ptr that advertise() returns; it reaches the advertiser through a QPointer
// and does not own it.
class AvahiAdvertisement final : public QObject, public ServiceAdvertiser::Advertisement
{
    Q_OBJECT

public:
    AvahiAdvertisement(AvahiServiceAdvertiser& owner, ServiceAdvertiser::Service service)
        : m_owner(&owner), m_service(std::move(service))
    {
        // Trimmed once here so the first name sent to Avahi fits; alternative names are trimmed
        // again in renameAndAdd.
        m_service.name = AvahiServiceAdvertiser::instanceName(m_service.name);
        // On daemon registration the old group is only forgotten (no Free is sent) and the round
        // is bumped, then the whole announcement runs again.
        connect(&owner, &AvahiServiceAdvertiser::daemonAppeared, this, [this] {
            dropGroup(false);
            announce();
        });
        announce();
    }

    // Sends Free so the daemon withdraws the service.
    ~AvahiAdvertisement() override { dropGroup(true); }

private Q_SLOTS:
    // Subscribed by string signature in announce(); only the collision and failure states act, and
    // every other state is ignored.
    void groupStateChanged(int state, const QString& error)
    {
        if (state == groupCollision) {
            renameAndAdd();
        } else if (state == groupFailure) {
            qCCritical(lcAdvertising, "Advertising %s failed: %s", qUtf8Printable(m_service.type),
                       qUtf8Printable(error));
        }
    }

private:
    using Reply = std::function<void(const QDBusMessage&)>;

    // Calls a method of Avahi and hands the answer to `onReply`, unless this
    // announcement was started over meanwhile.
    void call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments, Reply onReply)
    {
        QDBusMessage message =
            QDBusMessage::createMethodCall(avahiService, path, interface, method);
        message.setArguments(arguments);
        // Captured per call: dropGroup increments m_round, so a reply that arrives after a restart
        // compares unequal and is discarded.
        const quint64 round = m_round;
        // The watcher is parented to this advertisement, so it is deleted along with it when no
        // reply has come by then.
        auto* watcher = new QDBusPendingCallWatcher(m_owner->bus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, watcher, round, onReply = std::move(onReply)] {
                    // deleteLater rather than delete, because the watcher is still emitting
                    // finished at this point.
                    watcher->deleteLater();
                    if (round == m_round)
                        onReply(watcher->reply());
                });
    }

    void announce()
    {
        // Logged through the advertiser, which reports at most once until a daemon registers
        // again.
        if (!m_owner->bus().isConnected()) {
            m_owner->reportUnavailable(m_owner->bus().lastError().message());
            return;
        }
        call(QStringLiteral("/"), serverInterface, QStringLiteral("EntryGroupNew"), {},
             [this](const QDBusMessage& reply) {
                 if (reply.type() == QDBusMessage::ErrorMessage) {
                     m_owner->reportUnavailable(reply.errorMessage());
                     return;
                 }
                 // The reply's first argument is the new group's object path; both the
                 // StateChanged subscription and AddService address the group by it.
                 m_group = qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
                 // Subscribed before AddService and Commit, so a collision signalled after the
                 // commit reaches groupStateChanged.
                 m_owner->bus().connect(avahiService, m_group, groupInterface,
                                        QStringLiteral("StateChanged"), this,
                                        SLOT(groupStateChanged(int, QString)));
                 addService();
             });
    }

    void addService()
    {
        // Avahi takes TXT as an array of byte arrays, each "key=value"; for example key "v" and
        // value "1" go out as the bytes v=1.
        QDBusArgument txt;
        txt.beginArray(qMetaTypeId<QByteArray>());
        for (const auto& [key, value] : std::as_const(m_service.txt))
            txt << (key + '=' + value);
        txt.endArray();
        const QVariantList arguments = {QVariant::fromValue(anyInterface),
                                        QVariant::fromValue(anyProtocol),
                                        QVariant::fromValue(quint32(0)),
                                        m_service.name,
                                        m_service.type,
                                        QString(),
                                        QString(),
                                        QVariant::fromValue(m_service.port),
                                        QVariant::fromValue(txt)};
        call(m_group, groupInterface, QStringLiteral("AddService"), arguments,
             [this](const QDBusMessage& reply) {
                 if (reply.type() == QDBusMessage::ErrorMessage) {
                     // A name this daemon already announces for someone else.
                     if (reply.errorName() == u"org.freedesktop.Avahi.CollisionError") {
                         renameAndAdd();
                         return;
                     }
                     qCCritical(lcAdvertising, "Advertising %s failed: %s",
                                qUtf8Printable(m_service.type),
                                qUtf8Printable(reply.errorMessage()));
                     return;
                 }
                 // Commit runs only after AddService succeeded; until then the group publishes
                 // nothing.
                 call(m_group, groupInterface, QStringLiteral("Commit"), {},
                      [this](const QDBusMessage& commit) {
                          if (commit.type() == QDBusMessage::ErrorMessage)
                              qCCritical(lcAdvertising, "Advertising %s failed: %s",
                                         qUtf8Printable(m_service.type),
                                         qUtf8Printable(commit.errorMessage()));
                      });
             });
    }

    // Another computer (or program) holds the name: take Avahi's next
    // alternative ("Name #2") and announce again.
    void renameAndAdd()
    {
        // An empty group means the announcement was dropped or never created, so there is nothing
        // to reset. m_renames is never reset, so renames 1 to 32 proceed and the 33rd collision
        // over the object's life logs and gives up.
        if (m_group.isEmpty() || ++m_renames > maxRenames) {
            qCCritical(lcAdvertising, "Advertising %s failed: no free name",
                       qUtf8Printable(m_service.type));
            return;
        }
        call(QStringLiteral("/"), serverInterface, QStringLiteral("GetAlternativeServiceName"),
             {m_service.name}, [this](const QDBusMessage& reply) {
                 if (reply.type() == QDBusMessage::ErrorMessage)
                     return;
                 m_service.name =
                     AvahiServiceAdvertiser::instanceName(reply.arguments().value(0).toString());
                 // Reset empties the group so AddService can fill it again; the reply to Reset is
                 // not inspected before adding.
                 call(m_group, groupInterface, QStringLiteral("Reset"), {},
                      [this](const QDBusMessage&) { addService(); });
             });
    }

    // Forgets the entry group; `release` also asks the daemon to withdraw it.
    void dropGroup(bool release)
    {
        // Bumped even when there is no group, so a reply to an EntryGroupNew still in flight is
        // ignored too.
        ++m_round;
        if (m_group.isEmpty())
            return;
        m_owner->bus().disconnect(avahiService, m_group, groupInterface,
                                  QStringLiteral("StateChanged"), this,
                                  SLOT(groupStateChanged(int, QString)));
        if (release) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                avahiService, m_group, groupInterface, QStringLiteral("Free"));
            // Freeing a group must not start a daemon that is not running.
            message.setAutoStartService(false);
            // Sent without waiting for a reply, since this also runs from the destructor.
            m_owner->bus().send(message);
        }
        m_group.clear();
    }

    static constexpr int maxRenames = 32;

    QPointer<AvahiServiceAdvertiser> m_owner;
    ServiceAdvertiser::Service m_service;
    QString m_group;
    // Generation of the current announcement; compared in call().
    quint64 m_round = 0;
    int m_renames = 0;
};

} // namespace

AvahiServiceAdvertiser::AvahiServiceAdvertiser(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus),
      m_watcher(avahiService, bus, QDBusServiceWatcher::WatchForRegistration)
{
    // Clearing the flag lets a later failure be logged again after this daemon also goes away.
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_reportedUnavailable = false;
        Q_EMIT daemonAppeared();
    });
}

std::unique_ptr<ServiceAdvertiser::Advertisement>
AvahiServiceAdvertiser::advertise(const Service& service)
{
    // The advertisement connects itself to daemonAppeared and starts announcing from inside its
    // constructor.
    return std::make_unique<AvahiAdvertisement>(*this, service);
}

// Chops one UTF-16 unit at a time until the UTF-8 form fits, and drops a high surrogate left
// dangling, so a character outside the BMP goes whole. Example: 62 ASCII letters plus an emoji
// make 66 bytes; two chops leave 62 bytes.
QString AvahiServiceAdvertiser::instanceName(const QString& name)
{
    QString out = name;
    while (out.toUtf8().size() > maxNameBytes) {
        out.chop(1);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
    }
    return out;
}

void AvahiServiceAdvertiser::reportUnavailable(const QString& error)
{
    if (m_reportedUnavailable)
        return;
    m_reportedUnavailable = true;
    qCCritical(lcAdvertising, "Advertising unavailable: %s", qUtf8Printable(error));
}

ServiceAdvertiser& ServiceAdvertiser::system()
{
    // Ends with the application, while its D-Bus connections still exist.
    static AvahiServiceAdvertiser* advertiser =
        new AvahiServiceAdvertiser(QDBusConnection::systemBus(), QCoreApplication::instance());
    return *advertiser;
}

} // namespace vostrel

#include "AvahiServiceAdvertiser.moc"
