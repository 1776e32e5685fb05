#pragma once

// Volume and mute of the default output device (speakers, headphones) and the
// default input device (microphone). Every call looks the default device up
// again; nothing is cached and no change is observed. All calls are
// synchronous and belong to the main thread.
//
// A device without a settable mute switch is muted through its volume: the
// level before muting is kept in the preferences ("savedOutputVolume",
// "savedInputVolume") and restored when un-muting.

#include "platform/AudioBackend.h"
#include "platform/Preferences.h"

#include <QString>

#include <optional>

namespace vostrel {

class AudioControl
{
public:
    // The device cannot do what was asked (there is none, or it refused).
    struct AudioError
    {
        QString userText() const;
        bool operator==(const AudioError&) const = default;
    };

    // A level at or below this counts as muted on a device muted through its volume.
    static constexpr float mutedLevel = 0.001f;
    // The level restored when un-muting finds no saved level.
    static constexpr float defaultRestoreLevel = 0.75f;

    AudioControl(AudioBackend& backend, Preferences& preferences);

    std::optional<QString> defaultDevice(bool input) const;
    // Level 0 to 1; nothing without a device or volume.
    std::optional<float> volume(bool input) const;
    // The mute switch, else whether the volume is at or below mutedLevel;
    // nothing when neither can be read.
    std::optional<bool> isMuted(bool input) const;

    // Each gives the error, or nothing when it was done.
    [[nodiscard]] std::optional<AudioError> setVolume(bool input, float level);
    [[nodiscard]] std::optional<AudioError> toggleMute(bool input);
    // Output device only: the level read first plus `delta`, clamped to 0...1;
    // raising the volume of a muted device un-mutes it first.
    [[nodiscard]] std::optional<AudioError> changeVolume(float delta);

    static QString savedVolumeKey(bool input);

private:
    AudioBackend& m_backend;
    Preferences& m_preferences;
};

} // namespace vostrel
