// The hotkey recorder in a window with a text field and a window shortcut,
// fed key events as the X11 platform delivers them (with scan codes): what
// it records, that recorded keys reach nothing else, and that a recorded
// shortcut names the same physical key the input events post.

#include "ui/HotkeyRecorder.h"

#include "platform/linux/MacKeyCodes.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace vostrel;
using namespace Qt::StringLiterals;

// Declares Qt GUI's exported function that runs the shortcut-override step a platform key event
// goes through; press() treats a true result as the key having been taken by a shortcut and sends
// no key events.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k,
                                               Qt::KeyboardModifiers mods, const QString& text,
                                               bool autorep, ushort count);

// Lets KeypadHotkey values be used as a QTest data column.
Q_DECLARE_METATYPE(KeypadHotkey)

namespace {

// X keycodes of a US keyboard (evdev + 8).
constexpr quint32 scanA = 38, scanEscape = 9, scanBackspace = 22, scanShift = 50, scanSpace = 65,
                  scanF5 = 71, scanSemicolon = 47;

} // namespace

class TestHotkeyRecorder : public QObject
{
    Q_OBJECT

    std::unique_ptr<QMainWindow> m_window;
    // Owned by the central widget, not by this test; clickOrHidingStops deletes it directly.
    HotkeyRecorder* m_recorder = nullptr;
    QLineEdit* m_field = nullptr;
    QAction* m_shortcut = nullptr;
    // Every hotkey the recorder emits through recorded, in order; cleared in init.
    QList<KeypadHotkey> m_recorded;

    // A key press and release as the platform hands them over: the shortcut
    // check first, then the events to the focused widget.
    void press(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode, const QString& text)
    {
        // With no focus widget the window itself receives the press.
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get();
        // Timestamp 0, no auto-repeat, a count of 1.
        if (qt_sendShortcutOverrideEvent(m_window->windowHandle(), 0, key, modifiers, text, false,
                                         1))
            return;
        // The native scan code is passed along; the native virtual key and native modifiers are 0.
        QKeyEvent down(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
        // The focus widget is looked up again because handling the press can move the focus.
        QApplication::sendEvent(
            QApplication::focusWidget() ? QApplication::focusWidget() : m_window.get(), &up);
    }

private Q_SLOTS:
    // The window's action carries Ctrl+Shift+A and Esc, the same keys as two rows of records_data,
    // so those rows show that recording takes precedence over a window shortcut. The recorder
    // starts with the hotkey ⌘C, which is the text it is expected to show after recording, since
    // nothing here hands it a new one.
    void init()
    {
        m_window = std::make_unique<QMainWindow>();
        auto* central = new QWidget(m_window.get());
        auto* layout = new QVBoxLayout(central);
        m_field = new QLineEdit(central);
        layout->addWidget(m_field);
        m_recorder = new HotkeyRecorder(central);
        layout->addWidget(m_recorder);
        m_window->setCentralWidget(central);
        m_shortcut = new QAction(m_window.get());
        m_shortcut->setShortcuts({QKeySequence(u"Ctrl+Shift+A"_s), QKeySequence(u"Esc"_s)});
        m_window->addAction(m_shortcut);
        m_recorded.clear();
        connect(m_recorder, &HotkeyRecorder::recorded, this,
                [this](const KeypadHotkey& h) { m_recorded << h; });
        m_recorder->setHotkey({8, KeypadHotkey::Modifiers{1}, u"⌘C"_s});
        m_window->show();
        // Either activation or mere exposure is accepted, since not every window manager activates
        // the window.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()) ||
                QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        // Focus starts in the text field, so keys typed outside recording land there.
        m_field->setFocus();
    }
    void cleanup() { m_window.reset(); }

    // The rows pair Ctrl with modifier bit 1, Shift with 2, Alt with 4 and Meta with 8, so
    // Ctrl+Shift gives 3 and Super+Alt gives 12. The hotkey's keyCode follows the physical key,
    // not the character it types.
    void records_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<KeypadHotkey>("hotkey");
        QTest::newRow("Ctrl+Shift+A")
            << int(Qt::Key_A) << int(Qt::ControlModifier | Qt::ShiftModifier) << scanA
            << u"\u0001"_s << KeypadHotkey{0, KeypadHotkey::Modifiers{3}, u"⇧⌘A"_s};
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << scanEscape << u"\u001b"_s
                                << KeypadHotkey{53, KeypadHotkey::Modifiers{}, u"⎋"_s};
        QTest::newRow("Super+Alt+Backspace")
            << int(Qt::Key_Backspace) << int(Qt::MetaModifier | Qt::AltModifier) << scanBackspace
            << u"\b"_s << KeypadHotkey{51, KeypadHotkey::Modifiers{12}, u"⌃⌥⌫"_s};
        QTest::newRow("Space") << int(Qt::Key_Space) << 0 << scanSpace << u" "_s
                               << KeypadHotkey{49, KeypadHotkey::Modifiers{}, u"Space"_s};
        QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::ControlModifier) << scanF5 << QString()
                            << KeypadHotkey{96, KeypadHotkey::Modifiers{1}, u"⌘F5"_s};
        // The key's place is kept, whatever the layout types there.
        QTest::newRow("ö on the semicolon key")
            << int(Qt::Key_Odiaeresis) << 0 << scanSemicolon << u"ö"_s
            << KeypadHotkey{41, KeypadHotkey::Modifiers{}, u"Ö"_s};
        // Alt+ß records the key's upper-case form, "SS", in the hotkey text.
        QTest::newRow("ß upper-cases to SS")
            << int(Qt::Key_ssharp) << int(Qt::AltModifier) << quint32(20) << u"ß"_s
            << KeypadHotkey{27, KeypadHotkey::Modifiers{4}, u"⌥SS"_s};
        // Without a scan code (another platform) the common keys still map.
        QTest::newRow("no scan code")
            << int(Qt::Key_C) << int(Qt::ControlModifier) << 0u << u"\u0003"_s
            << KeypadHotkey{8, KeypadHotkey::Modifiers{1}, u"⌘C"_s};
    }

    // Recording starts with a click, then focus goes back to the field, so the recorder must catch
    // the key while another widget has the focus. One press must yield exactly one hotkey, end
    // recording, and reach neither the shortcut nor the field.
    void records()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(QString, text);
        QFETCH(KeypadHotkey, hotkey);
        QSignalSpy fired(m_shortcut, &QAction::triggered);
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(m_recorder->text(), u"Press keys…"_s);
        m_field->setFocus();

        press(key, Qt::KeyboardModifiers(modifiers), scanCode, text);
        QCOMPARE(m_recorded, QList<KeypadHotkey>{hotkey});
        QVERIFY(!m_recorder->isRecording());
        // The recorder shows what its owner hands back, not what it recorded.
        QCOMPARE(m_recorder->text(), u"⌘C"_s);
        // Nothing else saw the key.
        QCOMPARE(fired.count(), 0);
        QCOMPARE(m_field->text(), QString());

        // The key posted back is the key pressed.
        if (scanCode)
            QCOMPARE(MacKeyCodes::evdevCode(hotkey.keyCode),
                     scanCode - MacKeyCodes::xkbKeycodeOffset);

        // Recording is over: keys go where they went before.
        press(Qt::Key_X, Qt::NoModifier, 53, u"x"_s);
        QCOMPARE(m_field->text(), u"x"_s);
        press(Qt::Key_Escape, Qt::NoModifier, scanEscape, u"\u001b"_s);
        QCOMPARE(fired.count(), 1);
        // Neither key after recording produced a second hotkey.
        QCOMPARE(m_recorded.size(), 1);
    }

    // Shift or Control pressed alone records nothing and recording continues; the next real key is
    // recorded with its modifiers, here Shift (bit 2) with A.
    void modifierAloneWaits()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        press(Qt::Key_Shift, Qt::ShiftModifier, scanShift, QString());
        press(Qt::Key_Control, Qt::ControlModifier, 37, QString());
        QVERIFY(m_recorded.isEmpty());
        QVERIFY(m_recorder->isRecording());
        press(Qt::Key_A, Qt::ShiftModifier, scanA, u"A"_s);
        const QList<KeypadHotkey> shiftA{KeypadHotkey{0, KeypadHotkey::Modifiers{2}, u"⇧A"_s}};
        QCOMPARE(m_recorded, shiftA);
        QCOMPARE(m_field->text(), QString());
    }

    // Recording ends on a second click, on hiding, and on deletion; each time the next typed
    // letter must reach the field, which builds up "a", "ab", then "abc".
    void clickOrHidingStops()
    {
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QVERIFY(m_recorder->isRecording());
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        QVERIFY(!m_recorder->isRecording());
        m_field->setFocus();
        press(Qt::Key_A, Qt::NoModifier, scanA, u"a"_s);
        QVERIFY(m_recorded.isEmpty());
        QCOMPARE(m_field->text(), u"a"_s);

        QTest::mouseClick(m_recorder, Qt::LeftButton);
        m_field->setFocus();
        m_recorder->hide();
        QVERIFY(!m_recorder->isRecording());
        press(Qt::Key_B, Qt::NoModifier, 56, u"b"_s);
        QVERIFY(m_recorded.isEmpty());
        QCOMPARE(m_field->text(), u"ab"_s);

        // A recorder gone while recording leaves no filter behind.
        m_recorder->show();
        QTest::mouseClick(m_recorder, Qt::LeftButton);
        m_field->setFocus();
        // Deleting the recorder while it is recording must leave no event filter behind that would
        // swallow the next key.
        delete m_recorder;
        press(Qt::Key_C, Qt::NoModifier, 54, u"c"_s);
        QCOMPARE(m_field->text(), u"abc"_s);
    }
};

QTEST_MAIN(TestHotkeyRecorder)
#include "TestHotkeyRecorder.moc"
