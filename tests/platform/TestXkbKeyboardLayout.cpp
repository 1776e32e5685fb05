// Finds keys on real xkb keymaps: compiled by name, and the live keymap of an
// X server started for the test.

#include "platform/linux/MacKeyCodes.h"
#include "platform/linux/XkbKeyboardLayout.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

using namespace vostrel;
using namespace Qt::StringLiterals;

class TestXkbKeyboardLayout : public QObject
{
    Q_OBJECT

    static int lookUp(const KeyboardLayout& layout, const QString& character)
    {
        const std::optional<quint16> code = layout.keyCodeForCharacter(character);
        return code ? int(*code) : -1;
    }

private Q_SLOTS:
    void keyTableIsOneToOne()
    {
        QSet<quint32> evdevCodes;
        for (quint16 mac = 0; mac < 128; ++mac) {
            const std::optional<quint32> evdev = MacKeyCodes::evdevCode(mac);
            if (!evdev)
                continue;
            QVERIFY2(!evdevCodes.contains(*evdev), qPrintable(QString::number(mac)));
            evdevCodes.insert(*evdev);
            QCOMPARE(MacKeyCodes::macKeyCode(*evdev), std::optional<quint16>(mac));
        }
        // Every key a character lookup visits is in the table.
        for (quint16 mac = 0; mac <= 50; ++mac)
            QVERIFY(MacKeyCodes::evdevCode(mac).has_value());
    }

    void findsKeysOnNamedLayouts_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("character");
        QTest::addColumn<int>("keyCode");

        const auto row = [](const char* layout, const QString& character, int code) {
            QTest::addRow("%s %s", layout, qPrintable(character))
                << QString::fromLatin1(layout) << QString() << character << code;
        };
        const auto variantRow = [](const char* layout, const char* variant,
                                   const QString& character, int code) {
            QTest::addRow("%s %s %s", layout, variant, qPrintable(character))
                << QString::fromLatin1(layout) << QString::fromLatin1(variant) << character << code;
        };
        // US: the codes are the ANSI names of the keys.
        row("us", u"c"_s, 8);
        row("us", u"C"_s, 8);
        row("us", u"a"_s, 0);
        row("us", u"z"_s, 6);
        row("us", u"0"_s, 29);
        row("us", u"\\"_s, 42);
        row("us", u"`"_s, 50);
        row("us", u"["_s, 33);
        row("us", u";"_s, 41);
        row("us", u"/"_s, 44);
        row("us", u"."_s, 47);
        row("us", u" "_s, 49);
        row("us", u"!"_s, -1);      // needs shift
        row("us", u"\u00E9"_s, -1); // no key types it
        row("us", u"\u2190"_s, -1); // arrow keys lie beyond the searched keys
        row("us", QString(), -1);
        // German: Y and Z swap, umlauts on the punctuation keys.
        row("de", u"z"_s, 16);
        row("de", u"Y"_s, 6);
        row("de", u"\u00E4"_s, 39);
        row("de", u"\u00F6"_s, 41);
        row("de", u"\u00DC"_s, 33);
        row("de", u"\u00DF"_s, 27);
        row("de", u"#"_s, 42);
        row("de", u"-"_s, 44);
        row("de", u"<"_s, 10);
        row("de", u"^"_s, 50); // a dead key shows its accent
        row("de", u"0"_s, 29);
        row("de", u"\\"_s, -1); // needs AltGr
        row("de", u"/"_s, -1);  // needs shift
        row("de", u"["_s, -1);
        // French: AZERTY, digits need shift.
        row("fr", u"a"_s, 12);
        row("fr", u"Q"_s, 0);
        row("fr", u"z"_s, 13);
        row("fr", u"w"_s, 6);
        row("fr", u"m"_s, 41);
        row("fr", u","_s, 46);
        row("fr", u";"_s, 43);
        row("fr", u"&"_s, 18);
        row("fr", u"\u00E9"_s, 19);
        row("fr", u"e\u0301"_s, 19); // canonically equal to the line above
        row("fr", u"\u00C0"_s, 29);
        row("fr", u"^"_s, 33);
        row("fr", u"$"_s, 30);
        row("fr", u"*"_s, 42);
        row("fr", u"1"_s, -1);
        row("fr", u"0"_s, -1);
        // Variants are honoured: Dvorak moves the letters.
        variantRow("us", "dvorak", u"o"_s, 1);
        variantRow("us", "dvorak", u"s"_s, 41);
        variantRow("us", "dvorak", u"z"_s, 44);
    }

    void findsKeysOnNamedLayouts()
    {
        QFETCH(QString, layout);
        QFETCH(QString, variant);
        QFETCH(QString, character);
        QFETCH(int, keyCode);
        const auto keyboard = XkbKeyboardLayout::fromNames(layout, variant);
        QVERIFY(keyboard);
        QCOMPARE(lookUp(*keyboard, character), keyCode);
    }

    void unknownLayoutIsRefused() { QVERIFY(!XkbKeyboardLayout::fromNames(u"no-such-layout"_s)); }

    void noDisplayMeansNoLayout()
    {
        const auto layout = XkbKeyboardLayout::forDisplay(u":31999"_s);
        QCOMPARE(lookUp(*layout, u"a"_s), -1);
    }

    void followsTheKeymapOfTheDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        const QString setxkbmap = QStandardPaths::findExecutable(u"setxkbmap"_s);
        if (xvfb.isEmpty() || setxkbmap.isEmpty())
            QSKIP("Xvfb and setxkbmap are needed");

        // A display number the server picks itself, and no reset when its
        // last client (setxkbmap) leaves: a reset would drop the keymap.
        QProcess server;
        server.start(xvfb, {u"-displayfd"_s, u"1"_s, u"-noreset"_s, u"-nolisten"_s, u"tcp"_s});
        QVERIFY(server.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine(), 20000);
        const QString display = u":"_s + QString::fromLatin1(server.readLine().trimmed());
        const auto cleanup = qScopeGuard([&] {
            server.terminate();
            server.waitForFinished();
        });

        const auto layout = XkbKeyboardLayout::forDisplay(display);
        const auto setLayout = [&](const QString& name) {
            return QProcess::execute(setxkbmap, {u"-display"_s, display, name});
        };
        // Each change of the keymap is seen by the next lookup.
        const struct
        {
            QString layout;
            QString character;
            int keyCode;
        } steps[] = {{u"us"_s, u"z"_s, 6},
                     {u"de"_s, u"z"_s, 16},
                     {u"fr"_s, u"a"_s, 12},
                     {u"us"_s, u"a"_s, 0}};
        for (const auto& step : steps) {
            QCOMPARE(setLayout(step.layout), 0);
            QCOMPARE(lookUp(*layout, step.character), step.keyCode);
        }

        server.terminate();
        QVERIFY(server.waitForFinished());
        QCOMPARE(lookUp(*layout, u"a"_s), -1);
    }
};

QTEST_GUILESS_MAIN(TestXkbKeyboardLayout)
#include "TestXkbKeyboardLayout.moc"
