/*
 * Turns an ExecutionError into the text the user sees. Fixed messages are looked up in the
 * "Vostrel" translation context when userText() is called, appNotFound fills in the app's name,
 * scriptFailed hands on the command's own text, and unavailable picks the message for its Feature.
 */
#include "services/ExecutionError.h"

#include <QCoreApplication>

namespace vostrel {

namespace {

// The lookup happens when this is called, so the language in effect at that moment applies.
QString translated(const char* text)
{
    return QCoreApplication::translate("Vostrel", text);
}

QString featureText(ExecutionError::Feature feature)
{
    using Feature = ExecutionError::Feature;
    switch (feature) {
    case Feature::appleScript:
        // QT_TRANSLATE_NOOP only marks each literal for extraction into the translation catalog;
        // translated() does the lookup.
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "AppleScript is not available on this computer."));
    case Feature::shortcuts:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "Shortcuts is not available on this computer."));
    case Feature::missionControl:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "Mission Control is not available on this computer."));
    case Feature::screenshot:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "No screenshot tool is available on this computer."));
    case Feature::lockScreen:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "The screen cannot be locked on this computer."));
    case Feature::sleepDisplay:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "The display cannot be put to sleep on this computer."));
    case Feature::showDesktop:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "The desktop cannot be shown on this computer."));
    }
    // Reached only for a value outside the Feature enumerators, which gives an empty text.
    return {};
}

} // namespace

QString ExecutionError::userText() const
{
    switch (m_kind) {
    case Kind::appNotFound:
        // %1 becomes the name kept in the detail: a name X gives "X is not installed on this
        // computer."
        return translated(QT_TRANSLATE_NOOP("Vostrel", "%1 is not installed on this computer."))
            .arg(m_detail);
    case Kind::scriptFailed:
        return m_detail;
    case Kind::invalidURL:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The web address is invalid."));
    case Kind::fileUnavailable:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The file could not be opened."));
    case Kind::missingPermission:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel", "Vostrel needs permission to send key presses on this computer."));
    case Kind::commandFailed:
        return translated(QT_TRANSLATE_NOOP("Vostrel", "The action could not be completed."));
    case Kind::recentFoldersNeedAccess:
        return translated(QT_TRANSLATE_NOOP(
            "Vostrel", "Allow Vostrel on this computer to access your documents: click "
                       "\u201CAllow Access\u2026\u201D in the Vostrel menu or editor."));
    case Kind::noRecentFolder:
        return translated(
            QT_TRANSLATE_NOOP("Vostrel", "There is no recent folder for this key yet."));
    case Kind::unavailable:
        // The message depends on the Feature set by unavailable().
        return featureText(m_feature);
    }
    // Reached only for a value outside the Kind enumerators, which gives an empty text.
    return {};
}

} // namespace vostrel
