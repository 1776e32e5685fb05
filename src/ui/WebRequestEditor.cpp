/*
 * Keeps the edited WebRequest in m_request and mirrors it in the widgets. Each user edit copies
 * m_request, changes one field and hands the copy to write, which stores it, rebuilds the header
 * rows, runs requestChanged and emits edited. setRequest loads a request from outside the same way
 * but never emits edited. requestChanged shows the body for every method but GET, clears the trial
 * result and enables Send Now only for a non-blank address. Header rows are keyed by header id,
 * and send reports the runner's status or error in the TrialRow.
 */
#include "ui/WebRequestEditor.h"

#include "services/WebRequestRunner.h"
#include "ui/FormText.h"
#include "ui/GrowingTextEdit.h"
#include "ui/SymbolIcons.h"
#include "ui/TrialRow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vostrel {

namespace {} // namespace

WebRequestEditor::WebRequestEditor(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    layout->addWidget(new QLabel(tr("URL"), this));
    m_url = new GrowingTextEdit(1, 3, this);
    m_url->setAccessibleName(tr("URL"));
    m_url->setPrompt(QStringLiteral("https://example.com/webhook"));
    layout->addWidget(m_url);
    connect(m_url, &GrowingTextEdit::textEdited, this, [this](const QString& text) {
        // Each handler copies the whole request and changes one field, so write always receives a
        // complete request.
        WebRequest next = m_request;
        next.url = text;
        write(next);
    });

    auto* methodRow = new QFormLayout;
    m_method = new QComboBox(this);
    m_method->setAccessibleName(tr("Method"));
    // Items go in the order of rawValues, so index i is Method(i); the activated handler below
    // relies on this.
    for (const auto& raw : RawEnumTraits<WebRequest::Method>::rawValues)
        m_method->addItem(QString::fromLatin1(raw.data(), qsizetype(raw.size())));
    methodRow->addRow(tr("Method"), m_method);
    layout->addLayout(methodRow);
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        WebRequest next = m_request;
        next.method = WebRequest::Method(index);
        // Choosing the method already set writes nothing and emits no edited.
        if (next != m_request)
            write(next);
    });

    m_headersLayout = new QVBoxLayout;
    m_headersLayout->setSpacing(8);
    layout->addLayout(m_headersLayout);
    m_addHeader = new QToolButton(this);
    m_addHeader->setText(tr("Add Header"));
    m_addHeader->setAccessibleName(tr("Add Header"));
    m_addHeader->setIcon(SymbolIcons::icon(QStringLiteral("plus"), palette()));
    m_addHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(m_addHeader, 0, Qt::AlignLeft);
    connect(m_addHeader, &QToolButton::clicked, this, &WebRequestEditor::addHeader);

    m_bodyBlock = new QWidget(this);
    auto* body = new QVBoxLayout(m_bodyBlock);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    body->addWidget(new QLabel(tr("Body"), m_bodyBlock));
    m_body = new GrowingTextEdit(2, 8, m_bodyBlock);
    m_body->setMonospaced(true);
    m_body->setAccessibleName(tr("Body"));
    m_body->setPrompt(QStringLiteral("{\"entity_id\": \"light.desk\"}"));
    body->addWidget(m_body);
    layout->addWidget(m_bodyBlock);
    connect(m_body, &GrowingTextEdit::textEdited, this, [this](const QString& text) {
        WebRequest next = m_request;
        next.body = text;
        write(next);
    });

    layout->addWidget(FormText::caption(
        tr("Sent by this computer. Works with webhooks, Home Assistant, smart home bridges and "
           "other services with an HTTP interface. Plain http:// only works in your local "
           "network."),
        this));

    m_row = new TrialRow(tr("Send Now"), QStringLiteral("paperplane.fill"), false, this);
    layout->addWidget(m_row);
    connect(m_row, &TrialRow::triggered, this, &WebRequestEditor::send);

    // Until setRequest or an edit runs requestChanged, the body stays hidden and Send Now stays
    // disabled.
    m_bodyBlock->setVisible(false);
    m_row->setInputBlank(true);
}

WebRequestEditor::~WebRequestEditor() = default;

bool WebRequestEditor::isBlankAddress(const QString& url)
{
    // An empty string is blank, because all_of over no characters is true; " \t " is blank, but "
    // \n" is not.
    return std::all_of(url.cbegin(), url.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

void WebRequestEditor::setRequest(const WebRequest& request)
{
    const WebRequest before = m_request;
    m_request = request;
    m_url->setText(request.url);
    // QComboBox emits activated only for user choices, so setting the index here never calls
    // write.
    if (m_method->currentIndex() != int(request.method))
        m_method->setCurrentIndex(int(request.method));
    m_body->setText(request.body);
    syncHeaderRows();
    // Loading an equal request leaves the shown result alone; edited is never emitted from here.
    if (request != before)
        requestChanged(before);
}

void WebRequestEditor::write(const WebRequest& request)
{
    const WebRequest before = m_request;
    m_request = request;
    syncHeaderRows();
    // write runs requestChanged unconditionally, so every user edit clears the shown result.
    requestChanged(before);
    Q_EMIT edited(m_request);
}

void WebRequestEditor::requestChanged(const WebRequest&)
{
    m_bodyBlock->setVisible(m_request.method != WebRequest::Method::get);
    m_row->clearResult();
    m_row->setInputBlank(isBlankAddress(m_request.url));
}

void WebRequestEditor::addHeader()
{
    WebRequest next = m_request;
    WebRequest::Header header;
    // Each header gets a fresh id to key its row. After write has built that row, focus moves to
    // its name field; the contains check covers the case where no row was made.
    header.id = QUuid::createUuid();
    next.headers << header;
    write(next);
    if (m_rows.order().contains(header.id))
        m_rows[header.id].name->setFocus();
}

void WebRequestEditor::removeHeader(const QUuid& id)
{
    WebRequest next = m_request;
    // Every header with this id is removed; an unknown id leaves the request equal, so nothing is
    // written.
    next.headers.removeIf([&](const WebRequest::Header& h) { return h.id == id; });
    if (next != m_request)
        write(next);
}

WebRequestEditor::HeaderRow WebRequestEditor::makeHeaderRow(const QUuid& id)
{
    HeaderRow row;
    row.row = new QWidget(this);
    auto* box = new QVBoxLayout(row.row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Header"), row.row));
    top->addStretch(1);
    row.remove = new QToolButton(row.row);
    row.remove->setAutoRaise(true);
    row.remove->setIcon(SymbolIcons::icon(QStringLiteral("minus.circle"), palette()));
    row.remove->setToolTip(tr("Remove Header"));
    row.remove->setAccessibleName(tr("Remove Header"));
    top->addWidget(row.remove);
    box->addLayout(top);
    row.name = new QLineEdit(row.row);
    row.name->setPlaceholderText(QStringLiteral("Authorization"));
    row.name->setAccessibleName(tr("Header"));
    box->addWidget(row.name);
    row.value = new QLineEdit(row.row);
    row.value->setPlaceholderText(QStringLiteral("Bearer …"));
    row.value->setAccessibleName(tr("Value"));
    box->addWidget(row.value);

    // The handlers capture the header id rather than a position, so a row stays bound to its
    // header after other rows are removed.
    connect(row.remove, &QToolButton::clicked, this, [this, id] { removeHeader(id); });
    connect(row.name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        WebRequest next = m_request;
        // An id no longer in the list changes no header, but write still runs and clears the
        // result.
        for (WebRequest::Header& h : next.headers) {
            if (h.id == id)
                h.name = text;
        }
        write(next);
    });
    connect(row.value, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        WebRequest next = m_request;
        for (WebRequest::Header& h : next.headers) {
            if (h.id == id)
                h.value = text;
        }
        write(next);
    });
    return row;
}

void WebRequestEditor::syncHeaderRows()
{
    // KeyedRows gets the header ids in order, with makeHeaderRow as the factory for ids that have
    // no row yet.
    m_rows.sync(KeyedRows<HeaderRow>::identifiers(m_request.headers), m_headersLayout,
                [this](const QUuid& id) { return makeHeaderRow(id); });
    for (const WebRequest::Header& h : std::as_const(m_request.headers)) {
        // Indexing by id relies on sync having made a row for every header; all names and values
        // are refreshed on each sync.
        const HeaderRow& row = m_rows[h.id];
        FormText::setText(row.name, h.name);
        FormText::setText(row.value, h.value);
    }
}

QList<WebRequestEditor::HeaderRow> WebRequestEditor::headerRows() const
{
    return m_rows.inOrder();
}

void WebRequestEditor::send()
{
    // A second press while a send is running, or a blank address, does nothing.
    if (m_sending.isRunning() || isBlankAddress(m_request.url))
        return;
    m_row->clearResult();
    m_row->setBusy(true);
    // The runner gets this form as its context. On success the status code is shown, for example
    // "Status 200"; otherwise the error's user text appears, and busy is cleared after either
    // outcome.
    m_sending = WebRequestRunner::run(m_request, this, [this](const Result<int>& result) {
        if (result)
            m_row->showSuccess(tr("Status %1").arg(result.value()));
        else
            m_row->showFailure(result.error().userText());
        m_row->setBusy(false);
    });
}

} // namespace vostrel
