/*
 * Implements the piecewise frame reader and the frame encoder. read() fills the 4-byte header over
 * as many calls as it takes and checks the announced length. It then appends body bytes as they
 * arrive until the body is complete. m_headerFill stays at headerSize while the body fills, so the
 * header is not read twice. It returns to 0 only when a frame completes or its length is refused.
 */
#include "server/FrameReader.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>
#include <utility>

namespace vostrel {

FrameReader::Status FrameReader::read(QIODevice& device)
{
    if (m_headerFill < headerSize) {
        // A short read or a failed one (got <= 0) leaves the fill where it was, and the next call
        // goes on from there.
        const qint64 got = device.read(m_header + m_headerFill, headerSize - m_headerFill);
        if (got > 0)
            m_headerFill += got;
        if (m_headerFill < headerSize)
            return Status::needMore;
        m_length = qFromBigEndian<quint32>(m_header);
        m_body.clear();
        if (m_length < minFrameLength || m_length > maxFrameLength) {
            m_invalidLength = std::exchange(m_length, 0);
            m_headerFill = 0;
            return Status::invalidLength;
        }
    }

    // Only what is there: a peer that announces 16 MiB and sends nothing more
    // costs nothing beyond the header.
    const qint64 missing = qint64(m_length) - m_body.size();
    const qint64 available = qMin(missing, device.bytesAvailable());
    if (available > 0) {
        const qsizetype start = m_body.size();
        m_body.resize(start + available);
        const qint64 got = device.read(m_body.data() + start, available);
        // Shrinks back when read returns fewer bytes or -1, so m_body holds only bytes that
        // actually arrived.
        m_body.resize(start + qMax<qint64>(got, 0));
    }
    if (m_body.size() < qsizetype(m_length))
        return Status::needMore;
    m_headerFill = 0;
    return Status::frame;
}

QByteArray FrameReader::takeBody()
{
    return std::exchange(m_body, QByteArray());
}

QByteArray encodeFrame(const QByteArray& body)
{
    QByteArray frame(FrameReader::headerSize + body.size(), Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(body.size()), frame.data());
    std::memcpy(frame.data() + FrameReader::headerSize, body.constData(), size_t(body.size()));
    return frame;
}

} // namespace vostrel
