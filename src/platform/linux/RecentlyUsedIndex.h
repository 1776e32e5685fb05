#pragma once

// The freedesktop list of recently used files, recently-used.xbel in the
// user's data folder ($XDG_DATA_HOME, ~/.local/share), which GTK, KDE and
// LibreOffice apps keep up to date. It is read with GLib's GBookmarkFile.
//
// A document's type is the MIME type the list names, else the one its file
// name suggests; it matches a wanted type that it equals or inherits from.
// Every type inherits from application/octet-stream, so that type matches
// only documents of exactly that type. Only local files that still exist are
// found. The list is watched, and read again shortly after it changes.

#include "platform/RecentDocumentIndex.h"

namespace vostrel {

class RecentlyUsedIndex final : public RecentDocumentIndex
{
public:
    // Lists larger than this are not read.
    static constexpr qint64 maxListBytes = 64 * 1024 * 1024;

    // The list in the user's data folder as the environment names it now.
    static QString defaultPath();

    explicit RecentlyUsedIndex(const QString& path = defaultPath());

    std::unique_ptr<RecentDocumentQuery> query(const QStringList& types,
                                               const QDateTime& since) override;

    // Every matching document in the list's contents, most recently used
    // first; nothing when they cannot be read as a bookmark list.
    static std::optional<QList<RecentDocument>>
    read(const QByteArray& contents, const QStringList& types, const QDateTime& since);

private:
    QString m_path;
};

} // namespace vostrel
