/*
 * Connects to an X server over xcb and writes window properties the way an EWMH window manager and
 * its client apps would. The constructor finds the root window of the screen named by the display
 * string. createWindow makes a small window under that root and sets WM_CLASS, _GTK_APPLICATION_ID
 * and _NET_WM_PID from the spec. setClientList and setActiveWindow write to the root itself. Every
 * write goes through setProperty in replace mode and is followed by a flush, so the requests reach
 * the server before the call returns.
 */
#include "support/FakeWindowManager.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace vostrel::test {

FakeWindowManager::FakeWindowManager(const QByteArray& display)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    // On failure the connection is released and m_connection stays null, which isConnected()
    // reports.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Screens come in order, so this steps to the one xcb_connect picked from the display name:
    // ":1.1" gives screenNumber 1 and one step.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
}

FakeWindowManager::~FakeWindowManager()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

quint32 FakeWindowManager::atom(const char* name) const
{
    // only_if_exists is 0, so a missing atom is created. A failed reply yields 0. xcb allocates
    // the reply with malloc, hence std::free.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
    const quint32 value = reply ? reply->atom : 0;
    std::free(reply);
    return value;
}

void FakeWindowManager::setProperty(quint32 window, quint32 property, quint32 type, int format,
                                    const void* data, quint32 count)
{
    // format is bits per item (8 or 32), and count is in items, not bytes.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, property, type, quint8(format),
                        count, data);
}

quint32 FakeWindowManager::createWindow(const Window& spec)
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The window is 10x10 at the origin, with no border and the parent's depth and visual. It is
    // never mapped.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (!spec.wmInstance.isEmpty() || !spec.wmClass.isEmpty()) {
        // WM_CLASS holds two NUL-terminated strings, instance first: instance "term" and class
        // "Term" give 10 bytes.
        const QByteArray value = spec.wmInstance + '\0' + spec.wmClass + '\0';
        setProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, value.constData(),
                    quint32(value.size()));
    }
    if (!spec.gtkApplicationID.isEmpty())
        setProperty(window, atom("_GTK_APPLICATION_ID"), atom("UTF8_STRING"), 8,
                    spec.gtkApplicationID.constData(), quint32(spec.gtkApplicationID.size()));
    if (spec.processID) {
        // The id is copied into a 32-bit local because format 32 reads data as an array of 32-bit
        // items.
        const quint32 pid = *spec.processID;
        setProperty(window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, &pid, 1);
    }
    xcb_flush(m_connection);
    return window;
}

void FakeWindowManager::setClientList(const QList<quint32>& windows)
{
    // QList stores its items contiguously, so constData() serves as the array of 32-bit window
    // ids. An empty list writes an empty property.
    setProperty(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, windows.constData(),
                quint32(windows.size()));
    xcb_flush(m_connection);
}

void FakeWindowManager::setActiveWindow(quint32 window)
{
    setProperty(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, &window, 1);
    xcb_flush(m_connection);
}

} // namespace vostrel::test
