#pragma once

// The whole content of a file as it was when it was read, in memory of this
// process's own: another program that rewrites or truncates the file
// meanwhile changes nothing here. (A mapping of the file itself would lose
// its pages, and crash the reader, when the file is cut short.)

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <limits>

namespace vostrel {

class FileSnapshot
{
public:
    enum class Status
    {
        read,       // bytes() holds the whole file
        unreadable, // the file could not be opened or read; errorString() says why
        tooLarge,   // the file holds more than the bound given to take()
    };

    static constexpr qint64 unbounded = std::numeric_limits<qint64>::max();

    // Reads the whole file at `path`. A file of more than `maxSize` bytes is
    // refused: a regular file by its size before anything is read, anything
    // else (a pipe, a device) once more than `maxSize` bytes have arrived.
    static FileSnapshot take(const QString& path, qint64 maxSize = unbounded);

    FileSnapshot(FileSnapshot&& other) noexcept;
    FileSnapshot& operator=(FileSnapshot&& other) noexcept;
    FileSnapshot(const FileSnapshot&) = delete;
    FileSnapshot& operator=(const FileSnapshot&) = delete;
    ~FileSnapshot();

    Status status() const { return m_status; }
    bool isRead() const { return m_status == Status::read; }
    QString errorString() const { return m_error; }

    // The content; valid for as long as this snapshot lives.
    QByteArrayView bytes() const { return {m_data, m_size}; }

private:
    FileSnapshot() = default;
    void release();

    Status m_status = Status::unreadable;
    QString m_error;
    const char* m_data = nullptr;
    qsizetype m_size = 0;
    // Either a private sealed copy mapped into memory, or bytes read into m_owned.
    void* m_mapping = nullptr;
    qsizetype m_mappingSize = 0;
    QByteArray m_owned;
};

} // namespace vostrel
