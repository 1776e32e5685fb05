#pragma once

// A TCP listener whose accepted connections come out as server-mode
// QSslSockets prepared with the given TLS parameters, not yet started: take
// them with nextPendingConnection() and hand them to a KeypadConnection.

#include "server/LinkSecurity.h"

#include <QTcpServer>

namespace vostrel {

class TlsListener final : public QTcpServer
{
    Q_OBJECT

public:
    explicit TlsListener(TlsParameters parameters, QObject* parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    TlsParameters m_parameters;
};

} // namespace vostrel
