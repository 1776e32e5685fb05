#pragma once

#include "model/KeypadAction.h"

#include <QString>

namespace vostrel {

// The first message of a session, sent again when the capabilities change.
struct MacWelcome
{
    qint64 protocolVersion = 0;
    QString macID;
    QString macName;
    MacEdition edition = MacEdition::pro;
    KeypadCapabilities capabilities;

    static MacWelcome fromJson(const JsonReader& reader);
    QJsonObject toJson() const;
};

} // namespace vostrel
