#pragma once

// The desktop's record of the documents the user opened recently, searched
// by document type and date.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vostrel {

struct RecentDocument
{
    QString path;
    QDateTime lastUsed;

    bool operator==(const RecentDocument&) const = default;
};

// One running search. Destroying it stops it.
class RecentDocumentQuery
{
public:
    virtual ~RecentDocumentQuery() = default;

    // Starts the search: its first results arrive through `onResults` later,
    // never inside the call, and new results each time the record changes.
    // False when the record cannot be read; the query still watches it.
    virtual bool start() = 0;

    // The documents found, most recently used first.
    virtual QList<RecentDocument> results() const = 0;

    std::function<void()> onResults;
};

class RecentDocumentIndex
{
public:
    virtual ~RecentDocumentIndex() = default;

    // A search for the existing documents of any of `types` (content types;
    // a document of a more specific type matches too) used at or after `since`.
    virtual std::unique_ptr<RecentDocumentQuery> query(const QStringList& types,
                                                       const QDateTime& since) = 0;
};

} // namespace vostrel
