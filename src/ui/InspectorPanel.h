#pragma once

// The inspector's column of the editor window: for the selected slot of the
// shown page, a placeholder when nothing editable is selected; for an empty
// slot, a panel that makes a key from an app or of a chosen kind; for a key,
// the key form, whose edits this panel writes back to the store. A key form
// belongs to one key: selecting another key gives a fresh form, so nothing
// of one key's form (a run, a result) reaches another's.

#include "model/KeypadProfile.h"
#include "ui/EditorServices.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vostrel {

class ButtonInspector;
class ProfileStore;

class InspectorPanel final : public QWidget
{
    Q_OBJECT

public:
    enum class Content
    {
        placeholder,
        emptySlot,
        keyForm,
    };

    InspectorPanel(ProfileStore& store, EditorServices services, QWidget* parent = nullptr);

    void setPageID(const std::optional<QUuid>& pageID);
    void setPosition(const std::optional<qint64>& position);

    Content content() const { return m_content; }
    // The key in the slot, if any.
    std::optional<KeypadButton> key() const;

    // What the empty-slot panel does.
    void chooseApp();
    void addKey(KeypadActionKind kind);

    // {shell}, with postEvents when key presses may be sent now.
    KeypadCapabilities capabilities() const;

    ButtonInspector* keyForm() const { return m_form; }
    QPushButton* chooseAppButton() const { return m_chooseApp; }
    QToolButton* addKeyButton() const { return m_addKey; }
    QMenu* addKeyMenu() const { return m_addKeyMenu; }
    const EditorServices& services() const { return m_services; }

private:
    void refresh();
    void putKey(const KeypadButton& key);
    void deleteKey();

    ProfileStore& m_store;
    EditorServices m_services;
    std::optional<QUuid> m_pageID;
    std::optional<qint64> m_position;
    Content m_content = Content::placeholder;

    QStackedWidget* m_stack = nullptr;
    QWidget* m_placeholder = nullptr;
    QWidget* m_emptySlot = nullptr;
    QPushButton* m_chooseApp = nullptr;
    QToolButton* m_addKey = nullptr;
    QMenu* m_addKeyMenu = nullptr;
    QWidget* m_formArea = nullptr;
    ButtonInspector* m_form = nullptr;
    // Which key the form is for: its page, slot and identifier.
    std::optional<std::tuple<QUuid, qint64, QUuid>> m_formKey;
};

} // namespace vostrel
