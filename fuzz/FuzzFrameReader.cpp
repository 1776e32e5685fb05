// The frame reader of a device connection, fed an arbitrary byte stream that
// arrives in arbitrary pieces. The first two bytes of an input choose where
// the stream is cut; the rest is the stream.
//
// Whatever the cuts, the reader must hand out the same frames, and refuse the
// same length, as one reading of the whole stream at once; no body may exceed
// the limit, and nothing may be read past the end of a frame.

#include "FuzzTarget.h"

#include "server/FrameReader.h"

#include <QIODevice>
#include <QList>
#include <QtEndian>

#include <cstring>
#include <variant>

using namespace vostrel;

namespace {

// A stream whose bytes become readable piece by piece, like a socket's.
class Trickle final : public QIODevice
{
public:
    explicit Trickle(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override
    {
        return (m_arrived - m_position) + QIODevice::bytesAvailable();
    }
    void arrive(qsizetype count) { m_arrived = qMin(m_data.size(), m_arrived + count); }
    bool hasArrivedAll() const { return m_arrived == m_data.size(); }
    qsizetype consumed() const { return m_position - QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 count = qMin(max, qint64(m_arrived - m_position));
        std::memcpy(out, m_data.constData() + m_position, size_t(count));
        m_position += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qsizetype m_position = 0;
    qsizetype m_arrived = 0;
};

struct InvalidLength
{
    quint32 length;
    bool operator==(const InvalidLength&) const = default;
};
using Event = std::variant<QByteArray, InvalidLength>;

// The stream read in one go, by the rules alone: the events, and whether it
// ends inside a frame.
QList<Event> readWhole(const QByteArray& stream, bool* insideFrame)
{
    QList<Event> events;
    qsizetype at = 0;
    *insideFrame = false;
    while (stream.size() - at >= FrameReader::headerSize) {
        const quint32 length = qFromBigEndian<quint32>(stream.constData() + at);
        if (length < FrameReader::minFrameLength || length > FrameReader::maxFrameLength) {
            events.append(InvalidLength{length});
            return events;
        }
        if (stream.size() - at - FrameReader::headerSize < qsizetype(length)) {
            *insideFrame = true;
            return events;
        }
        events.append(stream.mid(at + FrameReader::headerSize, length));
        at += FrameReader::headerSize + length;
    }
    *insideFrame = at < stream.size();
    return events;
}

// Piece sizes from a small generator seeded by the input: mostly a few
// bytes, sometimes none, sometimes many.
class Cuts
{
public:
    explicit Cuts(quint32 seed) : m_state(seed | 1) {}
    qsizetype next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        switch (m_state % 8) {
        case 0:
            return 0;
        case 1:
            return qsizetype(m_state >> 8) % 4096;
        default:
            return 1 + qsizetype(m_state >> 8) % 7;
        }
    }

private:
    quint32 m_state;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    vostrel::fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const quint32 seed = quint32(data[0]) | (quint32(data[1]) << 8);
    Cuts cuts(seed);
    const QByteArray stream(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    bool endsInsideFrame = false;
    const QList<Event> expected = readWhole(stream, &endsInsideFrame);

    Trickle device(stream);
    FrameReader reader;
    QList<Event> events;
    bool dropped = false;
    while (!dropped) {
        const bool lastPiece = device.hasArrivedAll();
        for (;;) {
            const FrameReader::Status status = reader.read(device);
            if (status == FrameReader::Status::needMore)
                break;
            if (status == FrameReader::Status::invalidLength) {
                events.append(InvalidLength{reader.invalidLength()});
                // The connection drops the stream here.
                dropped = true;
                break;
            }
            const QByteArray body = reader.takeBody();
            FUZZ_EXPECT(body.size() >= qsizetype(FrameReader::minFrameLength));
            FUZZ_EXPECT(body.size() <= qsizetype(FrameReader::maxFrameLength));
            events.append(body);
        }
        if (lastPiece)
            break;
        device.arrive(cuts.next());
    }

    FUZZ_EXPECT(events == expected);
    if (!dropped) {
        FUZZ_EXPECT(device.consumed() == stream.size());
        FUZZ_EXPECT(reader.isInsideFrame() == endsInsideFrame);
    }
    return 0;
}
