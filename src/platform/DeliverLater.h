#pragma once

// Calls `call` from the event loop, once, unless `context` is gone by then:
// how the platform's asynchronous calls report back, never from inside the
// call that asked.

#include <QObject>
#include <QPointer>

namespace vostrel {

template <typename Call>
void deliverLater(QObject* context, Call call)
{
    if (!context)
        return;
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context,
        [guard, call = std::move(call)]() mutable {
            if (guard)
                call();
        },
        Qt::QueuedConnection);
}

} // namespace vostrel
