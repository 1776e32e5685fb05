#pragma once

// Cover art pictures by artwork id, in memory. The cache holds a bounded
// number of pictures: adding one to a full cache drops the one used least
// recently, but never the one the caller names as shown.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vostrel {

class ArtworkCache
{
public:
    explicit ArtworkCache(qsizetype capacity);

    std::optional<QByteArray> value(const QString& id) const;
    bool contains(const QString& id) const { return m_pictures.contains(id); }
    qsizetype size() const { return m_pictures.size(); }

    // Marks the picture as just used.
    void touch(const QString& id);
    // Adds or replaces a picture, as just used; `shown` is never dropped to
    // make room.
    void insert(const QString& id, const QByteArray& png, const std::optional<QString>& shown);

private:
    qsizetype m_capacity;
    QHash<QString, QByteArray> m_pictures;
    // Least recently used first.
    QStringList m_order;
};

} // namespace vostrel
