#pragma once

// The form of a web-request action: address, method, header rows, a body
// for every method but GET, and "Send Now", which sends the request from
// this computer through the runner key presses use and shows the status or
// the error. Any change of the request clears the result shown; the result
// of a request still on its way never reaches a closed form.

#include "model/KeypadAction.h"
#include "services/Operation.h"
#include "ui/KeyedRows.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vostrel {

class GrowingTextEdit;
class TrialRow;

class WebRequestEditor final : public QWidget
{
    Q_OBJECT

public:
    explicit WebRequestEditor(QWidget* parent = nullptr);
    ~WebRequestEditor() override;

    void setRequest(const WebRequest& request);
    const WebRequest& request() const { return m_request; }

    void addHeader();
    void removeHeader(const QUuid& id);
    void send();
    bool isSending() const { return m_sending.isRunning(); }

    // Blank for Send Now: nothing but spaces and tabs.
    static bool isBlankAddress(const QString& url);

    GrowingTextEdit* urlField() const { return m_url; }
    QComboBox* methodPicker() const { return m_method; }
    QWidget* bodyBlock() const { return m_bodyBlock; }
    GrowingTextEdit* bodyField() const { return m_body; }
    QToolButton* addHeaderButton() const { return m_addHeader; }
    TrialRow* sendRow() const { return m_row; }
    // The header rows in order: name field, value field, remove button.
    struct HeaderRow
    {
        QWidget* row = nullptr;
        QLineEdit* name = nullptr;
        QLineEdit* value = nullptr;
        QToolButton* remove = nullptr;
    };
    QList<HeaderRow> headerRows() const;

Q_SIGNALS:
    void edited(const vostrel::WebRequest& request);

private:
    void write(const WebRequest& request);
    void requestChanged(const WebRequest& before);
    void syncHeaderRows();
    HeaderRow makeHeaderRow(const QUuid& id);

    WebRequest m_request;
    GrowingTextEdit* m_url = nullptr;
    QComboBox* m_method = nullptr;
    QVBoxLayout* m_headersLayout = nullptr;
    KeyedRows<HeaderRow> m_rows;
    QToolButton* m_addHeader = nullptr;
    QWidget* m_bodyBlock = nullptr;
    GrowingTextEdit* m_body = nullptr;
    TrialRow* m_row = nullptr;
    Operation m_sending;
};

} // namespace vostrel
