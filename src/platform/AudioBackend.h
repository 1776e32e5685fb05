#pragma once

// The sound system's default devices, with their volume and mute state. A
// device is named by the sound system's own identifier; "input" selects the
// default input device (microphone) and its capture side, otherwise the default
// output device (speakers, headphones) and its playback side.
//
// Every call asks the sound system afresh; nothing is cached. Calls are
// synchronous and bounded in time: a sound system that does not answer soon
// counts as no device.

#include <QString>

#include <optional>

namespace vostrel {

class AudioBackend
{
public:
    virtual ~AudioBackend() = default;

    // The current default device, or nothing when there is none or no sound
    // system answers.
    virtual std::optional<QString> defaultDevice(bool input) = 0;

    // Whether the device has a volume, and its level from 0 to 1.
    virtual bool hasVolume(const QString& device, bool input) = 0;
    virtual std::optional<float> volume(const QString& device, bool input) = 0;
    // Sets the level (0 to 1); false when the device refuses it.
    virtual bool setVolume(const QString& device, bool input, float level) = 0;

    // Whether the device has a mute switch, whether that switch can be set,
    // and its state.
    virtual bool hasMute(const QString& device, bool input) = 0;
    virtual std::optional<bool> isMuteSettable(const QString& device, bool input) = 0;
    virtual std::optional<bool> isMuted(const QString& device, bool input) = 0;
    // False when the device refuses it.
    virtual bool setMuted(const QString& device, bool input, bool muted) = 0;

    // The sound system of the user's session, shared by the whole program.
    static AudioBackend& system();
};

} // namespace vostrel
