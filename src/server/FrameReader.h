#pragma once

// Frames on a byte stream: a 4-byte big-endian body length from 1 to 16 MiB,
// then the body. FrameReader takes frames off a device piece by piece: the
// length is checked before anything is set aside for the body, and the body
// grows only by the bytes that have actually arrived.

#include <QByteArray>

class QIODevice;

namespace vostrel {

class FrameReader
{
public:
    static constexpr quint32 minFrameLength = 1;
    static constexpr quint32 maxFrameLength = 16'777'216;
    static constexpr qsizetype headerSize = 4;

    enum class Status
    {
        needMore,      // everything available was consumed; no complete frame yet
        frame,         // a complete body is ready in takeBody()
        invalidLength, // the header announced a length outside the limits
    };

    // Reads from `device` up to the end of the current frame, never further.
    // After `frame`, call read() again for the next frame. After
    // `invalidLength` the stream is out of step and should be dropped;
    // invalidLength() holds the value, and the reader itself starts afresh
    // with a header, so it never hands out a body for the refused length.
    Status read(QIODevice& device);

    QByteArray takeBody();
    quint32 invalidLength() const { return m_invalidLength; }

    // True while a header or a body has been started but not finished.
    bool isInsideFrame() const { return m_headerFill > 0; }

private:
    char m_header[headerSize] = {};
    qsizetype m_headerFill = 0;
    quint32 m_length = 0;
    quint32 m_invalidLength = 0;
    QByteArray m_body;
};

// The frame for one body: its length as 4 big-endian bytes, then the body.
QByteArray encodeFrame(const QByteArray& body);

} // namespace vostrel
