// What a media player says on the session bus, as the player source reads it:
// the arguments of PropertiesChanged and the answers to Get and GetAll (title,
// artist, playback status, cover art address), then the report that the live
// monitor turns into the live state for devices.
//
// An input is a GVariant in its text form, such as
//   ('org.mpris.MediaPlayer2.Player', {'Metadata': <{'xesam:title': <'Song'>}>}, @as [])
// GLib's own D-Bus client sends it as the body of a signal on a bus of the
// target's own, so that the values reach the reader exactly as QtDBus builds
// them from a real message, with whatever types the input names. Inputs that
// do not parse, or have no D-Bus form, are skipped.

#include "FuzzTarget.h"

#include "platform/linux/MprisPlayerSource.h"
#include "server/LiveState.h"
#include "services/AudioControl.h"
#include "services/LiveMonitor.h"
#include "support/FakeAudioBackend.h"
#include "support/FakePlayerSource.h"
#include "support/FakePreferences.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>

#include <gio/gio.h>

#include <cstring>
#include <memory>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

const char* const objectPath = "/org/mpris/MediaPlayer2";
const char* const propertiesInterface = "org.freedesktop.DBus.Properties";
const char* const changedSignal = "PropertiesChanged";
// Sent after each input: once it arrives, everything before it has.
const char* const doneSignal = "FuzzInputDone";

class Inbox final : public QObject
{
    Q_OBJECT

public:
    std::optional<QDBusMessage> message;
    bool done = false;

public Q_SLOTS:
    void changed(const QDBusMessage& m) { message = m; }
    void finished(const QDBusMessage&) { done = true; }
};

struct Bus
{
    test::PrivateBus daemon{u"fuzz"_s};
    QDBusConnection receiver{QString()};
    GDBusConnection* sender = nullptr;
    Inbox inbox;

    void connectSender()
    {
        if (sender)
            g_object_unref(sender);
        GError* error = nullptr;
        sender = g_dbus_connection_new_for_address_sync(
            daemon.address().constData(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (!sender)
            qFatal("cannot reach the bus: %s", error->message);
    }

    bool send(GDBusMessage* message)
    {
        GError* error = nullptr;
        const bool sent = g_dbus_connection_send_message(
            sender, message, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, &error);
        g_clear_error(&error);
        return sent;
    }
};

Bus* bus = nullptr;

// Sends the body as a PropertiesChanged signal and waits until it has been
// received (or dropped); false when it could not be sent.
bool deliver(GVariant* body)
{
    GDBusMessage* message =
        g_dbus_message_new_signal(objectPath, propertiesInterface, changedSignal);
    g_dbus_message_set_body(message, body);
    // Only what has a form on the wire; GLib's values reach further.
    gsize length = 0;
    GError* error = nullptr;
    guchar* blob = g_dbus_message_to_blob(message, &length, G_DBUS_CAPABILITY_FLAGS_NONE, &error);
    g_clear_error(&error);
    const bool expressible = blob != nullptr;
    g_free(blob);
    bool sent = expressible && bus->send(message);
    g_object_unref(message);
    if (!expressible)
        return false;

    GDBusMessage* done = g_dbus_message_new_signal(objectPath, propertiesInterface, doneSignal);
    sent = bus->send(done) && sent;
    g_object_unref(done);
    if (!sent || !g_dbus_connection_flush_sync(bus->sender, nullptr, nullptr)) {
        // The bus let the sender go: start again with a new connection.
        bus->connectSender();
        return false;
    }

    bus->inbox.message.reset();
    bus->inbox.done = false;
    QElapsedTimer waited;
    waited.start();
    while (!bus->inbox.done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (g_dbus_connection_is_closed(bus->sender)) {
            // The bus refused the message and let the sender go.
            bus->connectSender();
            return false;
        }
        if (waited.hasExpired(30'000))
            qFatal("the bus delivered nothing");
    }
    return true;
}

bool isOneLine(const std::optional<QString>& text)
{
    return !text || (!text->contains(u'\n') && !text->contains(u'\r'));
}

// What the live monitor makes of the change as a player's report.
void showLive(const MprisPlayerSource::PropertyChange& change)
{
    test::FakePlayerSource players;
    test::FakeAudioBackend backend;
    test::FakePreferences preferences;
    AudioControl audio(backend, preferences);
    LiveMonitor monitor(players, audio);
    monitor.start();
    players.report(PlayerSource::Report{u":1.1"_s, PlayerSource::Kind::music, change.title,
                                        change.artist, change.status, false});
    const LiveState& state = monitor.state();
    if (state.nowPlaying) {
        FUZZ_EXPECT(state.nowPlaying->title.size() <= LiveMonitor::maxTextLength);
        FUZZ_EXPECT(state.nowPlaying->artist.size() <= LiveMonitor::maxTextLength);
    }
    const QByteArray written = encodeDocument(state, JsonFormat::compact);
    FUZZ_EXPECT(decodeDocument<LiveState>(written) == state);
}

void check(const MprisPlayerSource::PropertyChange& change)
{
    FUZZ_EXPECT(isOneLine(change.title));
    FUZZ_EXPECT(isOneLine(change.artist));
    for (const QString& name : change.invalidated)
        FUZZ_EXPECT(name == u"PlaybackStatus" || name == u"Metadata");
    // Only a small local file is ever read; anything else is nothing.
    (void)MprisPlayerSource::readArtwork(change.artUrl, 4096);
    showLive(change);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    static int argc = 1;
    static char name[] = "fuzz-mpris-properties";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    bus = new Bus;
    if (!bus->daemon.start())
        qFatal("%s", qPrintable(bus->daemon.error()));
    bus->receiver = bus->daemon.connect(u"receiver"_s);
    const QString path = QString::fromLatin1(objectPath);
    const QString interface = QString::fromLatin1(propertiesInterface);
    if (!bus->receiver.connect(QString(), path, interface, QString::fromLatin1(changedSignal),
                               &bus->inbox, SLOT(changed(QDBusMessage))) ||
        !bus->receiver.connect(QString(), path, interface, QString::fromLatin1(doneSignal),
                               &bus->inbox, SLOT(finished(QDBusMessage))))
        qFatal("cannot listen on the bus");
    bus->connectSender();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    GError* error = nullptr;
    GVariant* value = g_variant_parse(nullptr, text, text + size, nullptr, &error);
    g_clear_error(&error);
    if (!value)
        return 0;
    // The parser hands over a reference of our own, not a floating one.
    // File descriptors travel beside a message, not in it.
    const bool carriesDescriptors = std::strchr(g_variant_get_type_string(value), 'h') != nullptr;
    GVariant* body = g_variant_is_of_type(value, G_VARIANT_TYPE_TUPLE)
                         ? g_variant_ref(value)
                         : g_variant_ref_sink(g_variant_new_tuple(&value, 1));
    // GVariant knows values D-Bus has no form for, such as a dictionary entry
    // outside a dictionary; the bus would refuse them.
    const bool wireForm = g_variant_is_signature(g_variant_get_type_string(body));
    const bool delivered = !carriesDescriptors && wireForm && deliver(body);
    g_variant_unref(body);
    g_variant_unref(value);
    if (!delivered || !bus->inbox.message)
        return 0;

    const QVariantList arguments = bus->inbox.message->arguments();
    if (const std::optional<MprisPlayerSource::PropertyChange> changed =
            MprisPlayerSource::readPropertiesChanged(arguments))
        check(*changed);
    if (!arguments.isEmpty()) {
        // The same values as answers to GetAll and Get.
        const QVariant first = arguments.constFirst();
        check(MprisPlayerSource::readProperties(first));
        check(MprisPlayerSource::readProperty(u"PlaybackStatus"_s, first));
        check(MprisPlayerSource::readProperty(u"Metadata"_s, first));
    }
    return 0;
}

#include "FuzzMprisProperties.moc"
