#pragma once

#include "platform/Preferences.h"

#include <QSettings>

namespace vostrel {

// Preferences kept by QSettings in $XDG_CONFIG_HOME/Vostrel/Vostrel.conf.
class SettingsPreferences final : public Preferences
{
public:
    SettingsPreferences();
    // Preferences kept in the settings file `fileName` instead.
    explicit SettingsPreferences(const QString& fileName);

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;

private:
    mutable QSettings m_settings;
};

} // namespace vostrel
