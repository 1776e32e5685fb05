/*
 * Builds the tray panel's column once in the constructor, then keeps each part in step with the
 * device server and the profile store through sync methods connected to their signals. Most parts
 * sit in their own wrapper widget, and visibility is switched on that wrapper so a hidden part
 * gives back its space and spacing. Every sync method ends in changed(), which emits
 * contentChanged. The constructor runs each of them once so the first showing matches the current
 * state. Buttons forward to the server or to the optional callbacks in Services.
 */
#include "ui/MenuBarContent.h"

#include "model/ProfileStore.h"
#include "platform/InputEvents.h"
#include "server/KeypadServer.h"
#include "services/RecentFolderTracker.h"
#include "ui/Divider.h"
#include "ui/FolderAccessBanner.h"
#include "ui/ListenerStatus.h"
#include "ui/MenuRowButton.h"
#include "ui/ProminentButton.h"
#include "ui/SymbolLabel.h"
#include "ui/TextStyle.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// The rounded, lightly shaded box the pairing code sits in.
class PairingPanel final : public QWidget
{
public:
    static constexpr qreal radius = 10.0;

    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shade = palette().color(QPalette::WindowText);
        // A 7% tint of the palette's text colour gives a light shade that follows light and dark
        // palettes alike.
        shade.setAlphaF(0.07);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, shade);
    }
};

// A part of the panel's column: it keeps the column's inset, inside which
// the rows reach out by their overhang.
QWidget* columnPart(QWidget* parent, QBoxLayout::Direction direction, int spacing)
{
    auto* part = new QWidget(parent);
    auto* layout = new QBoxLayout(direction, part);
    // The root margins are the inset less the overhang, and each part adds the overhang back. Part
    // content therefore sits at the full inset, while MenuRowButtons, added straight to the root,
    // reach out by the overhang.
    layout->setContentsMargins(MenuRowButton::overhang, 0, MenuRowButton::overhang, 0);
    layout->setSpacing(spacing);
    return part;
}

QLabel* wrappedLabel(const QString& text, TextStyle style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text keeps device names and messages from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    applyTextStyle(label, style);
    return label;
}

} // namespace

MenuBarContent::MenuBarContent(KeypadServer& server, ProfileStore& store, Services services,
                               QWidget* parent)
    : QWidget(parent), m_server(server), m_store(store), m_services(std::move(services))
{
    setObjectName(QStringLiteral("menuBarContent"));
    setAccessibleName(tr("Vostrel"));
    setFixedWidth(panelWidth);
    // Without an input service the panel counts as lacking permission, so the grant block shows.
    m_hasEventAccess = m_services.input && m_services.input->canPost();

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(inset - MenuRowButton::overhang, inset,
                             inset - MenuRowButton::overhang, inset);
    root->setSpacing(spacing);

    // Header: name and listener state, the profile in use, the devices.
    QWidget* header = columnPart(this, QBoxLayout::TopToBottom, 6);
    auto* titleRow = new QHBoxLayout;
    m_title = new QLabel(tr("Vostrel"), header);
    applyTextStyle(m_title, TextStyle::headline);
    m_status = new ListenerStatus(header);
    titleRow->addWidget(m_title);
    titleRow->addStretch(1);
    titleRow->addWidget(m_status);
    header->layout()->addItem(titleRow);
    m_profileLine = new SymbolLabel(QStringLiteral("app.badge"), QString(), header);
    applyTextStyle(m_profileLine, TextStyle::callout);
    m_profileLine->setSecondary(true);
    header->layout()->addWidget(m_profileLine);
    // The no-device label and the devices container are alternatives; syncDevices shows exactly
    // one of them.
    m_noDevice = wrappedLabel(tr("No device connected"), TextStyle::callout, header);
    applySecondaryColor(m_noDevice);
    header->layout()->addWidget(m_noDevice);
    m_devices = new QWidget(header);
    m_devices->setAccessibleName(tr("Connected devices"));
    m_deviceLayout = new QVBoxLayout(m_devices);
    m_deviceLayout->setContentsMargins(0, 0, 0, 0);
    m_deviceLayout->setSpacing(6);
    header->layout()->addWidget(m_devices);
    root->addWidget(header);

    // Saves held back: said at once, so no edit is lost in silence.
    QWidget* warning = columnPart(this, QBoxLayout::TopToBottom, 0);
    m_savesWarning = new SymbolLabel(
        QStringLiteral("exclamationmark.triangle.fill"),
        tr("Changes are not being saved: the profile library could not be read."), warning);
    applyTextStyle(m_savesWarning, TextStyle::callout);
    m_savesWarning->setColor(noticeColor());
    warning->layout()->addWidget(m_savesWarning);
    root->addWidget(warning);

    QWidget* firstDivider = columnPart(this, QBoxLayout::TopToBottom, 0);
    firstDivider->layout()->addWidget(new Divider(firstDivider));
    root->addWidget(firstDivider);

    // Pairing: the code while a pairing window is open.
    QWidget* pairing = columnPart(this, QBoxLayout::TopToBottom, 0);
    // The caption, code, hint and Cancel all live inside this panel, so hiding its part hides the
    // whole pairing display.
    m_pairingPanel = new PairingPanel(pairing);
    m_pairingPanel->setAccessibleName(tr("Pairing code"));
    auto* panel = new QVBoxLayout(m_pairingPanel);
    panel->setContentsMargins(12, 12, 12, 12);
    panel->setSpacing(8);
    auto* caption = new QLabel(tr("Pairing code"), m_pairingPanel);
    applyTextStyle(caption, TextStyle::subheadline, true);
    panel->addWidget(caption);
    m_code = new QLabel(m_pairingPanel);
    m_code->setObjectName(QStringLiteral("pairingCode"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPixelSize(34);
    codeFont.setBold(true);
    m_code->setFont(codeFont);
    m_code->setTextFormat(Qt::PlainText);
    // The code can be selected and copied, and the fixed-width font keeps its characters aligned.
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setCursor(Qt::IBeamCursor);
    panel->addWidget(m_code);
    m_pairingHint = wrappedLabel(
        tr("Open Vostrel on your iPhone or iPad, select this computer and enter the code."),
        TextStyle::callout, m_pairingPanel);
    applySecondaryColor(m_pairingHint);
    panel->addWidget(m_pairingHint);
    m_cancel = new QPushButton(tr("Cancel"), m_pairingPanel);
    m_cancel->setAccessibleName(tr("Cancel pairing"));
    connect(m_cancel, &QPushButton::clicked, this, &MenuBarContent::cancelPairing);
    panel->addWidget(m_cancel, 0, Qt::AlignLeft);
    pairing->layout()->addWidget(m_pairingPanel);
    root->addWidget(pairing);

    // Else the last pairing's result and the row that starts one.
    QWidget* paired = columnPart(this, QBoxLayout::TopToBottom, 0);
    m_paired = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QString(), paired);
    // The paired note reuses the ready dot's green, made slightly darker for text.
    m_paired->setColor(ListenerStatus::readyColor().darker(115));
    paired->layout()->addWidget(m_paired);
    root->addWidget(paired);
    m_pair = new MenuRowButton(QStringLiteral("iphone.badge.plus"), tr("Pair Device…"), this);
    connect(m_pair, &MenuRowButton::clicked, this, &MenuBarContent::pairDevice);
    root->addWidget(m_pair);

    m_editor = new MenuRowButton(QStringLiteral("square.grid.3x3"), tr("Open Editor…"), this);
    connect(m_editor, &MenuRowButton::clicked, this, &MenuBarContent::openEditor);
    root->addWidget(m_editor);

    // Folder access, while the shown profile has recent-folder keys that
    // cannot read the user's folders.
    m_folderBlock = columnPart(this, QBoxLayout::TopToBottom, spacing);
    // The folder and access blocks are members because their visibility is switched directly.
    // Their dividers sit inside them, so each divider goes with its block.
    m_folderBlock->layout()->addWidget(new Divider(m_folderBlock));
    m_banner = new FolderAccessBanner(m_services.folderAccess, m_folderBlock);
    m_folderBlock->layout()->addWidget(m_banner);
    root->addWidget(m_folderBlock);

    // The permission to send key presses.
    m_accessBlock = columnPart(this, QBoxLayout::TopToBottom, spacing);
    // This accessible name marks the whole block, whose divider, text and button hide together.
    m_accessBlock->setAccessibleName(tr("Permission to send key presses"));
    m_accessBlock->layout()->addWidget(new Divider(m_accessBlock));
    auto* access = new QVBoxLayout;
    access->setSpacing(6);
    auto* accessText =
        wrappedLabel(tr("Keyboard shortcuts and media keys need permission to send key presses."),
                     TextStyle::callout, m_accessBlock);
    applySecondaryColor(accessText);
    access->addWidget(accessText);
    m_grant = new ProminentButton(tr("Grant Access…"), m_accessBlock);
    connect(m_grant, &QPushButton::clicked, this, &MenuBarContent::grantAccess);
    access->addWidget(m_grant, 0, Qt::AlignLeft);
    m_accessBlock->layout()->addItem(access);
    root->addWidget(m_accessBlock);

    QWidget* lastDivider = columnPart(this, QBoxLayout::TopToBottom, 0);
    lastDivider->layout()->addWidget(new Divider(lastDivider));
    root->addWidget(lastDivider);

    // Footer.
    QWidget* footer = columnPart(this, QBoxLayout::LeftToRight, 6);
    m_footer = new QLabel(tr("Vostrel Pro"), footer);
    applyTextStyle(m_footer, TextStyle::footnote);
    applySecondaryColor(m_footer);
    m_quit = new QPushButton(tr("Quit"), footer);
    m_quit->setAccessibleName(tr("Quit Vostrel"));
    applyTextStyle(m_quit, TextStyle::subheadline);
    connect(m_quit, &QPushButton::clicked, this, &MenuBarContent::quit);
    footer->layout()->addWidget(m_footer);
    // footer's layout is the QBoxLayout made by columnPart, so the cast holds. The stretch pushes
    // Quit to the right edge.
    static_cast<QBoxLayout*>(footer->layout())->addStretch(1);
    footer->layout()->addWidget(m_quit);
    root->addWidget(footer);

    // Both pairing signals go to syncPairing, since the code and the last result together decide
    // which of the panel, the result and the Pair row show.
    connect(&m_server, &KeypadServer::listenerStateChanged, this, &MenuBarContent::syncListener);
    connect(&m_server, &KeypadServer::sessionsChanged, this, &MenuBarContent::syncDevices);
    connect(&m_server, &KeypadServer::pairingCodeChanged, this, &MenuBarContent::syncPairing);
    connect(&m_server, &KeypadServer::pairingSucceededDeviceChanged, this,
            &MenuBarContent::syncPairing);
    // Folder access follows the server's recent-folder tracker as well as profile changes.
    connect(&m_server.recent(), &RecentFolderTracker::needsAccessChanged, this,
            &MenuBarContent::updateFolderAccess);
    connect(&m_store, &ProfileStore::appProfilesChanged, this, &MenuBarContent::syncProfileLine);
    connect(&m_store, &ProfileStore::activeBundleIDChanged, this, &MenuBarContent::syncProfileLine);
    // A profile change can alter both the profile's name line and whether it has recent-folder
    // keys, so both are refreshed.
    connect(&m_store, &ProfileStore::profileChanged, this, [this] {
        syncProfileLine();
        updateFolderAccess();
    });
    connect(&m_store, &ProfileStore::savesHeldBackChanged, this, &MenuBarContent::syncSavesWarning);

    syncListener();
    syncProfileLine();
    syncDevices();
    syncSavesWarning();
    syncPairing();
    updateFolderAccess();
    syncEventAccess();
}

QString MenuBarContent::formattedCode(const QString& code)
{
    // Splits the code into its first and last three characters: "123456" becomes "123 456".
    return code.left(3) + u' ' + code.right(3);
}

QList<SymbolLabel*> MenuBarContent::deviceRows() const
{
    QList<SymbolLabel*> rows;
    // Only SymbolLabel rows are collected; any other item in the device layout is skipped.
    for (int i = 0; i < m_deviceLayout->count(); ++i) {
        if (auto* row = qobject_cast<SymbolLabel*>(m_deviceLayout->itemAt(i)->widget()))
            rows << row;
    }
    return rows;
}

void MenuBarContent::pairDevice()
{
    m_server.startPairing();
}

void MenuBarContent::cancelPairing()
{
    m_server.cancelPairing();
}

void MenuBarContent::openEditor()
{
    // Callbacks in Services may be empty, and each is only called when set.
    if (m_services.openEditor)
        m_services.openEditor();
}

void MenuBarContent::grantAccess()
{
    // Access is read again right after the request, so a grant given at once hides the block; a
    // later grant shows on the next showEvent.
    if (m_services.input)
        m_services.input->requestAccess();
    refreshEventAccess();
}

void MenuBarContent::quit()
{
    if (m_services.quit)
        m_services.quit();
}

void MenuBarContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A permission given in the desktop's settings meanwhile shows here.
    refreshEventAccess();
}

void MenuBarContent::refreshEventAccess()
{
    // Recomputed the same way as in the constructor, then the block's visibility follows.
    m_hasEventAccess = m_services.input && m_services.input->canPost();
    syncEventAccess();
}

void MenuBarContent::changed()
{
    Q_EMIT contentChanged();
}

void MenuBarContent::syncListener()
{
    // The status widget stores the state and starts or stops its own spinner.
    m_status->setState(m_server.listenerState());
    changed();
}

void MenuBarContent::syncProfileLine()
{
    // The profile in use is the first app profile whose bundle ID equals the active one. With no
    // match the line is hidden and keeps its old text.
    const std::optional<QString>& active = m_store.activeBundleID();
    const KeypadProfile* inUse = nullptr;
    for (const KeypadProfile& profile : m_store.appProfiles()) {
        if (profile.appBundleID == active) {
            inUse = &profile;
            break;
        }
    }
    if (inUse)
        m_profileLine->setText(tr("Profile: %1").arg(inUse->name));
    m_profileLine->setVisible(inUse != nullptr);
    changed();
}

void MenuBarContent::syncDevices()
{
    // Rows are rebuilt from scratch: each layout item is taken out, its widget deleted, then the
    // item itself.
    while (QLayoutItem* item = m_deviceLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<KeypadServer::Session>& sessions = m_server.sessions();
    for (const KeypadServer::Session& session : sessions) {
        // A USB session gets the "cable.connector" symbol and " · USB" after its name; any other
        // gets the "iphone" symbol and the bare name.
        auto* row = session.isUSB
                        ? new SymbolLabel(QStringLiteral("cable.connector"),
                                          session.deviceName + QStringLiteral(" · USB"), m_devices)
                        : new SymbolLabel(QStringLiteral("iphone"), session.deviceName, m_devices);
        applyTextStyle(row, TextStyle::callout);
        m_deviceLayout->addWidget(row);
    }
    m_noDevice->setVisible(sessions.isEmpty());
    m_devices->setVisible(!sessions.isEmpty());
    changed();
}

void MenuBarContent::syncSavesWarning()
{
    // Hides the whole warning part, not just the label, so no empty margin is left.
    m_savesWarning->parentWidget()->setVisible(m_store.savesHeldBack());
    changed();
}

void MenuBarContent::syncPairing()
{
    const std::optional<QString>& code = m_server.pairingCode();
    if (code) {
        // The accessible name is the spaced text, the same one that is shown.
        m_code->setText(formattedCode(*code));
        m_code->setAccessibleName(m_code->text());
    }
    m_pairingPanel->parentWidget()->setVisible(code.has_value());
    const std::optional<QString>& paired = m_server.pairingSucceededDevice();
    if (paired)
        m_paired->setText(tr("%1 is paired.").arg(*paired));
    // With a code open, the panel shows and both the result and the Pair row hide. With no code,
    // Pair shows, and the result shows only if a paired device name is set.
    m_paired->parentWidget()->setVisible(!code && paired.has_value());
    m_pair->setVisible(!code);
    changed();
}

void MenuBarContent::updateFolderAccess()
{
    const FolderAccess& access = m_services.folderAccess;
    // needsAccess is tested before it is called; when it is empty the block stays hidden.
    const bool shown =
        m_store.profile().usesRecentFolders() && access.needsAccess && access.needsAccess();
    m_folderBlock->setVisible(shown);
    changed();
}

void MenuBarContent::syncEventAccess()
{
    // The permission block shows only while key presses cannot be posted.
    m_accessBlock->setVisible(!m_hasEventAccess);
    changed();
}

} // namespace vostrel
