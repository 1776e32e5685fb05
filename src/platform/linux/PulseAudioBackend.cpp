/*
 * Talks to the sound server synchronously through a private libpulse main loop that the calling
 * thread drives itself. Each public method hands off to Private, which takes a deadline of now
 * plus the timeout, connects or reuses the context, issues one introspection or set request and
 * iterates the loop until the request leaves the running state or the deadline passes. The
 * callbacks write into objects on the waiting call's stack (DeviceInfo, ServerDefaults, a bool),
 * so a request is either finished or cancelled before that call returns. A timeout drops the
 * context and sets quietUntil, and until then connect refuses at once.
 */
#include "platform/linux/PulseAudioBackend.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/volume.h>

#include <cmath>

namespace vostrel {

namespace {

using Clock = std::chrono::steady_clock;

// How long to leave a server alone after it failed to answer in time.
constexpr std::chrono::seconds quietAfterTimeout(5);

// Filled by takeInfo; found stays false when the server reports no device of that name, so callers
// can tell a missing device from a zero volume.
struct DeviceInfo
{
    bool found = false;
    pa_cvolume volume{};
    bool muted = false;
};

// Serves both sink and source lookups, because both info structs carry volume and mute fields of
// the same names. libpulse calls it for the entry and once more with eol nonzero and no info; only
// the entry call writes.
template <typename Info>
void takeInfo(pa_context*, const Info* info, int eol, void* userdata)
{
    auto* out = static_cast<DeviceInfo*>(userdata);
    if (eol != 0 || !info)
        return;
    out->found = true;
    out->volume = info->volume;
    out->muted = info->mute != 0;
}

// The caller's bool starts false, so a callback that never runs reads as a refused change.
void takeSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<bool*>(userdata) = success != 0;
}

struct ServerDefaults
{
    QString sink;
    QString source;
};

// Null names become empty strings, which defaultDevice turns into "no device".
void takeServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* out = static_cast<ServerDefaults*>(userdata);
    if (!info)
        return;
    out->sink = QString::fromUtf8(info->default_sink_name ? info->default_sink_name : "");
    out->source = QString::fromUtf8(info->default_source_name ? info->default_source_name : "");
}

} // namespace

struct PulseAudioBackend::Private
{
    std::chrono::milliseconds timeout;
    // Created once with the object; if creation fails the loop is null and connect refuses every
    // call.
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = nullptr;
    // Default-constructed to the clock's epoch, so nothing is held back until the first timeout.
    Clock::time_point quietUntil;

    ~Private()
    {
        dropContext();
        if (loop)
            pa_mainloop_free(loop);
    }

    // Leaving context null is what tells connect to create a fresh one.
    void dropContext()
    {
        if (!context)
            return;
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // Runs the loop once, waiting at most until the deadline.
    bool iterate(Clock::time_point deadline)
    {
        // The time left becomes prepare's timeout in microseconds, e.g. 500 ms left gives 500000.
        // False when the deadline has passed or any step fails; callers treat false as a timeout.
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        if (pa_mainloop_prepare(loop, int(left.count())) < 0)
            return false;
        if (pa_mainloop_poll(loop) < 0)
            return false;
        return pa_mainloop_dispatch(loop) >= 0;
    }

    void timedOut()
    {
        // A half-open connection or a hung server: start again later.
        dropContext();
        quietUntil = Clock::now() + quietAfterTimeout;
    }

    // A ready context is reused at once; one still connecting is waited on again with the new
    // deadline; a failed or terminated one is dropped and replaced. PA_CONTEXT_NOAUTOSPAWN keeps
    // libpulse from starting a server.
    bool connect(Clock::time_point deadline)
    {
        if (!loop || Clock::now() < quietUntil)
            return false;
        if (context) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state))
                dropContext();
        }
        if (!context) {
            context = pa_context_new(pa_mainloop_get_api(loop), "Vostrel");
            if (!context)
                return false;
            if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
                dropContext();
                return false;
            }
        }
        // Spins the loop until the context is ready, fails, or the deadline passes.
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                dropContext();
                return false;
            }
            if (!iterate(deadline)) {
                timedOut();
                return false;
            }
        }
    }

    // Waits for the operation to finish; false when it did not in time or
    // the connection broke.
    bool finish(pa_operation* operation, Clock::time_point deadline)
    {
        // A null operation means the request could not even be issued.
        if (!operation)
            return false;
        bool done = true;
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!iterate(deadline)) {
                // Cancelling stops the callback from writing later into the caller's stack object,
                // which is gone once this call returns.
                pa_operation_cancel(operation);
                done = false;
                break;
            }
        }
        // Read before the unref; a cancelled state, including the one set just above, makes the
        // result false.
        const bool cancelled = pa_operation_get_state(operation) == PA_OPERATION_CANCELLED;
        pa_operation_unref(operation);
        // Only the deadline path starts the quiet period; a broken connection is dropped by the
        // state check in the next connect instead.
        if (!done)
            timedOut();
        return done && !cancelled;
    }

    Clock::time_point deadline() const { return Clock::now() + timeout; }

    std::optional<ServerDefaults> defaults()
    {
        // One deadline covers both connecting and the query, so the whole call stays within the
        // timeout.
        const Clock::time_point until = deadline();
        if (!connect(until))
            return std::nullopt;
        ServerDefaults out;
        if (!finish(pa_context_get_server_info(context, takeServerInfo, &out), until))
            return std::nullopt;
        return out;
    }

    DeviceInfo info(const QString& device, bool input)
    {
        DeviceInfo out;
        const Clock::time_point until = deadline();
        if (!connect(until))
            return out;
        const QByteArray name = device.toUtf8();
        pa_operation* operation =
            input ? pa_context_get_source_info_by_name(context, name.constData(),
                                                       takeInfo<pa_source_info>, &out)
                  : pa_context_get_sink_info_by_name(context, name.constData(),
                                                     takeInfo<pa_sink_info>, &out);
        if (!finish(operation, until))
            return DeviceInfo{};
        return out;
    }

    // Reads the current channel volumes first, so pa_cvolume_scale can set the loudest channel to
    // the target and scale the others with it, keeping the balance. With PA_VOLUME_NORM at 65536,
    // level 0.5 gives 32768, and channels at 65536 and 32768 become 32768 and 16384. The read and
    // the write each take their own deadline, so one call can wait up to twice the timeout.
    bool setVolume(const QString& device, bool input, float level)
    {
        DeviceInfo current = info(device, input);
        if (!current.found || !pa_cvolume_valid(&current.volume))
            return false;
        const auto target = pa_volume_t(std::lround(double(level) * PA_VOLUME_NORM));
        pa_cvolume_scale(&current.volume, target);
        const Clock::time_point until = deadline();
        if (!connect(until))
            return false;
        const QByteArray name = device.toUtf8();
        bool success = false;
        pa_operation* operation =
            input ? pa_context_set_source_volume_by_name(context, name.constData(), &current.volume,
                                                         takeSuccess, &success)
                  : pa_context_set_sink_volume_by_name(context, name.constData(), &current.volume,
                                                       takeSuccess, &success);
        return finish(operation, until) && success;
    }

    // Unlike setVolume, needs no read first: the mute flag is sent as it is.
    bool setMuted(const QString& device, bool input, bool muted)
    {
        const Clock::time_point until = deadline();
        if (!connect(until))
            return false;
        const QByteArray name = device.toUtf8();
        bool success = false;
        pa_operation* operation =
            input ? pa_context_set_source_mute_by_name(context, name.constData(), muted,
                                                       takeSuccess, &success)
                  : pa_context_set_sink_mute_by_name(context, name.constData(), muted, takeSuccess,
                                                     &success);
        return finish(operation, until) && success;
    }
};

PulseAudioBackend::PulseAudioBackend(std::chrono::milliseconds timeout)
    : d(std::make_unique<Private>())
{
    d->timeout = timeout;
}

PulseAudioBackend::~PulseAudioBackend() = default;

std::optional<QString> PulseAudioBackend::defaultDevice(bool input)
{
    const std::optional<ServerDefaults> defaults = d->defaults();
    if (!defaults)
        return std::nullopt;
    const QString name = input ? defaults->source : defaults->sink;
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool PulseAudioBackend::hasVolume(const QString& device, bool input)
{
    return d->info(device, input).found;
}

// The loudest channel decides; e.g. 98304 over 65536 is 1.5, which is capped to 1.0.
std::optional<float> PulseAudioBackend::volume(const QString& device, bool input)
{
    const DeviceInfo info = d->info(device, input);
    if (!info.found || !pa_cvolume_valid(&info.volume))
        return std::nullopt;
    // Levels above 100 % (software amplification) read as full.
    const double level = double(pa_cvolume_max(&info.volume)) / PA_VOLUME_NORM;
    return float(std::min(level, 1.0));
}

bool PulseAudioBackend::setVolume(const QString& device, bool input, float level)
{
    return d->setVolume(device, input, level);
}

bool PulseAudioBackend::hasMute(const QString& device, bool input)
{
    return d->info(device, input).found;
}

std::optional<bool> PulseAudioBackend::isMuteSettable(const QString& device, bool input)
{
    // Mute is taken to be settable whenever the device exists.
    if (!d->info(device, input).found)
        return std::nullopt;
    return true;
}

std::optional<bool> PulseAudioBackend::isMuted(const QString& device, bool input)
{
    const DeviceInfo info = d->info(device, input);
    if (!info.found)
        return std::nullopt;
    return info.muted;
}

bool PulseAudioBackend::setMuted(const QString& device, bool input, bool muted)
{
    return d->setMuted(device, input, muted);
}

AudioBackend& AudioBackend::system()
{
    // Constructed on first use with the default timeout and shared by every caller of system().
    static PulseAudioBackend backend;
    return backend;
}

} // namespace vostrel
