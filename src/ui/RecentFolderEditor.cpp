/*
 * Edits a recent-folder action's index and reveal flag, and shows in a stacked status area what
 * the key would open now. The picker and check box write m_index and m_revealFile and emit
 * edited() only on a real change, while setValue() writes the controls with their signals blocked,
 * so loading a value never emits. updateStatus() derives the status afresh from the store's shown
 * profile and the tracker's entries and access flag, and runs again on each profile change and
 * each tracker change; without a tracker the entries are empty and access is never reported
 * missing.
 */
#include "ui/RecentFolderEditor.h"

#include "model/ProfileStore.h"
#include "services/RecentFolderTracker.h"
#include "ui/EditorServices.h"
#include "ui/FolderAccess.h"
#include "ui/FormText.h"
#include "ui/SymbolLabel.h"
#include "ui/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// A symbol beside a text, as one label row.
SymbolLabel* symbolRow(const QString& symbol, const QString& text, const QColor& color, bool small,
                       QWidget* parent)
{
    auto* row = new SymbolLabel(symbol, text, parent);
    if (small)
        applyTextStyle(row, TextStyle::subheadline);
    // An invalid, default-constructed colour selects the secondary text colour instead of a fixed
    // one.
    if (color.isValid())
        row->setColor(color);
    else
        row->setSecondary(true);
    return row;
}

} // namespace

RecentFolderEditor::RecentFolderEditor(ProfileStore& store, const EditorServices& services,
                                       QWidget* parent)
    : QWidget(parent), m_store(store), m_services(services)
{
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);

    m_picker = new QComboBox(this);
    m_picker->setAccessibleName(tr("Folder"));
    // Item data is the zero-based entry index: row 0 is index 0, and rows 1 to 7 are labelled "2."
    // up to "8.", eight folders in all.
    m_picker->addItem(tr("Most recent"), 0);
    for (int n = 1; n <= 7; ++n)
        m_picker->addItem(tr("%1. most recent").arg(n + 1), n);
    layout->addRow(tr("Folder"), m_picker);
    connect(m_picker, &QComboBox::activated, this, [this](int row) {
        const qint64 index = m_picker->itemData(row).toLongLong();
        // Picking the row already current emits nothing.
        if (index == m_index)
            return;
        m_index = index;
        updateStatus();
        Q_EMIT edited(m_index, m_revealFile);
    });

    m_reveal = new QCheckBox(tr("Show last file in the file manager"), this);
    m_reveal->setAccessibleName(m_reveal->text());
    layout->addRow(m_reveal);
    connect(m_reveal, &QCheckBox::toggled, this, [this](bool on) {
        if (on == m_revealFile)
            return;
        m_revealFile = on;
        Q_EMIT edited(m_index, m_revealFile);
    });

    m_statusStack = new QStackedWidget(this);
    // Pages are added in the order of Status's enumerators, because updateStatus() picks the page
    // by converting the status to an int; a page added out of that order would show under the
    // wrong status.
    m_statusStack->addWidget(symbolRow(
        QStringLiteral("info.circle"),
        tr("Works in app profiles: shows the folders where you last used that app's files."),
        QColor(), true, m_statusStack));
    auto* access = new QWidget(m_statusStack);
    auto* accessLayout = new QVBoxLayout(access);
    accessLayout->setContentsMargins(0, 0, 0, 0);
    accessLayout->setSpacing(6);
    accessLayout->addWidget(
        symbolRow(QStringLiteral("lock.fill"),
                  tr("Vostrel needs access to the folder with your documents to find them."),
                  noticeColor(), false, access));
    m_allow = new QPushButton(tr("Allow Access…"), access);
    m_allow->setAccessibleName(tr("Allow Access…"));
    accessLayout->addWidget(m_allow, 0, Qt::AlignLeft);
    m_statusStack->addWidget(access);
    connect(m_allow, &QPushButton::clicked, this, &RecentFolderEditor::allowAccess);
    QLabel* none = FormText::caption(
        tr("No folder yet. It appears once you worked with files of this app."), m_statusStack);
    m_statusStack->addWidget(none);
    auto* now = new QWidget(m_statusStack);
    auto* nowLayout = new QFormLayout(now);
    nowLayout->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLabel(now);
    m_folder->setTextFormat(Qt::PlainText);
    nowLayout->addRow(tr("Now"), m_folder);
    m_statusStack->addWidget(now);
    layout->addRow(m_statusStack);

    connect(&m_store, &ProfileStore::profileChanged, this, &RecentFolderEditor::updateStatus);
    if (RecentFolderTracker* tracker = m_services.recent) {
        connect(tracker, &RecentFolderTracker::entriesChanged, this,
                &RecentFolderEditor::updateStatus);
        connect(tracker, &RecentFolderTracker::needsAccessChanged, this,
                &RecentFolderEditor::updateStatus);
    }
    // Starts at the first folder with the reveal flag off, before any action is loaded.
    setValue(0, false);
    updateStatus();
}

void RecentFolderEditor::setValue(qint64 index, bool revealFile)
{
    m_index = index;
    m_revealFile = revealFile;
    {
        const QSignalBlocker block(m_picker);
        // findData() returns -1 for an index outside 0 to 7, which leaves the picker without a
        // current row while m_index still holds the value.
        m_picker->setCurrentIndex(m_picker->findData(index));
    }
    {
        const QSignalBlocker block(m_reveal);
        m_reveal->setChecked(revealFile);
    }
    updateStatus();
}

void RecentFolderEditor::updateStatus()
{
    RecentFolderTracker* tracker = m_services.recent;
    const QList<RecentFolderTracker::Entry> entries =
        tracker ? tracker->entries() : QList<RecentFolderTracker::Entry>();
    // The order decides: a profile without an app id shows the hint even when access is missing,
    // and missing access hides whether an entry exists. For example, m_index 3 with two entries
    // gives noFolder.
    if (!m_store.profile().appBundleID)
        m_status = Status::defaultProfile;
    else if (tracker && tracker->needsAccess())
        m_status = Status::needsAccess;
    else if (m_index < 0 || m_index >= entries.size())
        m_status = Status::noFolder;
    else
        m_status = Status::folder;
    m_statusStack->setCurrentIndex(int(m_status));
    if (m_status == Status::folder) {
        const QString path = entries.at(m_index).folder;
        // fileName() is empty for a root path such as "/", so the whole path in native separators
        // is shown instead.
        QString name = QFileInfo(path).fileName();
        if (name.isEmpty())
            name = QDir::toNativeSeparators(path);
        m_folder->setText(name);
        m_folder->setToolTip(path);
        m_folder->setAccessibleName(tr("Now: %1").arg(name));
    }
}

void RecentFolderEditor::allowAccess()
{
    RecentFolderTracker* tracker = m_services.recent;
    // Without a tracker or preferences the button does nothing; m_services.dialogs must be set
    // whenever those two are.
    if (!tracker || !m_services.preferences)
        return;
    FolderAccess::allow(*tracker, *m_services.preferences, *m_services.dialogs, this);
}

} // namespace vostrel
