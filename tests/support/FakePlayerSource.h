#pragma once

// Media players for tests: the test sends the reports, and answers the
// track questions and artwork exports when it chooses. Every question is
// recorded.

#include "platform/PlayerSource.h"

#include <QFile>
#include <QList>
#include <QStringList>

namespace vostrel::test {

class FakePlayerSource final : public PlayerSource
{
public:
    struct Export
    {
        QString player;
        QString path;
        ExportHandler done;
    };

    void start(ReportHandler onReport) override
    {
        ++starts;
        m_onReport = std::move(onReport);
    }
    bool hasMusicPlayer() const override { return musicRunning; }
    void queryMusicTrack(TrackHandler done) override { queries.append(std::move(done)); }
    void exportArtwork(const QString& player, const QString& path, ExportHandler done) override
    {
        exports.append(Export{player, path, std::move(done)});
    }

    void report(const Report& r) const
    {
        if (m_onReport)
            m_onReport(r);
    }

    // Answers the oldest open question.
    void answerQuery(std::optional<TrackAnswer> answer) { queries.takeFirst()(std::move(answer)); }

    // Ends the oldest open export, writing `bytes` into its file first when
    // the answer is "ok".
    void finishExport(const std::optional<QString>& answer, const QByteArray& bytes = {})
    {
        Export e = exports.takeFirst();
        if (answer == QStringLiteral("ok")) {
            QFile file(e.path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
                file.write(bytes);
        }
        e.done(answer);
    }

    bool musicRunning = true;
    int starts = 0;
    QList<TrackHandler> queries;
    QList<Export> exports;

private:
    ReportHandler m_onReport;
};

} // namespace vostrel::test
