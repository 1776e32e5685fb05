/*
 * Implements AudioBackend over two in-memory Device records, one output and one input, whose
 * fields tests set directly. Each query first requires the asked name to match a present device
 * and then checks the relevant capability flag. Setters additionally need the writable or settable
 * flag, and only a successful one updates the record and appends a line to changes.
 */
#pragma once

// A sound system for tests: one output and one input device whose properties
// the test sets; every change is recorded.

#include "platform/AudioBackend.h"

#include <QStringList>

namespace vostrel::test {

class FakeAudioBackend final : public AudioBackend
{
public:
    // The defaults describe a present device at volume 0.5, unmuted, with volume and mute both
    // readable and writable. An empty muteSettable makes isMuteSettable report unknown, which
    // setMuted treats as not settable.
    struct Device
    {
        QString name;
        bool present = true;
        bool hasVolume = true;
        float volume = 0.5f;
        bool volumeWritable = true;
        bool hasMute = true;
        std::optional<bool> muteSettable = true;
        bool muted = false;
    };

    Device output{QStringLiteral("speakers")};
    Device input{QStringLiteral("microphone")};
    // "volume output 0.25", "mute input on", ...
    QStringList changes;

    // Only presence is checked here, not the name.
    std::optional<QString> defaultDevice(bool isInput) override
    {
        const Device& d = device(isInput);
        if (!d.present)
            return std::nullopt;
        return d.name;
    }
    bool hasVolume(const QString& name, bool isInput) override
    {
        return find(name, isInput) && device(isInput).hasVolume;
    }
    std::optional<float> volume(const QString& name, bool isInput) override
    {
        if (!hasVolume(name, isInput))
            return std::nullopt;
        return device(isInput).volume;
    }
    bool setVolume(const QString& name, bool isInput, float level) override
    {
        Device* d = find(name, isInput);
        if (!d || !d->hasVolume || !d->volumeWritable)
            return false;
        d->volume = level;
        // The level is printed as a double, so 0.25 on the output side records "volume output
        // 0.25".
        changes << QStringLiteral("volume %1 %2").arg(side(isInput)).arg(double(level));
        return true;
    }
    bool hasMute(const QString& name, bool isInput) override
    {
        return find(name, isInput) && device(isInput).hasMute;
    }
    std::optional<bool> isMuteSettable(const QString& name, bool isInput) override
    {
        if (!hasMute(name, isInput))
            return std::nullopt;
        return device(isInput).muteSettable;
    }
    std::optional<bool> isMuted(const QString& name, bool isInput) override
    {
        if (!hasMute(name, isInput))
            return std::nullopt;
        return device(isInput).muted;
    }
    bool setMuted(const QString& name, bool isInput, bool muted) override
    {
        Device* d = find(name, isInput);
        if (!d || !d->hasMute || !d->muteSettable.value_or(false))
            return false;
        d->muted = muted;
        changes << QStringLiteral("mute %1 %2").arg(side(isInput), muted ? u"on" : u"off");
        return true;
    }

private:
    Device& device(bool isInput) { return isInput ? input : output; }
    Device* find(const QString& name, bool isInput)
    {
        Device& d = device(isInput);
        // The name must match exactly (case-sensitive) and the device must be present, otherwise
        // nullptr. This is what makes every query and setter fail for other names.
        return d.present && d.name == name ? &d : nullptr;
    }
    static QString side(bool isInput)
    {
        return isInput ? QStringLiteral("input") : QStringLiteral("output");
    }
};

} // namespace vostrel::test
