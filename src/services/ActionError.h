#pragma once

// Any error an action can end with: the executor's own failures, an audio
// device's refusal, a failed web request, a system error in its own words (a
// program or an app that could not be started), or a stop asked for by the
// caller. userText() is the text sent to devices in actionResult and shown by
// the editor.

#include "services/AudioControl.h"
#include "services/ExecutionError.h"
#include "services/WebRequestFailure.h"

#include <QString>

#include <variant>

namespace vostrel {

class ActionError
{
public:
    ActionError(const ExecutionError& error) : m_error(error) {}
    ActionError(const AudioControl::AudioError& error) : m_error(error) {}
    ActionError(const WebRequestFailure& error) : m_error(error) {}

    // A system error, described by the system.
    static ActionError system(const QString& description)
    {
        return ActionError(System{description});
    }
    // The caller stopped the operation before it was done.
    static ActionError cancelled() { return ActionError(Cancelled{}); }

    const ExecutionError* executionError() const { return std::get_if<ExecutionError>(&m_error); }
    const AudioControl::AudioError* audioError() const
    {
        return std::get_if<AudioControl::AudioError>(&m_error);
    }
    const WebRequestFailure* webRequestFailure() const
    {
        return std::get_if<WebRequestFailure>(&m_error);
    }
    bool isSystemError() const { return std::holds_alternative<System>(m_error); }
    bool isCancellation() const { return std::holds_alternative<Cancelled>(m_error); }

    QString userText() const;

    bool operator==(const ActionError&) const = default;

private:
    struct System
    {
        QString description;
        bool operator==(const System&) const = default;
    };
    struct Cancelled
    {
        bool operator==(const Cancelled&) const = default;
    };
    using Error = std::variant<ExecutionError, AudioControl::AudioError, WebRequestFailure, System,
                               Cancelled>;

    explicit ActionError(Error error) : m_error(std::move(error)) {}

    Error m_error;
};

} // namespace vostrel
