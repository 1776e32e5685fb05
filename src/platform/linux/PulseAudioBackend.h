#pragma once

// The sound system through libpulse: PulseAudio itself, or PipeWire through
// pipewire-pulse. The default sink is the output device, the default source
// the input device. The server is the one libpulse finds by itself
// ($PULSE_SERVER, the client configuration, the session's runtime folder);
// nothing is started.
//
// Each call waits at most `timeout` for the server. A server that did not
// answer in time is left alone for a few seconds, so a hung sound server
// costs the main thread one timeout now and then, not one per call.

#include "platform/AudioBackend.h"

#include <chrono>
#include <memory>

namespace vostrel {

class PulseAudioBackend final : public AudioBackend
{
public:
    explicit PulseAudioBackend(std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    ~PulseAudioBackend() override;

    std::optional<QString> defaultDevice(bool input) override;
    bool hasVolume(const QString& device, bool input) override;
    std::optional<float> volume(const QString& device, bool input) override;
    bool setVolume(const QString& device, bool input, float level) override;
    bool hasMute(const QString& device, bool input) override;
    std::optional<bool> isMuteSettable(const QString& device, bool input) override;
    std::optional<bool> isMuted(const QString& device, bool input) override;
    bool setMuted(const QString& device, bool input, bool muted) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace vostrel
