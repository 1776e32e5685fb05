#pragma once

// The key form of the inspector: everything about one key, in sections.
// Key (title, symbol, app or file icon, picture, fill, colour), Action,
// Live Content, Long Press, Toggle Key (the second state), a notice when the
// key's action needs the permission to send key presses, and Delete Key.
// Every change is reported as the whole key through edited(); the inspector
// puts it back into its page. Changes from outside update the form in place,
// so a field being typed in keeps its caret.

#include "model/KeyPictureStore.h"
#include "model/KeypadProfile.h"

#include <QScrollArea>

#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFormLayout;

namespace vostrel {

class ActionEditor;
class ColorPalette;
class ProfileStore;
struct EditorServices;

class ButtonInspector final : public QScrollArea
{
    Q_OBJECT

public:
    ButtonInspector(ProfileStore& store, const EditorServices& services, QWidget* parent = nullptr);

    void setButton(const KeypadButton& button);
    const KeypadButton& button() const { return m_button; }
    void setPages(const QList<KeypadPage>& pages);
    // What this computer allows now; only the permission notice reads it.
    void setCapabilities(const KeypadCapabilities& capabilities);

    // What the controls do.
    void choosePicture();
    void removePicture();
    // After the key's action editor picked an app or a file.
    void pickItem(const QString& title, const std::optional<QString>& iconID);
    void setLongPress(bool on);
    void setSecondState(bool on);

    bool hasPicture() const;
    // The capabilities the tap action needs and this computer lacks.
    KeypadCapabilities missingCapabilities() const;

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* symbolField() const { return m_symbol; }
    QCheckBox* iconToggle() const { return m_iconToggle; }
    QLabel* picturePreview() const { return m_preview; }
    QPushButton* pictureButton() const { return m_pictureButton; }
    QPushButton* removePictureButton() const { return m_removePicture; }
    QCheckBox* fillToggle() const { return m_fill; }
    ColorPalette* colorPalette() const { return m_palette; }
    ActionEditor* actionEditor() const { return m_actionEditor; }
    QComboBox* livePicker() const { return m_live; }
    QLabel* liveFooter() const { return m_liveFooter; }
    QCheckBox* longPressToggle() const { return m_longPressToggle; }
    ActionEditor* longPressEditor() const { return m_longPressEditor; }
    QCheckBox* secondStateToggle() const { return m_secondStateToggle; }
    QLineEdit* faceTitleField() const { return m_faceTitle; }
    QLineEdit* faceSymbolField() const { return m_faceSymbol; }
    ColorPalette* facePalette() const { return m_facePalette; }
    ActionEditor* faceEditor() const { return m_faceEditor; }
    QGroupBox* permissionNotice() const { return m_notice; }
    QPushButton* grantAccessButton() const { return m_grant; }
    QPushButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void edited(const vostrel::KeypadButton& button);
    void deleteRequested();
    // "Grant Access…": the permission to send key presses was asked for.
    void accessRequested();

private:
    void write(const KeypadButton& button);
    void updateForm();
    void updateLongPressEditor();
    void updateFaceRows();
    QGroupBox* section(const QString& title, const QString& footer, QLabel** footerLabel = nullptr);

    ProfileStore& m_store;
    const EditorServices& m_services;
    KeyPictureStore m_pictures;
    KeypadButton m_button;
    QList<KeypadPage> m_pages;
    KeypadCapabilities m_capabilities;
    std::optional<QString> m_previewID;

    QWidget* m_content = nullptr;
    QFormLayout* m_keyRows = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_symbol = nullptr;
    QCheckBox* m_iconToggle = nullptr;
    QWidget* m_pictureRow = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_pictureButton = nullptr;
    QPushButton* m_removePicture = nullptr;
    QCheckBox* m_fill = nullptr;
    ColorPalette* m_palette = nullptr;
    ActionEditor* m_actionEditor = nullptr;
    QComboBox* m_live = nullptr;
    QLabel* m_liveFooter = nullptr;
    QGroupBox* m_longPressSection = nullptr;
    QCheckBox* m_longPressToggle = nullptr;
    ActionEditor* m_longPressEditor = nullptr;
    QGroupBox* m_faceSection = nullptr;
    QCheckBox* m_secondStateToggle = nullptr;
    QWidget* m_faceRows = nullptr;
    QLineEdit* m_faceTitle = nullptr;
    QLineEdit* m_faceSymbol = nullptr;
    ColorPalette* m_facePalette = nullptr;
    ActionEditor* m_faceEditor = nullptr;
    QGroupBox* m_notice = nullptr;
    QPushButton* m_grant = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace vostrel
