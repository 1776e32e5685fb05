/*
 * Reads the [Desktop Entry] group of a desktop file into a map from key to raw value, and resolves
 * escapes only when a value is asked for. load caps the file size and hands the bytes to parse.
 * parse keeps only lines that follow a "[Desktop Entry]" header and come before the next header,
 * and the first occurrence of each key wins. value and list both end in unescape; list first
 * splits at unescaped semicolons, so "\;" reaches its element as a plain ';'.
 */
#include "platform/linux/DesktopEntry.h"

#include <QFile>

namespace vostrel {

namespace {

// Desktop entries are small; anything larger is not one.
constexpr qint64 maxEntrySize = 1024 * 1024;

QString unescape(QStringView raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        // A backslash as the very last character has nothing to escape and is copied as it stands.
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        case ';':
            out += u';';
            break;
        default:
            out += u'\\';
            out += next;
        }
    }
    return out;
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::load(const QString& path)
{
    QFile file(path);
    // The size is checked before reading, and read is still capped in case the file grows between
    // the check and the read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxEntrySize)
        return std::nullopt;
    return parse(file.read(maxEntrySize));
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& contents)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    bool sawMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other header ends the main group; a later "[Desktop Entry]" header enters it
            // again.
            inMainGroup = line == u"[Desktop Entry]";
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // Skips lines with no '=' (-1) and lines that start with '=' (0), which have no key.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // The first value seen for a key is kept and later duplicates are ignored. Localised keys
        // such as "Name[x]" stay separate because the brackets are part of the key.
        if (!entry.m_values.contains(key))
            entry.m_values.insert(key, line.mid(eq + 1).trimmed());
    }
    if (!sawMainGroup)
        return std::nullopt;
    return entry;
}

QString DesktopEntry::value(const QString& key) const
{
    return unescape(m_values.value(key));
}

QStringList DesktopEntry::list(const QString& key) const
{
    const QString raw = m_values.value(key);
    QStringList out;
    QString current;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // An escaped pair is copied whole so that "\;" does not split the element; unescape turns
        // it into ';' later. For example "a;b\;c;;" gives ["a", "b;c"].
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            current += raw[i];
            current += raw[++i];
        } else if (raw[i] == u';') {
            if (!current.isEmpty())
                out.append(unescape(current));
            current.clear();
        } else {
            current += raw[i];
        }
    }
    if (!current.isEmpty())
        out.append(unescape(current));
    return out;
}

} // namespace vostrel
