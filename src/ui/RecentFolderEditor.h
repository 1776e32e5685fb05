#pragma once

// The form of a recent-folder action: which of the eight folders last worked
// in with the profile's app the key opens, whether it shows the last file
// there instead, and what the key would open now: a hint on the default
// profile, the notice with "Allow Access…" while the tracker lacks access,
// the folder's name, or that there is none yet.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace vostrel {

class ProfileStore;
struct EditorServices;

class RecentFolderEditor final : public QWidget
{
    Q_OBJECT

public:
    enum class Status
    {
        defaultProfile,
        needsAccess,
        noFolder,
        folder,
    };

    RecentFolderEditor(ProfileStore& store, const EditorServices& services,
                       QWidget* parent = nullptr);

    void setValue(qint64 index, bool revealFile);
    qint64 index() const { return m_index; }
    bool revealFile() const { return m_revealFile; }

    // The access steps: ask for a folder, and when one was granted, let the
    // tracker search again and send its folders to the devices.
    void allowAccess();

    Status status() const { return m_status; }
    // The folder of the "Now" row (its name shown, its path as tooltip).
    QLabel* folderLabel() const { return m_folder; }
    QComboBox* folderPicker() const { return m_picker; }
    QCheckBox* revealToggle() const { return m_reveal; }
    QPushButton* allowAccessButton() const { return m_allow; }

Q_SIGNALS:
    void edited(qint64 index, bool revealFile);

private:
    void updateStatus();

    ProfileStore& m_store;
    const EditorServices& m_services;
    qint64 m_index = 0;
    bool m_revealFile = false;
    Status m_status = Status::defaultProfile;
    QComboBox* m_picker = nullptr;
    QCheckBox* m_reveal = nullptr;
    QStackedWidget* m_statusStack = nullptr;
    QLabel* m_folder = nullptr;
    QPushButton* m_allow = nullptr;
};

} // namespace vostrel
