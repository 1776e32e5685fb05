// "Send Now" of the web request form against an HTTP server on the loopback
// interface, and the form's own rows.

#include "ui/WebRequestEditor.h"

#include "support/HttpRecorder.h"
#include "ui/GrowingTextEdit.h"
#include "ui/TrialRow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Each test function gets a fresh HttpRecorder from init(); cleanup() destroys the editor before
// the server.
class TestWebRequestEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<HttpRecorder> m_server;
    std::unique_ptr<WebRequestEditor> m_editor;
    // The requests the editor reports through edited, in order; last() is the state after the most
    // recent edit.
    QList<WebRequest> m_writes;

    void show(const WebRequest& request)
    {
        // A new editor replaces any earlier one, so each call starts from the given request alone.
        m_editor = std::make_unique<WebRequestEditor>();
        m_editor->setRequest(request);
        // The handler is connected after setRequest, so m_writes holds only changes made after the
        // form was filled.
        connect(m_editor.get(), &WebRequestEditor::edited, this,
                [this](const WebRequest& r) { m_writes << r; });
        m_editor->show();
        // Waiting for exposure makes the visibility checks and simulated clicks act on a window
        // that is on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_editor.get()));
    }

    TrialRow* row() const { return m_editor->sendRow(); }

    WebRequest request(const QString& path, WebRequest::Method method = WebRequest::Method::get)
    {
        WebRequest r;
        // The address comes from the recorder, so requests built here reach the loopback server
        // the test inspects.
        r.url = m_server->url(path);
        r.method = method;
        return r;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<HttpRecorder>();
        m_writes.clear();
    }
    void cleanup()
    {
        m_editor.reset();
        m_server.reset();
    }

    void send_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<TrialRow::Outcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("204") << HttpRecorder::response(204, "No Content")
                             << TrialRow::Outcome::success << u"Status 204"_s;
        QTest::newRow("404") << HttpRecorder::response(404, "Not Found")
                             << TrialRow::Outcome::failure
                             << u"The server answered with status 404 (not found)."_s;
    }

    void send()
    {
        QFETCH(QByteArray, answer);
        QFETCH(TrialRow::Outcome, outcome);
        QFETCH(QString, text);
        // The recorder answers each request with this row's raw HTTP response.
        m_server->answer = [&](const QByteArray&) { return answer; };
        WebRequest r = request(u"/hook"_s, WebRequest::Method::post);
        r.headers = {{QUuid::createUuid(), u"X-Token"_s, u"abc"_s}};
        r.body = u"{\"on\": true}"_s;
        show(r);
        QVERIFY(m_editor->bodyBlock()->isVisible());
        QTest::mouseClick(row()->button(), Qt::LeftButton);
        // Right after the click the row is busy with its button disabled, so the send runs
        // asynchronously and a second click finds no enabled button.
        QVERIFY(row()->isBusy());
        QVERIFY(!row()->button()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!row()->isBusy(), 20000);
        QCOMPARE(row()->outcome(), outcome);
        QCOMPARE(row()->resultText(), text);
        QCOMPARE(m_server->requests.size(), 1);
        const Recorded& sent = m_server->requests.first();
        QCOMPARE(sent.requestLine, QByteArray("POST /hook HTTP/1.1"));
        // The header is looked up by its lower-case name and must have been sent once, with its
        // value.
        QCOMPARE(sent.values("x-token"), QList<QByteArray>{"abc"});
        QCOMPARE(sent.body, QByteArray("{\"on\": true}"));

        // Any edit clears the result.
        QTest::keyClicks(m_editor->headerRows().first().value, u"d"_s);
        QCOMPARE(row()->outcome(), TrialRow::Outcome::none);
        // The typed key lands after "abc", so the written header value becomes "abcd".
        QCOMPARE(m_writes.last().headers.first().value, u"abcd"_s);
    }

    // A header value or name with a line break would let it add headers of
    // its own: such a request is refused before anything is sent.
    void lineBreakInHeader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("CR LF in value") << u"X-A"_s << u"1\r\nX-Injected: yes"_s;
        QTest::newRow("LF in value") << u"X-A"_s << u"1\nX-Injected: yes"_s;
        QTest::newRow("CR in name") << u"X-A\rX-B"_s << u"1"_s;
    }

    void lineBreakInHeader()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        WebRequest r = request(u"/hook"_s);
        r.headers = {{QUuid::createUuid(), name, value}};
        show(r);
        QTest::mouseClick(row()->button(), Qt::LeftButton);
        // The refusal ends like a finished send: the row leaves its busy state with a failure and
        // a non-empty message.
        QTRY_VERIFY_WITH_TIMEOUT(!row()->isBusy(), 20000);
        QCOMPARE(row()->outcome(), TrialRow::Outcome::failure);
        QVERIFY(!row()->resultText().isEmpty());
        // The short wait gives a connection that was started anyway time to reach the recorder
        // before the count is checked.
        QTest::qWait(50);
        QCOMPARE(m_server->connections, 0);
    }

    void blankAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("enabled");
        // An empty address or one of only spaces and tabs disables the button; line breaks alone
        // leave it enabled, and sending then reports the address as invalid.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u"  \t "_s << false;
        QTest::newRow("line breaks") << u"\n\n"_s << true;
        QTest::newRow("address") << u"http://127.0.0.1:1/"_s << true;
    }

    void blankAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, enabled);
        WebRequest r;
        r.url = url;
        show(r);
        // The address row points at port 1 and is never sent; only the "\n\n" row is clicked.
        QCOMPARE(row()->button()->isEnabled(), enabled);
        if (url == u"\n\n") {
            QTest::mouseClick(row()->button(), Qt::LeftButton);
            QTRY_VERIFY(!row()->isBusy());
            QCOMPARE(row()->resultText(), u"The web address is invalid."_s);
        }
    }

    void headersAndBody()
    {
        WebRequest r = request(u"/"_s, WebRequest::Method::post);
        r.body = u"kept"_s;
        show(r);
        QTest::mouseClick(m_editor->addHeaderButton(), Qt::LeftButton);
        QTest::mouseClick(m_editor->addHeaderButton(), Qt::LeftButton);
        QCOMPARE(m_writes.last().headers.size(), 2);
        // Each added header gets a distinct id.
        QVERIFY(m_writes.last().headers[0].id != m_writes.last().headers[1].id);
        QCOMPARE(m_editor->headerRows().size(), 2);
        QTest::keyClicks(m_editor->headerRows().at(1).name, u"B"_s);
        QTest::keyClicks(m_editor->headerRows().at(1).value, u"2"_s);
        QTest::keyClicks(m_editor->headerRows().at(0).name, u"A"_s);
        // The second row's name field is kept to check that removing the first row keeps the
        // remaining row's widgets instead of rebuilding them.
        QLineEdit* second = m_editor->headerRows().at(1).name;
        // Removing the first row, which holds "A" and no value, leaves one header with name "B"
        // and value "2".
        QTest::mouseClick(m_editor->headerRows().at(0).remove, Qt::LeftButton);
        QCOMPARE(m_writes.last().headers.size(), 1);
        QCOMPARE(m_writes.last().headers.first().name, u"B"_s);
        QCOMPARE(m_writes.last().headers.first().value, u"2"_s);
        QCOMPARE(m_editor->headerRows().size(), 1);
        QCOMPARE(m_editor->headerRows().first().name, second);

        // GET hides the body and keeps it.
        QComboBox* method = m_editor->methodPicker();
        // The picker has five methods; index 0 is GET, and index 4 is a method that shows the body
        // again.
        QCOMPARE(method->count(), 5);
        method->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so it is emitted here as a user's choice would.
        Q_EMIT method->activated(0);
        QCOMPARE(m_writes.last().method, WebRequest::Method::get);
        QCOMPARE(m_writes.last().body, u"kept"_s);
        QVERIFY(!m_editor->bodyBlock()->isVisible());
        method->setCurrentIndex(4);
        Q_EMIT method->activated(4);
        // The body set before switching to GET comes back unchanged in the field.
        QVERIFY(m_editor->bodyBlock()->isVisible());
        QCOMPARE(m_editor->bodyField()->toPlainText(), u"kept"_s);
    }
};

QTEST_MAIN(TestWebRequestEditor)
#include "TestWebRequestEditor.moc"
