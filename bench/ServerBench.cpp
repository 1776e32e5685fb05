// Measures the real program serving devices over loopback TLS with the shared
// secret, from devices in this process (the program runs headless in a
// temporary HOME, as a person starts it):
//
// 1. A key press that does nothing on the desktop (goToPage) until its
//    actionResult, beside the ping/pong round trip of the same connection:
//    p50 and p99 of each over COUNT presses and pings, taken in turns, each
//    on an idle desktop. Also what the desktop does after a press (reading
//    the key states and the volume), as seen by a ping sent right after it.
// 2. A profile edit from one device until the 10th connected device has the
//    new profile: p50 and p99 over 200 edits.
// 3. The program's resident memory with 2 devices connected after 1,000
//    presses (a fresh start).
//
//   server-bench [COUNT]     (COUNT defaults to 10000)

#include "server/KeypadMessage.h"
#include "support/PulseServer.h"
#include "support/RunningProgram.h"
#include "support/TestDevice.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using namespace vostrel;
using namespace vostrel::test;

namespace {

constexpr int warmUp = 200;
constexpr int editCount = 200;
constexpr int listeners = 10;
constexpr int memoryPresses = 1000;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

double percentile(QList<qint64> nanoseconds, double fraction)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const qsizetype index =
        std::min(nanoseconds.size() - 1, qsizetype(fraction * double(nanoseconds.size())));
    return double(nanoseconds.at(index)) / 1e6;
}

// Whether a message of `kind` arrived at index `from` or later.
bool arrived(const TestDevice& device, qsizetype from, KeypadMessageKind kind)
{
    const QByteArray prefix = "{\"" + rawValue(kind).toUtf8() + "\"";
    const QList<QByteArray>& bodies = device.bodies();
    for (qsizetype i = from; i < bodies.size(); ++i) {
        if (bodies.at(i).startsWith(prefix))
            return true;
    }
    return false;
}

// Pairs with the program and returns the shared secret.
QByteArray pair(const RunningProgram& program)
{
    TestDevice pairer({program.pairingKey()});
    pairer.connectTo(program.pairingPort());
    if (!waitUntil([&] { return pairer.isReady(); }))
        return {};
    pairer.send(KeypadMessage::Hello{{2, QStringLiteral("bench"), QStringLiteral("Bench")}});
    if (!waitUntil([&] { return !pairer.bodies().isEmpty(); }))
        return {};
    return pairer.messages().constFirst().get<KeypadMessage::PairingGranted>()->grant.secret;
}

// A device that said hello and got its first five messages.
std::unique_ptr<TestDevice> connectDevice(const RunningProgram& program, const QByteArray& secret,
                                          int number)
{
    auto device = std::make_unique<TestDevice>(TestDevice::Options{secret});
    device->connectTo(program.port());
    if (!waitUntil([&] { return device->isReady(); }))
        return nullptr;
    device->send(KeypadMessage::Hello{
        {2, QStringLiteral("bench-%1").arg(number), QStringLiteral("Bench %1").arg(number)}});
    if (!waitUntil([&] { return device->bodies().size() >= 5; }))
        return nullptr;
    return device;
}

// Sends `message` and waits for the answer of `kind`; the time in nanoseconds.
qint64 roundTrip(TestDevice& device, const KeypadMessage& message, KeypadMessageKind kind)
{
    const qsizetype from = device.bodies().size();
    QElapsedTimer clock;
    clock.start();
    device.send(message);
    while (!arrived(device, from, kind))
        device.socket().waitForReadyRead(1000);
    return clock.nsecsElapsed();
}

// The profile the device has, with a key that turns to its own first page.
std::optional<std::pair<KeypadProfile, QUuid>> addPageKey(TestDevice& device)
{
    KeypadProfile profile = device.messages().at(1).get<KeypadMessage::Profile>()->profile;
    KeypadButton key;
    key.id = QUuid::createUuid();
    key.position = 11;
    key.title = QStringLiteral("Page");
    key.action = KeypadAction::GoToPage{profile.pages.constFirst().id};
    profile.pages.first().buttons.removeIf(
        [](const KeypadButton& other) { return other.position == 11; });
    profile.pages.first().buttons.append(key);
    const qsizetype from = device.bodies().size();
    device.send(KeypadMessage::UpdateProfile{profile});
    if (!waitUntil([&] { return arrived(device, from, KeypadMessageKind::profile); }))
        return std::nullopt;
    return std::pair{profile, key.id};
}

qint64 residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

int fail(const char* what)
{
    std::fprintf(stderr, "server-bench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    TemporaryHome home;
    // A desktop has a sound server: volume and mute are read after every press.
    PulseServer sound;
    if (!sound.start())
        std::fprintf(stderr, "server-bench: no sound server (%s); measuring without one\n",
                     qPrintable(sound.error()));

    // ---- 1 and 2: one program, its latencies
    {
        RunningProgram program(QStringLiteral(VOSTREL_PATH), home.path());
        if (!program.start({QStringLiteral("--pair")}))
            return fail("the program did not start");
        const QByteArray secret = pair(program);
        if (secret.size() != 32)
            return fail("pairing failed");
        auto device = connectDevice(program, secret, 0);
        if (!device)
            return fail("no session");
        const auto added = addPageKey(*device);
        if (!added)
            return fail("the profile edit was not taken");
        const KeypadMessage press = KeypadMessage::Trigger{added->second};
        const KeypadMessage ping = KeypadMessage::Ping{};

        QList<qint64> pressTimes, pingTimes, busyTimes;
        for (int i = 0; i < warmUp + presses; ++i) {
            const qint64 p = roundTrip(*device, press, KeypadMessageKind::actionResult);
            // After its answer the desktop reads the key states and the
            // volume; a person presses the next key later. A first ping waits
            // for that, the second one is measured on an idle desktop.
            const qint64 busy = roundTrip(*device, ping, KeypadMessageKind::pong);
            const qint64 q = roundTrip(*device, ping, KeypadMessageKind::pong);
            if (i >= warmUp) {
                pressTimes.append(p);
                pingTimes.append(q);
                busyTimes.append(busy);
            }
        }
        const double pressP50 = percentile(pressTimes, 0.5);
        const double pressP99 = percentile(pressTimes, 0.99);
        const double pingP50 = percentile(pingTimes, 0.5);
        const double pingP99 = percentile(pingTimes, 0.99);
        std::printf("key press (goToPage) to actionResult, %d presses over loopback TLS:\n",
                    presses);
        std::printf("  press p50 %.3f ms  p99 %.3f ms\n", pressP50, pressP99);
        std::printf("  ping  p50 %.3f ms  p99 %.3f ms\n", pingP50, pingP99);
        std::printf("  press p50 / ping p50 = %.2f (target at most 1.5); press p99 %s 1 ms\n",
                    pressP50 / pingP50, pressP99 < 1.0 ? "under" : "NOT under");
        std::printf(
            "  ping right after a press p50 %.3f ms  p99 %.3f ms (states and volume read)\n",
            percentile(busyTimes, 0.5), percentile(busyTimes, 0.99));

        std::vector<std::unique_ptr<TestDevice>> others;
        for (int i = 1; i < listeners; ++i) {
            auto other = connectDevice(program, secret, i);
            if (!other)
                return fail("a listening device did not connect");
            others.push_back(std::move(other));
        }
        TestDevice& tenth = *others.back();
        KeypadProfile profile = added->first;
        QList<qint64> editTimes;
        for (int i = 0; i < warmUp / 10 + editCount; ++i) {
            profile.name = QStringLiteral("Edit %1").arg(i);
            const qsizetype from = tenth.bodies().size();
            QElapsedTimer clock;
            clock.start();
            device->send(KeypadMessage::UpdateProfile{profile});
            if (!waitUntil([&] { return arrived(tenth, from, KeypadMessageKind::profile); }))
                return fail("an edit did not arrive");
            const qint64 elapsed = clock.nsecsElapsed();
            // Everything that follows the edit arrives before the next one.
            if (!waitUntil([&] { return arrived(tenth, from, KeypadMessageKind::profileList); }))
                return fail("the profile list did not follow");
            if (i >= warmUp / 10)
                editTimes.append(elapsed);
        }
        std::printf("profile edit until the 10th device has it, %d edits:\n", editCount);
        std::printf("  p50 %.3f ms  p99 %.3f ms (target under 5 ms)\n", percentile(editTimes, 0.5),
                    percentile(editTimes, 0.99));
        others.clear();
        device.reset();
        if (program.stop() != 0)
            return fail("the program did not end cleanly");
    }

    // ---- 3: a fresh program's memory
    {
        RunningProgram program(QStringLiteral(VOSTREL_PATH), home.path());
        if (!program.start({QStringLiteral("--pair")}))
            return fail("the program did not start again");
        const QByteArray secret = pair(program);
        auto first = connectDevice(program, secret, 0);
        auto second = connectDevice(program, secret, 1);
        if (!first || !second)
            return fail("no sessions for the memory run");
        QUuid key;
        for (const KeypadButton& button : first->messages()
                                              .at(1)
                                              .get<KeypadMessage::Profile>()
                                              ->profile.pages.constFirst()
                                              .buttons) {
            if (button.action.get<KeypadAction::GoToPage>())
                key = button.id;
        }
        if (key.isNull())
            return fail("the page key is gone");
        for (int i = 0; i < memoryPresses; ++i)
            roundTrip(*first, KeypadMessage::Trigger{key}, KeypadMessageKind::actionResult);
        const qint64 rss = residentKiB(program.processID());
        std::printf("resident memory, 2 devices, after %d presses: %.1f MB (target under 40 MB)\n",
                    memoryPresses, double(rss) / 1024.0);
        first.reset();
        second.reset();
        program.stop();
    }
    return 0;
}
