#include "platform/linux/SettingsPreferences.h"

namespace vostrel {

SettingsPreferences::SettingsPreferences()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vostrel"),
                 QStringLiteral("Vostrel"))
{}

SettingsPreferences::SettingsPreferences(const QString& fileName)
    : m_settings(fileName, QSettings::IniFormat)
{}

std::optional<QVariant> SettingsPreferences::value(const QString& key) const
{
    if (!m_settings.contains(key))
        return std::nullopt;
    return m_settings.value(key);
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::remove(const QString& key)
{
    m_settings.remove(key);
    m_settings.sync();
}

} // namespace vostrel
