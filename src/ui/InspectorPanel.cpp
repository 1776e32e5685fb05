/*
 * Shows one of three stacked pages for the selected slot. It shows a placeholder when no page and
 * position are set or when the slot is position 0 of a folder page. It shows an empty-slot page
 * offering Choose App and Add Key when the slot is empty, and a ButtonInspector form for the key
 * when there is one. refresh() picks the page from the store and runs on every profileChanged and
 * on each change of page ID or position. Every edit copies the whole profile, changes the copy and
 * hands it back through applyProfile.
 */
#include "ui/InspectorPanel.h"

#include "model/ProfileStore.h"
#include "platform/InputEvents.h"
#include "ui/ActionEditor.h"
#include "ui/ButtonInspector.h"
#include "ui/KeyFromURL.h"
#include "ui/SymbolIcons.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vostrel {

InspectorPanel::InspectorPanel(ProfileStore& store, EditorServices services, QWidget* parent)
    : QWidget(parent), m_store(store), m_services(std::move(services))
{
    setAccessibleName(tr("Inspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // No key selected.
    m_placeholder = new QWidget(m_stack);
    auto* placeholder = new QVBoxLayout(m_placeholder);
    placeholder->setContentsMargins(24, 40, 24, 24);
    placeholder->setSpacing(8);
    auto* symbol = new QLabel(m_placeholder);
    symbol->setPixmap(SymbolIcons::glyph(QStringLiteral("square.dashed"), 40,
                                         palette().color(QPalette::PlaceholderText),
                                         devicePixelRatioF()));
    symbol->setAlignment(Qt::AlignHCenter);
    placeholder->addWidget(symbol);
    auto* heading = new QLabel(tr("No Key Selected"), m_placeholder);
    QFont big = heading->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setWeight(QFont::DemiBold);
    heading->setFont(big);
    heading->setAlignment(Qt::AlignHCenter);
    placeholder->addWidget(heading);
    auto* description = new QLabel(
        tr("Select a key, or drag an app, file or link from the file manager onto the grid."),
        m_placeholder);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignHCenter);
    description->setForegroundRole(QPalette::PlaceholderText);
    placeholder->addWidget(description);
    placeholder->addStretch(1);
    m_placeholder->setAccessibleName(tr("No Key Selected"));
    m_stack->addWidget(m_placeholder);

    // An empty slot.
    m_emptySlot = new QWidget(m_stack);
    auto* empty = new QVBoxLayout(m_emptySlot);
    empty->setContentsMargins(12, 40, 12, 12);
    empty->setSpacing(12);
    auto* emptyTitle = new QLabel(tr("Empty Slot"), m_emptySlot);
    QFont headline = emptyTitle->font();
    headline.setWeight(QFont::DemiBold);
    emptyTitle->setFont(headline);
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    m_chooseApp = new QPushButton(tr("Choose App…"), m_emptySlot);
    m_chooseApp->setAccessibleName(tr("Choose App…"));
    empty->addWidget(m_chooseApp, 0, Qt::AlignHCenter);
    connect(m_chooseApp, &QPushButton::clicked, this, &InspectorPanel::chooseApp);
    m_addKey = new QToolButton(m_emptySlot);
    m_addKey->setText(tr("Add Key"));
    m_addKey->setAccessibleName(tr("Add Key"));
    m_addKey->setPopupMode(QToolButton::InstantPopup);
    m_addKeyMenu = new QMenu(m_addKey);
    // The Add Key menu is built once from ActionEditor::availableKinds(true), and each item
    // captures its kind.
    for (KeypadActionKind kind : ActionEditor::availableKinds(true)) {
        QAction* item = m_addKeyMenu->addAction(title(kind));
        connect(item, &QAction::triggered, this, [this, kind] { addKey(kind); });
    }
    m_addKey->setMenu(m_addKeyMenu);
    empty->addWidget(m_addKey, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_emptySlot->setAccessibleName(tr("Empty Slot"));
    m_stack->addWidget(m_emptySlot);

    m_formArea = new QWidget(m_stack);
    auto* formLayout = new QVBoxLayout(m_formArea);
    formLayout->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_formArea);

    // Each profile change redraws the panel, including the edits this panel makes itself.
    connect(&m_store, &ProfileStore::profileChanged, this, &InspectorPanel::refresh);
    refresh();
}

void InspectorPanel::setPageID(const std::optional<QUuid>& pageID)
{
    // An unchanged value skips a redundant refresh.
    if (m_pageID == pageID)
        return;
    m_pageID = pageID;
    refresh();
}

void InspectorPanel::setPosition(const std::optional<qint64>& position)
{
    if (m_position == position)
        return;
    m_position = position;
    refresh();
}

std::optional<KeypadButton> InspectorPanel::key() const
{
    // Both a page and a position are needed, and a page ID the store no longer has gives nothing.
    if (!m_position || !m_pageID)
        return std::nullopt;
    const std::optional<qsizetype> index = m_store.pageIndex(*m_pageID);
    if (!index)
        return std::nullopt;
    // The first key at the position on this page is returned.
    for (const KeypadButton& key : m_store.profile().pages.at(*index).buttons) {
        if (key.position == *m_position)
            return key;
    }
    return std::nullopt;
}

KeypadCapabilities InspectorPanel::capabilities() const
{
    // Shell is always offered; event posting is offered only when an input service exists and
    // reports it can post.
    KeypadCapabilities capabilities{KeypadCapability::shell};
    if (m_services.input && m_services.input->canPost())
        capabilities.insert(KeypadCapability::postEvents);
    return capabilities;
}

void InspectorPanel::refresh()
{
    Content content = Content::placeholder;
    std::optional<KeypadButton> shown;
    if (m_position && m_pageID) {
        const std::optional<qsizetype> index = m_store.pageIndex(*m_pageID);
        // Position 0 of a folder page is its back slot, which is neither edited nor filled, so it
        // keeps the placeholder.
        const bool backSlot =
            index && m_store.profile().pages.at(*index).isFolder && *m_position == 0;
        if (!backSlot) {
            shown = key();
            content = shown ? Content::keyForm : Content::emptySlot;
        }
    }
    m_content = content;

    if (!shown) {
        // A form left without its key closes: its runs and results go with it.
        if (m_form) {
            m_form->hide();
            m_form->deleteLater();
            m_form = nullptr;
            m_formKey.reset();
        }
    } else {
        // The form is tied to page, position and key ID: the same key refreshed in place keeps its
        // form, and any other key gets a new one.
        const std::tuple<QUuid, qint64, QUuid> identity{*m_pageID, *m_position, shown->id};
        if (m_form && m_formKey != identity) {
            m_form->hide();
            m_form->deleteLater();
            m_form = nullptr;
        }
        if (!m_form) {
            m_form = new ButtonInspector(m_store, m_services, m_formArea);
            m_formArea->layout()->addWidget(m_form);
            connect(m_form, &ButtonInspector::edited, this, &InspectorPanel::putKey);
            connect(m_form, &ButtonInspector::deleteRequested, this, &InspectorPanel::deleteKey);
            // After the request the capabilities are recomputed and pushed to the form, if one is
            // still shown.
            connect(m_form, &ButtonInspector::accessRequested, this, [this] {
                if (m_services.input)
                    m_services.input->requestAccess();
                if (m_form)
                    m_form->setCapabilities(capabilities());
            });
        }
        m_formKey = identity;
        // A kept form is refilled on every refresh, just like a new one.
        m_form->setPages(m_store.profile().pages);
        m_form->setButton(*shown);
        m_form->setCapabilities(capabilities());
    }

    switch (content) {
    case Content::placeholder:
        m_stack->setCurrentWidget(m_placeholder);
        break;
    case Content::emptySlot:
        m_stack->setCurrentWidget(m_emptySlot);
        break;
    case Content::keyForm:
        m_stack->setCurrentWidget(m_formArea);
        break;
    }
}

void InspectorPanel::putKey(const KeypadButton& key)
{
    if (!m_pageID)
        return;
    // The profile is copied, changed and applied as a whole; with no page set, the edit is
    // dropped.
    KeypadProfile profile = m_store.profile();
    profile.putKey(key, *m_pageID);
    m_store.applyProfile(profile);
}

void InspectorPanel::deleteKey()
{
    if (!m_pageID || !m_position)
        return;
    KeypadProfile profile = m_store.profile();
    // Every key at the position on the shown page is removed, not only the one in the form.
    profile.removeKeysAtPosition(*m_position, *m_pageID);
    m_store.applyProfile(profile);
}

void InspectorPanel::chooseApp()
{
    if (!m_pageID || !m_position)
        return;
    // A cancelled panel changes nothing. Otherwise a key is built from the chosen app at the
    // selected position, using the system workspace when no service gives one.
    const std::optional<QUrl> url = m_services.chooseURL(this, FilePanel::Content::applications);
    if (!url)
        return;
    putKey(makeKeyFromURL(*url, *m_position,
                          m_services.workspace ? *m_services.workspace : Workspace::system()));
}

void InspectorPanel::addKey(KeypadActionKind kind)
{
    if (!m_pageID || !m_position)
        return;
    // The page and position are copied before the store may change below.
    const QUuid pageID = *m_pageID;
    const qint64 position = *m_position;
    KeypadAction action;
    // E.g. adding an Open Folder key to a profile with no folder pages first creates a folder page
    // and points the key at it; when folder pages exist, ActionEditor picks the default action.
    if (kind == KeypadActionKind::openFolder && m_store.profile().folderPages().isEmpty())
        action = KeypadAction::OpenFolder{m_store.addFolderPage()};
    else
        action = ActionEditor::defaultAction(kind, m_store.profile().pages);
    KeypadButton key;
    // Each added key gets a fresh ID, so refresh builds a new form for it.
    key.id = QUuid::createUuid();
    key.position = position;
    key.title = title(kind);
    key.action = action;
    // The profile is read after addFolderPage, so the copy applied here includes the new folder
    // page.
    KeypadProfile profile = m_store.profile();
    profile.putKey(key, pageID);
    m_store.applyProfile(profile);
}

} // namespace vostrel
