#pragma once

// Edits one key action: a "Type" picker for the kind of action, then the
// fields of that kind. Every change is reported whole through edited(); the
// owner puts the action where it belongs. The form of a kind lives as long
// as the action keeps that kind: an edit from outside updates it in place,
// and a change of kind replaces it (dropping a result shown, a recording or
// a run in progress).

#include "model/KeypadProfile.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vostrel {

class HotkeyRecorder;
class MacroEditor;
class ProfileStore;
class RecentFolderEditor;
class ScriptEditor;
class ShortcutField;
class WebRequestEditor;
class GrowingTextEdit;
struct EditorServices;

class ActionEditor final : public QWidget
{
    Q_OBJECT

public:
    // `allowsMacro` false leaves Macro out of the kinds (the steps of a macro).
    ActionEditor(ProfileStore& store, const EditorServices& services, bool allowsMacro,
                 QWidget* parent = nullptr);

    void setAction(const KeypadAction& action);
    const KeypadAction& action() const { return m_action; }
    // The pages of the action's profile, for the page and folder pickers.
    void setPages(const QList<KeypadPage>& pages);
    bool allowsMacro() const { return m_allowsMacro; }

    static QList<KeypadActionKind> availableKinds(bool allowsMacro);
    // The starting action of a kind; a page it needs and lacks gets a fresh
    // identifier.
    static KeypadAction defaultAction(KeypadActionKind kind, const QList<KeypadPage>& pages);

    // What the controls do.
    void setKind(KeypadActionKind kind);
    void chooseApp();
    void chooseFile();
    void newFolder();

    QComboBox* kindPicker() const { return m_kindPicker; }
    // The form of the current kind.
    QWidget* caseForm() const { return m_caseForm; }
    // The case forms that are views of their own; null for other kinds.
    HotkeyRecorder* hotkeyRecorder() const { return m_recorder; }
    ShortcutField* shortcutField() const { return m_shortcut; }
    MacroEditor* macroEditor() const { return m_macro; }
    ScriptEditor* scriptEditor() const { return m_script; }
    WebRequestEditor* webRequestEditor() const { return m_web; }
    RecentFolderEditor* recentFolderEditor() const { return m_recent; }
    // The simple kinds' controls: the text of openURL, the text of
    // typeText, the picker of media, system, goToPage and openFolder, the
    // labels of openApp and openFile.
    QLineEdit* lineField() const { return m_line; }
    GrowingTextEdit* textField() const { return m_text; }
    QComboBox* casePicker() const { return m_picker; }
    QLabel* appNameLabel() const { return m_appName; }
    QLabel* bundleIDLabel() const { return m_bundleID; }
    QLabel* fileNameLabel() const { return m_fileName; }
    // "Choose App…", "Choose File…" or "New Folder" where the kind has one.
    QPushButton* caseButton() const { return m_button; }

Q_SIGNALS:
    void edited(const vostrel::KeypadAction& action);
    // After "Choose App…" or "Choose File…" set the action: the title and
    // icon of what was chosen.
    void itemPicked(const QString& title, const std::optional<QString>& iconID);

private:
    void write(const KeypadAction& action);
    void applyPickedURL(const std::optional<QUrl>& url);
    void buildCaseForm();
    void updateCaseForm();
    void updateKindPicker();
    void fillPagePicker(QComboBox* picker, bool folders, const QUuid& selected);

    ProfileStore& m_store;
    const EditorServices& m_services;
    bool m_allowsMacro;
    KeypadAction m_action;
    QList<KeypadPage> m_pages;
    QComboBox* m_kindPicker = nullptr;
    QFormLayout* m_layout = nullptr;
    QWidget* m_caseForm = nullptr;
    std::optional<KeypadActionKind> m_formKind;

    // Controls of the simple kinds, when shown.
    QLabel* m_appName = nullptr;
    QLabel* m_bundleID = nullptr;
    QLabel* m_fileName = nullptr;
    QLineEdit* m_line = nullptr;
    GrowingTextEdit* m_text = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_button = nullptr;
    // The kinds that are views of their own, when shown.
    HotkeyRecorder* m_recorder = nullptr;
    ShortcutField* m_shortcut = nullptr;
    MacroEditor* m_macro = nullptr;
    ScriptEditor* m_script = nullptr;
    WebRequestEditor* m_web = nullptr;
    RecentFolderEditor* m_recent = nullptr;
};

} // namespace vostrel
