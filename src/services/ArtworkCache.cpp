/*
 * Keeps the pictures in a hash and their order of use in a list, oldest first. value() and
 * contains() read only the hash, touch() moves an id to the end of the list, and insert() removes
 * ids from the front of the list until there is room.
 */
#include "services/ArtworkCache.h"

namespace vostrel {

// A capacity below 1 is raised to 1.
ArtworkCache::ArtworkCache(qsizetype capacity) : m_capacity(qMax<qsizetype>(capacity, 1)) {}

std::optional<QByteArray> ArtworkCache::value(const QString& id) const
{
    const auto it = m_pictures.constFind(id);
    if (it == m_pictures.constEnd())
        return std::nullopt;
    return *it;
}

void ArtworkCache::touch(const QString& id)
{
    if (!m_pictures.contains(id))
        return;
    // removeOne scans the whole list, so each touch takes time linear in the number of pictures.
    m_order.removeOne(id);
    m_order.append(id);
}

void ArtworkCache::insert(const QString& id, const QByteArray& png,
                          const std::optional<QString>& shown)
{
    if (m_pictures.contains(id)) {
        m_pictures.insert(id, png);
        touch(id);
        return;
    }
    // For example, with capacity 2 holding A and B and B shown, adding C drops A and keeps B. If
    // the shown id is all that is left, the loop stops and the new picture is added anyway.
    for (qsizetype i = 0; m_pictures.size() >= m_capacity && i < m_order.size();) {
        if (m_order.at(i) == shown) {
            ++i;
            continue;
        }
        m_pictures.remove(m_order.takeAt(i));
    }
    m_pictures.insert(id, png);
    m_order.append(id);
}

} // namespace vostrel
