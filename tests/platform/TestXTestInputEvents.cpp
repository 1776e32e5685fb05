// Types into a real line edit on an X server started for the test, and
// checks what the window received.

#include "platform/linux/XTestInputEvents.h"
#include "support/XvfbServer.h"

#include <QProcess>
#include <QTest>
#include <QUrl>

#include <xcb/xcb.h>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

// The keyboard mapping of the display, as a list of keysyms.
QList<quint32> keyboardMapping(const QString& display)
{
    // Collects the keysyms of every keycode from min to max into one flat list. An empty list
    // means the connection failed or no reply came, and the test treats that as a failure.
    QList<quint32> out;
    const QByteArray name = display.toLocal8Bit();
    // xcb_connect hands back a connection object even when it fails, so the error check below and
    // the disconnect at the end cover both outcomes.
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        // Asks for the whole keycode range in one request. The count is max - min + 1, so a range
        // of 8..255 asks for 248 keycodes, and the reply holds keysyms_per_keycode entries for
        // each.
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection,
            xcb_get_keyboard_mapping(connection, setup->min_keycode,
                                     setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        if (reply) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i)
                out << syms[i];
            // xcb allocates the reply with malloc, and the caller has to free it.
            free(reply);
        }
    }
    // Runs even when the connection had an error, because that is how xcb releases a failed
    // connection.
    xcb_disconnect(connection);
    return out;
}

// The line edit's window, and what it reported so far.
class Target
{
public:
    // Starts the TYPING_TARGET helper on the given display, with Qt forced onto its xcb backend.
    // The return value only says whether the process started; the caller waits for `ready` to know
    // the window can take input.
    bool start(const QString& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, display);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        m_process.setProcessEnvironment(env);
        // The helper's stderr goes to the test's own stderr, which keeps stdout free for the line
        // protocol parsed in take().
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Output can arrive in pieces. Only complete lines are parsed here, and a partial line
        // stays buffered until the next readyRead.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                take(m_process.readLine().trimmed());
        });
        m_process.start(QStringLiteral(TYPING_TARGET), QStringList());
        return m_process.waitForStarted();
    }

    // The helper never exits by itself, so it is killed and reaped before m_process is destroyed.
    ~Target()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    // These fields are set from the readyRead handler, so they only change while the QTRY macros
    // spin the event loop.
    bool ready = false;
    QString text;
    QString selected;
    // Qt key codes, one for each "key:" line, in the order they arrived.
    QList<int> keys;

private:
    // Text payloads are percent-encoded, so any character, newlines included, survives the line
    // protocol. mid(5) and mid(9) skip the "text:" and "selected:" prefixes. Lines that match no
    // prefix are ignored.
    void take(const QByteArray& line)
    {
        if (line == "ready")
            ready = true;
        else if (line.startsWith("text:"))
            text = QUrl::fromPercentEncoding(line.mid(5));
        else if (line.startsWith("selected:"))
            selected = QUrl::fromPercentEncoding(line.mid(9));
        else if (line.startsWith("key:"))
            keys << line.mid(4).toInt();
    }

    QProcess m_process;
};

} // namespace

class TestXTestInputEvents : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a text and the sizes, in UTF-16 units, of the slices it must be cut into. A
    // slice holds at most 20 units, and a surrogate pair is never split between slices.
    void slices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lengths");

        const QString emoji = u"\U0001F600"_s;
        QTest::newRow("empty") << QString() << QList<int>{};
        QTest::newRow("45 units") << QString(45, u'a') << QList<int>{20, 20, 5};
        QTest::newRow("exactly 20") << QString(20, u'a') << QList<int>{20};
        // 19 letters plus one pair make 21 units. A cut at 20 would split the pair, so the first
        // slice stops at 19, and the pair plus 'b' form a second slice of 3.
        QTest::newRow("pair across the cut stays whole")
            << QString(19, u'a') + emoji + u"b"_s << QList<int>{19, 3};
        // 18 + 2 = 20 exactly, so the pair still fits in the first slice and 'b' is left on its
        // own.
        QTest::newRow("pair right before the cut")
            << QString(18, u'a') + emoji + u"b"_s << QList<int>{20, 1};
        // 12 emoji take 24 units. The first slice holds ten whole pairs (20 units), which leaves
        // 4.
        QTest::newRow("only emoji") << emoji.repeated(12) << QList<int>{20, 4};
        // A high surrogate with no partner stays at the end of its slice: 19 + 1 = 20.
        QTest::newRow("lone high surrogate at the end")
            << QString(19, u'a') + QChar(0xD83D) << QList<int>{20};
    }

    void slices()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, lengths);
        QList<int> got;
        QString joined;
        for (const QStringView slice : XTestInputEvents::slices(text)) {
            got << int(slice.size());
            joined += slice;
            // A slice may end on a high surrogate only where the whole text ends, which happens in
            // the lone-surrogate row.
            QVERIFY(!slice.last().isHighSurrogate() ||
                    slice.data() + slice.size() == text.constEnd());
        }
        QCOMPARE(got, lengths);
        // Joining the slices must give back the text, so nothing is dropped or repeated.
        QCOMPARE(joined, text);
    }

    void noDisplayNoPosting()
    {
        // With DISPLAY unset, the default constructor has no display to open. The old value is put
        // back afterwards so that later tests are not affected.
        const QByteArray saved = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        XTestInputEvents none;
        QVERIFY(!none.canPost());
        none.typeUnicodeText(u"ignored"_s); // does nothing, and does not crash
        qputenv("DISPLAY", saved);

        // No server is expected on :31999, so the connection fails.
        XTestInputEvents missing(u":31999"_s);
        QVERIFY(!missing.canPost());
    }

    void typesIntoARealWindow()
    {
        test::XvfbServer server;
        QVERIFY2(server.start(), qPrintable(server.error()));
        // The mapping taken before any typing, compared at the end to check that borrowed keycodes
        // are given back.
        const QList<quint32> mapping = keyboardMapping(server.display());
        QVERIFY(!mapping.isEmpty());

        Target target;
        QVERIFY(target.start(server.display()));
        // The helper prints "ready" once its line edit takes input; keys posted before that would
        // be lost.
        QTRY_VERIFY_WITH_TIMEOUT(target.ready, 20000);

        XTestInputEvents events(server.display());
        QVERIFY(events.canPost());

        // Shifted and unshifted keys of the layout, characters it lacks, an
        // emoji beyond the Basic Multilingual Plane, more than one slice.
        const QString text =
            u"Hello, World! gr\u00FC\u00DFe na\u00EFve \u2713 \U0001F600 \u65E5\u672C"_s;
        events.typeUnicodeText(text);
        // Comparing the whole text catches any character that was dropped or reordered.
        QTRY_COMPARE_WITH_TIMEOUT(target.text, text, 10000);

        // Command-A is Control+A: select all.
        events.postKeyStroke(0, InputEvents::command);
        QTRY_COMPARE(target.selected, text);
        // Delete (backspace) without modifiers clears the selection.
        events.postKeyStroke(51, 0);
        QTRY_COMPARE(target.text, QString());

        // Counting starts from the current size, because key events from the typing above may
        // already be in the list.
        const qsizetype before = target.keys.size();
        events.postMediaKey(InputEvents::playPauseKey);
        events.postMediaKey(InputEvents::nextTrackKey);
        events.postMediaKey(InputEvents::previousTrackKey);
        QTRY_COMPARE(target.keys.size(), before + 3);
        const QList<int> media = target.keys.mid(before);
        // Each media key must arrive exactly once, in the order it was posted, as the matching Qt
        // key.
        QCOMPARE(media, (QList<int>{Qt::Key_MediaPlay, Qt::Key_MediaNext, Qt::Key_MediaPrevious}));

        // The keys lent for missing characters get their empty mapping back.
        QTRY_COMPARE_WITH_TIMEOUT(keyboardMapping(server.display()), mapping, 10000);
    }
};

// The test process itself needs no GUI application, since the window lives in the helper process.
QTEST_GUILESS_MAIN(TestXTestInputEvents)
#include "TestXTestInputEvents.moc"
