#pragma once

#include "model/Json.h"

#include <QByteArray>
#include <QString>

namespace vostrel {

// The answer to a device's hello on a pairing connection: the shared secret
// that keys every later connection.
struct PairingGrant
{
    QString macID;
    QString macName;
    QByteArray secret;

    static PairingGrant fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

} // namespace vostrel
