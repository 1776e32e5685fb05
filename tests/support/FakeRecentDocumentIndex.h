#pragma once

// A recent-documents index for tests: every query is recorded, and the test
// sets its results and says when they arrive.

#include "platform/RecentDocumentIndex.h"

#include <QPointer>

namespace vostrel::test {

class FakeRecentDocumentIndex final : public RecentDocumentIndex
{
public:
    class Query final : public RecentDocumentQuery
    {
    public:
        Query(FakeRecentDocumentIndex& index, QStringList types, QDateTime since)
            : types(std::move(types)), since(std::move(since)), m_index(index)
        {}
        ~Query() override { m_index.running.removeOne(this); }

        bool start() override
        {
            ++starts;
            return m_index.startSucceeds;
        }
        QList<RecentDocument> results() const override { return documents; }

        // The index reports its results (the first or new ones).
        void deliver(const QList<RecentDocument>& found)
        {
            documents = found;
            if (onResults)
                onResults();
        }

        const QStringList types;
        const QDateTime since;
        int starts = 0;
        QList<RecentDocument> documents;

    private:
        FakeRecentDocumentIndex& m_index;
    };

    std::unique_ptr<RecentDocumentQuery> query(const QStringList& types,
                                               const QDateTime& since) override
    {
        auto q = std::make_unique<Query>(*this, types, since);
        running.append(q.get());
        ++made;
        return q;
    }

    // The queries that exist now, oldest first.
    QList<Query*> running;
    int made = 0;
    bool startSucceeds = true;
};

} // namespace vostrel::test
