#pragma once

// Input events for tests: whether posting is allowed is the test's to say;
// every call is recorded in order ("key 8 mods 1", "text ab", "media 16",
// "request").

#include "platform/InputEvents.h"

#include <QStringList>

namespace vostrel::test {

class FakeInputEvents final : public InputEvents
{
public:
    bool allowed = true;
    int checks = 0;
    QStringList events;

    bool canPost() override
    {
        ++checks;
        return allowed;
    }
    void requestAccess() override { events << QStringLiteral("request"); }
    void postKeyStroke(quint16 keyCode, qint64 modifiers) override
    {
        events << QStringLiteral("key %1 mods %2").arg(keyCode).arg(modifiers);
    }
    void typeUnicodeText(const QString& text) override { events << QStringLiteral("text ") + text; }
    void postMediaKey(int key) override { events << QStringLiteral("media %1").arg(key); }
};

} // namespace vostrel::test
