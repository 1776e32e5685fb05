/*
 * Reads and sets the volume and mute of the default devices through the backend, looking the
 * device up on every call; an empty device id counts as no device. toggleMute uses the device's
 * own switch when it can be set. Otherwise it saves the level in the preferences and sets the
 * volume to 0, then later restores the saved level, or defaultRestoreLevel when none is saved.
 * changeVolume combines volume, isMuted and toggleMute for the output device.
 */
#include "services/AudioControl.h"

#include <QCoreApplication>

#include <cmath>

namespace vostrel {

namespace {

// Keeps a level within 0 to 1: 1.3 becomes 1 and -0.2 becomes 0.
float clampLevel(float level)
{
    if (!(level > 0))
        return 0; // also NaN
    return level > 1 ? 1 : level;
}

// A stored level: a number, or the text a settings file keeps one as.
std::optional<float> storedLevel(const std::optional<QVariant>& value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    double level = 0;
    // Only floating-point values and numeric strings count. An int, a bool or any other type gives
    // nothing, so such a preference falls back to defaultRestoreLevel.
    switch (value->typeId()) {
    case QMetaType::Float:
    case QMetaType::Double:
        level = value->toDouble();
        ok = true;
        break;
    case QMetaType::QString:
        level = value->toString().toDouble(&ok);
        break;
    default:
        break;
    }
    // Infinite or NaN values are rejected whether they came from a number or from text.
    if (!ok || !std::isfinite(level))
        return std::nullopt;
    return float(level);
}

} // namespace

QString AudioControl::AudioError::userText() const
{
    return QCoreApplication::translate("Vostrel", "The audio device does not support this action.");
}

AudioControl::AudioControl(AudioBackend& backend, Preferences& preferences)
    : m_backend(backend), m_preferences(preferences)
{}

QString AudioControl::savedVolumeKey(bool input)
{
    return input ? QStringLiteral("savedInputVolume") : QStringLiteral("savedOutputVolume");
}

std::optional<QString> AudioControl::defaultDevice(bool input) const
{
    std::optional<QString> device = m_backend.defaultDevice(input);
    // An empty id is treated like no device, so the backend is never asked about an empty id.
    if (device && device->isEmpty())
        return std::nullopt;
    return device;
}

std::optional<float> AudioControl::volume(bool input) const
{
    const std::optional<QString> device = defaultDevice(input);
    if (!device || !m_backend.hasVolume(*device, input))
        return std::nullopt;
    return m_backend.volume(*device, input);
}

std::optional<bool> AudioControl::isMuted(bool input) const
{
    const std::optional<QString> device = defaultDevice(input);
    if (!device)
        return std::nullopt;
    // A mute switch, when there is one, decides on its own; the volume is read only when there is
    // no switch.
    if (m_backend.hasMute(*device, input))
        return m_backend.isMuted(*device, input);
    const std::optional<float> level = volume(input);
    if (!level)
        return std::nullopt;
    // For example, a level of 0.0005 counts as muted and 0.01 does not.
    return *level <= mutedLevel;
}

std::optional<AudioControl::AudioError> AudioControl::setVolume(bool input, float level)
{
    const std::optional<QString> device = defaultDevice(input);
    if (!device)
        return AudioError{};
    if (!m_backend.setVolume(*device, input, clampLevel(level)))
        return AudioError{};
    return std::nullopt;
}

std::optional<AudioControl::AudioError> AudioControl::toggleMute(bool input)
{
    const std::optional<QString> device = defaultDevice(input);
    if (!device)
        return AudioError{};
    const std::optional<bool> muted = isMuted(input);
    if (!muted)
        return AudioError{};

    // The switch is used only when it exists and the backend answers that it can be set; no answer
    // counts as not settable.
    if (m_backend.hasMute(*device, input) &&
        m_backend.isMuteSettable(*device, input).value_or(false)) {
        if (!m_backend.setMuted(*device, input, !*muted))
            return AudioError{};
        return std::nullopt;
    }

    // No switch: mute by turning the volume down, keeping the level to restore.
    const QString key = savedVolumeKey(input);
    // Unmuting restores the saved level, or 0.75 when no level is saved or the saved one cannot be
    // read.
    if (*muted)
        return setVolume(input,
                         storedLevel(m_preferences.value(key)).value_or(defaultRestoreLevel));
    // The current level is saved before it is set to 0; if it cannot be read, 0.75 is saved
    // instead.
    const float level = volume(input).value_or(defaultRestoreLevel);
    m_preferences.setValue(key, QVariant(double(level)));
    return setVolume(input, 0);
}

std::optional<AudioControl::AudioError> AudioControl::changeVolume(float delta)
{
    const std::optional<float> old = volume(false);
    if (!old)
        return AudioError{};
    // Only raising the volume unmutes; lowering it on a muted device just lowers the level.
    if (delta > 0 && isMuted(false).value_or(false)) {
        if (const std::optional<AudioError> error = toggleMute(false))
            return error;
    }
    const std::optional<QString> device = defaultDevice(false);
    if (!device)
        return AudioError{};
    // The new level is old + delta, where old was read before any unmute above: 0.5 plus 0.0625
    // gives 0.5625, and 1.0 plus 0.0625 is clamped to 1.
    if (!m_backend.setVolume(*device, false, clampLevel(*old + delta)))
        return AudioError{};
    return std::nullopt;
}

} // namespace vostrel
