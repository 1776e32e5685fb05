#pragma once

// The failures of running an action, each with the text the user sees (on the
// device after a key press, or as the outcome of a trial run in the editor).
// ActionExecutor::ExecutionError names this type.

#include <QString>

namespace vostrel {

class ExecutionError
{
public:
    enum class Kind
    {
        appNotFound,  // the app's display name
        scriptFailed, // the error text of a command, shown as it is
        invalidURL,
        fileUnavailable,
        missingPermission,
        commandFailed,
        recentFoldersNeedAccess,
        noRecentFolder,
        unavailable, // what this computer lacks: see Feature
    };

    // Facilities some actions name that this computer does not have.
    enum class Feature
    {
        appleScript,
        shortcuts,
        missionControl,
        screenshot,
        lockScreen,
        sleepDisplay,
        showDesktop,
    };

    static ExecutionError appNotFound(const QString& name) { return {Kind::appNotFound, name}; }
    static ExecutionError scriptFailed(const QString& text) { return {Kind::scriptFailed, text}; }
    static ExecutionError invalidURL() { return {Kind::invalidURL}; }
    static ExecutionError fileUnavailable() { return {Kind::fileUnavailable}; }
    static ExecutionError missingPermission() { return {Kind::missingPermission}; }
    static ExecutionError commandFailed() { return {Kind::commandFailed}; }
    static ExecutionError recentFoldersNeedAccess() { return {Kind::recentFoldersNeedAccess}; }
    static ExecutionError noRecentFolder() { return {Kind::noRecentFolder}; }
    static ExecutionError unavailable(Feature feature)
    {
        ExecutionError error{Kind::unavailable};
        error.m_feature = feature;
        return error;
    }

    Kind kind() const { return m_kind; }
    // The app's name of appNotFound, the text of scriptFailed; empty otherwise.
    const QString& detail() const { return m_detail; }
    Feature feature() const { return m_feature; }

    // The text shown to the user, translated when it is looked up;
    // scriptFailed's text is the command's own and is shown unchanged.
    QString userText() const;

    bool operator==(const ExecutionError&) const = default;

private:
    ExecutionError(Kind kind, const QString& detail = {}) : m_kind(kind), m_detail(detail) {}

    Kind m_kind;
    QString m_detail;
    Feature m_feature = Feature::appleScript;
};

} // namespace vostrel
