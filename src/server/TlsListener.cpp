/*
 * Turns each accepted descriptor into a child QSslSocket that carries the listener's TLS
 * parameters, then queues it as pending. A descriptor the socket cannot adopt is closed here.
 */
#include "server/TlsListener.h"

#include <QSslSocket>

#include <unistd.h>

namespace vostrel {

TlsListener::TlsListener(TlsParameters parameters, QObject* parent)
    : QTcpServer(parent), m_parameters(std::move(parameters))
{}

void TlsListener::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(int(descriptor));
        return;
    }
    applyTLSParameters(*socket, m_parameters);
    addPendingConnection(socket);
}

} // namespace vostrel
