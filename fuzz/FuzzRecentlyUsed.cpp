// The freedesktop recently-used list (recently-used.xbel), read as the recent
// folders read it, for a few sets of wanted types: the documents found are
// local absolute paths used since the given time, most recent first.

#include "FuzzTarget.h"

#include "platform/linux/RecentlyUsedIndex.h"

#include <QDir>

using namespace vostrel;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray contents = vostrel::fuzz::bytesOf(data, size);
    static const QList<QStringList> typeSets = {
        {QStringLiteral("text/plain")},
        {QStringLiteral("application/octet-stream")},
        {QStringLiteral("image/png"), QStringLiteral("application/pdf"),
         QStringLiteral("inode/directory")},
    };
    static const QList<QDateTime> times = {QDateTime::fromSecsSinceEpoch(0, Qt::UTC),
                                           QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC)};
    for (qsizetype i = 0; i < typeSets.size(); ++i) {
        const QDateTime& since = times.at(i % times.size());
        const std::optional<QList<RecentDocument>> found =
            RecentlyUsedIndex::read(contents, typeSets.at(i), since);
        if (!found)
            return 0;
        for (qsizetype j = 0; j < found->size(); ++j) {
            const RecentDocument& document = found->at(j);
            FUZZ_EXPECT(QDir::isAbsolutePath(document.path));
            FUZZ_EXPECT(document.lastUsed.isValid() && document.lastUsed >= since);
            if (j > 0)
                FUZZ_EXPECT(found->at(j - 1).lastUsed >= document.lastUsed);
        }
    }
    return 0;
}
