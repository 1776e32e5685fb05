#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vostrel {

// The [Desktop Entry] group of a freedesktop .desktop file.
class DesktopEntry
{
public:
    // Nothing when the file cannot be read or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> load(const QString& path);
    static std::optional<DesktopEntry> parse(const QByteArray& contents);

    // The unlocalised value with escapes (\s \n \t \r \\) resolved.
    QString value(const QString& key) const;
    // A list value split at unescaped ';', empty elements dropped.
    QStringList list(const QString& key) const;

private:
    QHash<QString, QString> m_values; // raw values, escapes still in place
};

} // namespace vostrel
