/*
 * Tests for FrameReader and encodeFrame, the framing in which each body follows a 4-byte
 * big-endian length. Stream is an in-memory sequential device that hands out only the bytes
 * delivered so far, the way a socket does. The tests feed it pieces and call read() repeatedly:
 * each frame status is followed by takeBody(), and needMore means wait for more input. They cover
 * split input, the accepted lengths from 1 to 16777216, and recovery after a refused length, which
 * leaves the bytes after the header unread.
 */
#include "server/FrameReader.h"

#include <QIODevice>
#include <QTest>
#include <QtEndian>

#include <cstring>

using namespace vostrel;

namespace {

// A device whose bytes arrive in pieces, as a socket's do.
class Stream final : public QIODevice
{
public:
    Stream() { open(QIODevice::ReadOnly); }
    void arrive(const QByteArray& bytes)
    {
        // New bytes are appended to what is still unread, and readyRead is raised just as a socket
        // would.
        m_data += bytes;
        Q_EMIT readyRead();
    }
    qint64 bytesAvailable() const override
    {
        // The unread part of m_data is added to whatever QIODevice has already pulled into its own
        // buffer, which gives the true total.
        return m_data.size() - m_pos + QIODevice::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Returns only what has arrived, possibly 0. It never reports the end of the stream or an
        // error.
        const qint64 n = qMin(maxSize, qint64(m_data.size() - m_pos));
        std::memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    // The device is open for reading only, so writing fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

QByteArray header(quint32 length)
{
    // A bare header with no body, so tests can send lengths that encodeFrame would not produce.
    QByteArray h(4, Qt::Uninitialized);
    qToBigEndian(length, h.data());
    return h;
}

} // namespace

class TestFrameReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodesBigEndianLength()
    {
        QCOMPARE(encodeFrame("ab"), QByteArray("\x00\x00\x00\x02"
                                               "ab",
                                               6));
        // 300 is 0x12c, so the header bytes are 00 00 01 2c.
        QCOMPARE(encodeFrame(QByteArray(300, 'x')).left(4), QByteArray("\x00\x00\x01\x2c", 4));
    }

    // However the bytes are cut into pieces, each frame comes out once, in order.
    void reassemblesFrames_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("all at once") << 1000;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("split inside headers") << 3;
        // The four frames make 9 + 5 + 44 + 8 = 66 bytes. Pieces of 3 bytes cut through headers,
        // and pieces of 7 bytes hold the end of one frame and the start of the next.
        QTest::newRow("split across frames") << 7;
    }

    void reassemblesFrames()
    {
        QFETCH(int, pieceSize);
        const QList<QByteArray> bodies = {"first", "x", QByteArray(40, 'y'), "last"};
        QByteArray stream;
        for (const QByteArray& body : bodies)
            stream += encodeFrame(body);

        Stream device;
        FrameReader reader;
        QList<QByteArray> out;
        for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
            device.arrive(stream.mid(at, pieceSize));
            FrameReader::Status status;
            // Every complete frame is drained after each piece. The loop must then stop on
            // needMore and never on an error.
            while ((status = reader.read(device)) == FrameReader::Status::frame)
                out.append(reader.takeBody());
            QCOMPARE(status, FrameReader::Status::needMore);
        }
        QCOMPARE(out, bodies);
        QVERIFY(!reader.isInsideFrame());
    }

    void lengthLimits_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("0") << quint32(0) << false;
        QTest::newRow("1") << quint32(1) << true;
        QTest::newRow("16777216") << quint32(16'777'216) << true;
        QTest::newRow("16777217") << quint32(16'777'217) << false;
        QTest::newRow("4294967295") << quint32(0xFFFFFFFF) << false;
    }

    void lengthLimits()
    {
        QFETCH(quint32, length);
        QFETCH(bool, accepted);
        Stream device;
        FrameReader reader;
        device.arrive(header(length) + "abc");
        if (!accepted) {
            QCOMPARE(reader.read(device), FrameReader::Status::invalidLength);
            QCOMPARE(reader.invalidLength(), length);
            // Refused on the header alone: nothing after it was taken.
            QCOMPARE(device.bytesAvailable(), 3);
            return;
        }
        // The body is "abc" padded with 'z' and cut to the length: for length 1 it is "a".
        const QByteArray body =
            QByteArray(QByteArray("abc") + QByteArray(qsizetype(length), 'z')).left(length);
        if (length <= 3) {
            QCOMPARE(reader.read(device), FrameReader::Status::frame);
            QCOMPARE(reader.takeBody(), body);
            return;
        }
        // The header and 3 body bytes are in, so the reader waits for the rest of the body.
        QCOMPARE(reader.read(device), FrameReader::Status::needMore);
        QVERIFY(reader.isInsideFrame());
        device.arrive(body.mid(3));
        QCOMPARE(reader.read(device), FrameReader::Status::frame);
        QVERIFY(reader.takeBody() == body);
    }

    // Whoever calls the reader again after a refusal gets no body for the
    // refused length: it starts over with a header.
    void startsAfreshAfterARefusal_data()
    {
        QTest::addColumn<quint32>("length");
        QTest::newRow("0") << quint32(0);
        QTest::newRow("16777217") << quint32(16'777'217);
    }

    void startsAfreshAfterARefusal()
    {
        QFETCH(quint32, length);
        Stream device;
        FrameReader reader;
        device.arrive(encodeFrame("first"));
        QCOMPARE(reader.read(device), FrameReader::Status::frame);
        QCOMPARE(reader.takeBody(), QByteArray("first"));
        device.arrive(header(length));
        QCOMPARE(reader.read(device), FrameReader::Status::invalidLength);
        QCOMPARE(reader.invalidLength(), length);
        QVERIFY(!reader.isInsideFrame());
        // With no input after the refusal, the reader reports needMore and holds no stale body.
        QCOMPARE(reader.read(device), FrameReader::Status::needMore);
        QVERIFY(reader.takeBody().isEmpty());
        device.arrive(encodeFrame("next"));
        QCOMPARE(reader.read(device), FrameReader::Status::frame);
        QCOMPARE(reader.takeBody(), QByteArray("next"));
        // The refused length is still reported after a good frame has been read.
        QCOMPARE(reader.invalidLength(), length);
    }

    // A frame that stops in the middle is reported as unfinished.
    void unfinishedFrame()
    {
        Stream device;
        FrameReader reader;
        QVERIFY(!reader.isInsideFrame());
        // Two bytes of a header already count as being inside a frame.
        device.arrive(header(10).left(2));
        QCOMPARE(reader.read(device), FrameReader::Status::needMore);
        QVERIFY(reader.isInsideFrame());
        // The rest of the header and 5 of the 10 body bytes arrive, which is still not enough for
        // a frame.
        device.arrive(header(10).mid(2) + "12345");
        QCOMPARE(reader.read(device), FrameReader::Status::needMore);
        QVERIFY(reader.isInsideFrame());
    }
};

QTEST_GUILESS_MAIN(TestFrameReader)
#include "TestFrameReader.moc"
