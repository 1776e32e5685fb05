#pragma once

// Asynchronous operations of the services: running an action, a child
// process, a web request.
//
// Each is started with a context object and a completion callback and gives
// back an Operation:
//
//     Operation running = executor.execute(action, form, [](const Result<void>& result) {
//         if (!result)
//             show(result.error().userText());
//     });
//     ...
//     running.cancel(); // the form's stop button
//
// - The callback is called exactly once, on the main thread, from the event
//   loop: never inside the call that started the operation.
// - It is never called once `context` has been destroyed: a closed form drops
//   its interest this way, and the work itself goes on. A null context means
//   nobody can drop interest.
// - Operation::cancel() stops the work (ends the child process, aborts the
//   request, ends a wait) and completes the operation with
//   ActionError::cancelled(). Once the operation has completed it does
//   nothing.

#include "services/ActionError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vostrel {

// A value, or the error the operation ended with.
template <typename T>
class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(ActionError error) : m_error(std::move(error)) {}
    template <typename E>
    requires std::is_constructible_v<ActionError, const E&> Result(const E& error) : m_error(error)
    {}

    explicit operator bool() const { return !m_error; }
    const T& value() const { return *m_value; }
    const ActionError& error() const { return *m_error; }

private:
    std::optional<T> m_value;
    std::optional<ActionError> m_error;
};

// Done, or the error the operation ended with.
template <>
class Result<void>
{
public:
    Result() = default;
    Result(ActionError error) : m_error(std::move(error)) {}
    template <typename E>
    requires std::is_constructible_v<ActionError, const E&> Result(const E& error) : m_error(error)
    {}

    explicit operator bool() const { return !m_error; }
    const ActionError& error() const { return *m_error; }

private:
    std::optional<ActionError> m_error;
};

namespace detail {

// Lives from the start of an operation until its result has been delivered.
class OperationState final : public QObject
{
    Q_OBJECT
public:
    QPointer<QObject> context;
    bool hasContext = false;
    bool completed = false;
    std::function<void()> stop;
    std::function<void(const ActionError&)> fail;
};

} // namespace detail

// What the starter of an operation holds: it can stop the operation or ask
// whether it still runs. A default-constructed Operation stands for nothing.
class Operation
{
public:
    Operation() = default;
    explicit Operation(detail::OperationState* state) : m_state(state) {}

    bool isRunning() const { return m_state && !m_state->completed; }

    void cancel() const
    {
        detail::OperationState* state = m_state.data();
        if (!state || state->completed)
            return;
        // Complete first: whatever stopping the work reports comes too late.
        const std::function<void()> stop = std::exchange(state->stop, nullptr);
        if (const std::function<void(const ActionError&)> fail = state->fail)
            fail(ActionError::cancelled());
        if (stop)
            stop();
    }

private:
    QPointer<detail::OperationState> m_state;
};

// The working end of an operation, kept by its implementation: it completes
// the operation once and learns how to stop the work. Copies share the one
// operation; once the result has been delivered they do nothing.
template <typename T>
class Completion
{
public:
    using Callback = std::function<void(const Result<T>&)>;

    Completion(QObject* context, Callback callback) : m_state(new detail::OperationState)
    {
        m_state->context = context;
        m_state->hasContext = context != nullptr;
        m_callback = std::make_shared<Callback>(std::move(callback));
        m_state->fail = [copy = *this](const ActionError& error) { copy.complete(error); };
    }

    Operation operation() const { return Operation(m_state.data()); }

    // An object that lives as long as the operation runs and is destroyed once
    // the result has been delivered: the parent for the work's own objects and
    // the context of its connections.
    QObject* guard() const { return m_state.data(); }

    bool isCompleted() const { return !m_state || m_state->completed; }

    // How to stop the work when the operation is cancelled.
    void onCancel(std::function<void()> stop) const
    {
        if (m_state && !m_state->completed)
            m_state->stop = std::move(stop);
    }

    // Completes the operation; later calls do nothing.
    void complete(const Result<T>& result) const
    {
        detail::OperationState* state = m_state.data();
        if (!state || state->completed)
            return;
        state->completed = true;
        state->stop = nullptr;
        state->fail = nullptr;
        QMetaObject::invokeMethod(
            state,
            [state, callback = m_callback, result] {
                if (!state->hasContext || state->context)
                    (*callback)(result);
                state->deleteLater();
            },
            Qt::QueuedConnection);
    }

    // For Result<void>: done.
    void complete() const requires std::is_void_v<T> { complete(Result<void>()); }

private:
    QPointer<detail::OperationState> m_state;
    std::shared_ptr<Callback> m_callback;
};

} // namespace vostrel
