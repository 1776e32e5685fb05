// The shortcut name field: the names parsed from the list program's output,
// and the list read from a real child process each time the field shows.

#include "ui/ShortcutField.h"

#include "support/TestEnvironment.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Each test function gets its own temporary home from init(), so the script and its output file
// from program() never outlast one test function or data row.
class TestShortcutField : public QObject
{
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;

    // A program that prints `output` when run with "list" and ends with `status`.
    QString program(const QByteArray& output, int status = 0)
    {
        // The output goes into a separate file that the script copies with cat, so any bytes,
        // including CR and invalid UTF-8, reach the field unchanged.
        const QString data = m_home->path() + u"/list-output"_s;
        QFile out(data);
        if (!out.open(QIODevice::WriteOnly))
            return {};
        out.write(output);
        out.close();
        // Both files sit at fixed paths, so calling program() again rewrites what an existing
        // field runs; listFromProgram uses this to change the list between two shows.
        const QString path = m_home->path() + u"/shortcuts"_s;
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly))
            return {};
        // The script exits with 9 for any first argument other than "list", so a field that calls
        // it another way gets no output and a failing status.
        script.write("#!/bin/sh\n[ \"$1\" = list ] || exit 9\ncat '" + data.toUtf8() + "'\nexit " +
                     QByteArray::number(status) + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    static QStringList rows(QComboBox* picker)
    {
        QStringList out;
        for (int i = 0; i < picker->count(); ++i)
            out << picker->itemText(i);
        return out;
    }

private Q_SLOTS:
    void init() { m_home = std::make_unique<TemporaryHome>(); }
    void cleanup() { m_home.reset(); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("names");
        // Expected names are in code point order, so upper-case names come first: "Beta", "Zeta",
        // "alpha".
        QTest::newRow("sorted, blank lines dropped")
            << QByteArray("Zeta\n\nalpha\nBeta\n") << QStringList{u"Beta"_s, u"Zeta"_s, u"alpha"_s};
        QTest::newRow("spaces kept")
            << QByteArray(" Morning\nMorning \n") << QStringList{u" Morning"_s, u"Morning "_s};
        // Only a lone LF ends a name, and a CR LF pair stays inside it, so "a\r\nb\nc" gives two
        // names; the last name counts without a final line end.
        QTest::newRow("CR LF is no line end")
            << QByteArray("a\r\nb\nc") << QStringList{u"a\r\nb"_s, u"c"_s};
        QTest::newRow("duplicates kept") << QByteArray("x\nx\n") << QStringList{u"x"_s, u"x"_s};
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xff\n") << QStringList{u"caf\uFFFD"_s};
        // The expected order matches comparing composed forms by code point while each name keeps
        // its own form: e plus U+0301 composes to é, so "été" sorts after "éa", and both after
        // "f".
        QTest::newRow("composed forms sort together")
            << QByteArray("e\xcc\x81t\xc3\xa9\nf\n\xc3\xa9"
                          "a\n")
            << QStringList{u"f"_s, u"\u00e9a"_s, u"e\u0301t\u00e9"_s};
        QTest::newRow("nothing") << QByteArray() << QStringList();
    }

    void parse()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, names);
        QCOMPARE(ShortcutField::parseShortcutNames(output), names);
    }

    void listFromProgram()
    {
        ShortcutField field(program("Zeta\n\nalpha\nBeta\n"));
        QSignalSpy loaded(&field, &ShortcutField::listLoaded);
        // With an empty name the picker gains a leading "–" row and selects it.
        field.setName(QString());
        field.show();
        QVERIFY(loaded.wait());
        QCOMPARE(field.available(), (QStringList{u"Beta"_s, u"Zeta"_s, u"alpha"_s}));
        QVERIFY(field.picker()->isVisible());
        QCOMPARE(rows(field.picker()), (QStringList{u"–"_s, u"Beta"_s, u"Zeta"_s, u"alpha"_s}));
        QCOMPARE(field.picker()->currentIndex(), 0);

        QSignalSpy edited(&field, &ShortcutField::nameEdited);
        field.picker()->setCurrentIndex(2);
        // setCurrentIndex alone does not emit activated, which only user interaction does, so the
        // test emits it as a user's choice would.
        Q_EMIT field.picker()->activated(2);
        QCOMPARE(edited.last().first().toString(), u"Zeta"_s);
        QCOMPARE(field.nameField()->text(), u"Zeta"_s);
        // Once a listed name is chosen the "–" row is gone and the rows are just the list.
        QCOMPARE(rows(field.picker()), (QStringList{u"Beta"_s, u"Zeta"_s, u"alpha"_s}));

        // A typed name the list lacks gets a row of its own.
        field.nameField()->selectAll();
        // The whole text was selected, so the typed keys replace "Zeta" with "Other".
        QTest::keyClicks(field.nameField(), u"Other"_s);
        QCOMPARE(edited.last().first().toString(), u"Other"_s);
        QCOMPARE(rows(field.picker()).first(), u"Other"_s);
        QCOMPARE(field.picker()->currentIndex(), 0);

        // Read again when shown again.
        program("Only\n");
        // Hiding and showing again starts a new read of the rewritten script, and wait() returns
        // on that second listLoaded.
        field.hide();
        field.show();
        QVERIFY(loaded.wait());
        QCOMPARE(field.available(), QStringList{u"Only"_s});
    }

    void failingProgram_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("missing") << false << 0 << QStringList();
        // A non-zero exit after output still keeps the names printed before it.
        QTest::newRow("fails after printing") << true << 1 << QStringList{u"Kept"_s};
    }

    // listLoaded must come exactly once even when the program is missing or exits with a non-zero
    // status.
    void failingProgram()
    {
        QFETCH(bool, exists);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        const QString path =
            exists ? program("Kept\n", status) : m_home->path() + u"/no-such-program"_s;
        ShortcutField field(path);
        QSignalSpy loaded(&field, &ShortcutField::listLoaded);
        field.show();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(field.available(), names);
        // The picker shows only when some names were read, while the name field stays visible
        // either way, so a name can still be typed.
        QCOMPARE(field.picker()->isVisible(), !names.isEmpty());
        QVERIFY(field.nameField()->isVisible());
    }
};

QTEST_MAIN(TestShortcutField)
#include "TestShortcutField.moc"
