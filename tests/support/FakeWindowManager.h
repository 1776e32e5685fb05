#pragma once

// Plays the window manager on a test's X server: makes windows that carry the
// properties apps give them (WM_CLASS, _GTK_APPLICATION_ID, _NET_WM_PID) and
// publishes the managed windows and the focused one on the root window
// (_NET_CLIENT_LIST, _NET_ACTIVE_WINDOW), as an EWMH window manager does.

#include <QByteArray>
#include <QList>

#include <optional>

struct xcb_connection_t;

namespace vostrel::test {

class FakeWindowManager
{
public:
    struct Window
    {
        QByteArray wmInstance;
        QByteArray wmClass;
        QByteArray gtkApplicationID;
        std::optional<quint32> processID;
    };

    explicit FakeWindowManager(const QByteArray& display);
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    quint32 createWindow(const Window& window);
    void setClientList(const QList<quint32>& windows);
    // 0 for no window in front.
    void setActiveWindow(quint32 window);

private:
    quint32 atom(const char* name) const;
    void setProperty(quint32 window, quint32 property, quint32 type, int format, const void* data,
                     quint32 count);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
};

} // namespace vostrel::test
