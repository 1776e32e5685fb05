/*
 * Edits one KeypadAction through a kind picker above a form for that kind, and rebuilds the form
 * only when the kind changes. m_action is the single current value. setAction takes a value from
 * outside without reporting it, while every control goes through write, which stores the value,
 * rebuilds the form if the kind differs, refreshes the controls and the picker, and emits edited.
 * buildCaseForm must run before updateCaseForm for the current kind, because updateCaseForm writes
 * into the controls that buildCaseForm created and that stay null otherwise. The page and folder
 * pickers are filled from m_pages, which setPages keeps and also passes to a shown macro editor.
 */
#include "ui/ActionEditor.h"

#include "model/ProfileStore.h"
#include "ui/EditorServices.h"
#include "ui/FormText.h"
#include "ui/GrowingTextEdit.h"
#include "ui/HotkeyRecorder.h"
#include "ui/KeyFromURL.h"
#include "ui/MacroEditor.h"
#include "ui/RecentFolderEditor.h"
#include "ui/ScriptEditor.h"
#include "ui/ShortcutField.h"
#include "ui/WebRequestEditor.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// Shown in place of an app name or file path when the action has none.
const QString enDash = QStringLiteral("\u2013");

// Builds the rows of a case form with no margins, so the form lines up with the kind picker above
// it, and lets long rows wrap their field below the label.
QFormLayout* formLayout(QWidget* form)
{
    auto* layout = new QFormLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setRowWrapPolicy(QFormLayout::WrapLongRows);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return layout;
}

} // namespace

ActionEditor::ActionEditor(ProfileStore& store, const EditorServices& services, bool allowsMacro,
                           QWidget* parent)
    : QWidget(parent), m_store(store), m_services(services), m_allowsMacro(allowsMacro)
{
    // The outer column holds the kind picker's own form layout first, then the case form that
    // buildCaseForm appends and replaces.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* top = new QFormLayout;
    top->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_kindPicker = new QComboBox(this);
    m_kindPicker->setAccessibleName(tr("Type"));
    for (KeypadActionKind kind : availableKinds(allowsMacro))
        m_kindPicker->addItem(title(kind), int(kind));
    m_kindPicker->setMaxVisibleItems(16);
    top->addRow(tr("Type"), m_kindPicker);
    layout->addLayout(top);
    // activated fires only on a user choice, not when updateKindPicker sets the index, so showing
    // the action never changes its kind. The row's item data holds the kind as an int, which is
    // turned back into a kind for setKind.
    connect(m_kindPicker, &QComboBox::activated, this,
            [this](int row) { setKind(KeypadActionKind(m_kindPicker->itemData(row).toInt())); });

    // The starting value before any setAction is an empty web address, with no pages known yet.
    // The form is built for it, then filled, then the picker shows its kind.
    m_action = defaultAction(KeypadActionKind::openURL, {});
    buildCaseForm();
    updateCaseForm();
    updateKindPicker();
}

// Lists every kind in enum order by taking each index from 0 up to the count of raw values as a
// kind. Macro is left out when allowsMacro is false, so the list then has one fewer kind.
QList<KeypadActionKind> ActionEditor::availableKinds(bool allowsMacro)
{
    QList<KeypadActionKind> kinds;
    for (int i = 0; i < int(RawEnumTraits<KeypadActionKind>::rawValues.size()); ++i) {
        const auto kind = KeypadActionKind(i);
        if (kind != KeypadActionKind::macro || allowsMacro)
            kinds << kind;
    }
    return kinds;
}

KeypadAction ActionEditor::defaultAction(KeypadActionKind kind, const QList<KeypadPage>& pages)
{
    // Returns the identifier of the first page whose isFolder matches. With no such page it
    // returns a new random identifier that no page has, which fillPagePicker then shows as no row
    // chosen.
    auto firstPage = [&](bool folder) {
        for (const KeypadPage& page : pages) {
            if (page.isFolder == folder)
                return page.id;
        }
        return QUuid::createUuid();
    };
    switch (kind) {
    case KeypadActionKind::openApp:
        return KeypadAction::OpenApp{};
    case KeypadActionKind::openURL:
        return KeypadAction::OpenURL{};
    case KeypadActionKind::openFile:
        return KeypadAction::OpenFile{};
    case KeypadActionKind::runShortcut:
        return KeypadAction::RunShortcut{};
    case KeypadActionKind::hotkey:
        // A preset shortcut with the command modifier and its display text, so the recorder starts
        // with something to show.
        return KeypadAction::Hotkey{KeypadHotkey{
            8, KeypadHotkey::Modifiers{KeypadHotkey::Modifiers::command}, QStringLiteral("⌘C")}};
    case KeypadActionKind::typeText:
        return KeypadAction::TypeText{};
    case KeypadActionKind::media:
        return KeypadAction::Media{MediaCommand::playPause};
    case KeypadActionKind::system:
        return KeypadAction::System{SystemCommand::toggleMicrophone};
    case KeypadActionKind::macro:
        return KeypadAction::Macro{};
    case KeypadActionKind::goToPage:
        return KeypadAction::GoToPage{firstPage(false)};
    case KeypadActionKind::openFolder:
        return KeypadAction::OpenFolder{firstPage(true)};
    case KeypadActionKind::appleScript:
        return KeypadAction::AppleScript{};
    case KeypadActionKind::shellCommand:
        return KeypadAction::ShellCommand{};
    case KeypadActionKind::webRequest:
        return KeypadAction::Request{WebRequest{}};
    case KeypadActionKind::recentFolder:
        // Index 0, with revealFile false.
        return KeypadAction::RecentFolder{0, false};
    }
    // Reached only for a value outside the listed kinds.
    return KeypadAction::OpenURL{};
}

void ActionEditor::setAction(const KeypadAction& action)
{
    // An equal value does nothing, so an owner refreshing with the same action keeps the form and
    // whatever it shows. Nothing is emitted either way.
    if (action == m_action)
        return;
    m_action = action;
    // Rebuilding only on a change of kind keeps a form in place while its own fields are updated
    // from outside.
    if (m_formKind != action.kind())
        buildCaseForm();
    updateCaseForm();
    updateKindPicker();
}

void ActionEditor::setPages(const QList<KeypadPage>& pages)
{
    // Equal lists are skipped; otherwise the page pickers are refilled and a shown macro editor
    // gets the same list.
    if (pages == m_pages)
        return;
    m_pages = pages;
    updateCaseForm();
    if (m_macro)
        m_macro->setPages(pages);
}

// This is the path every control takes. Unlike setAction it does not skip an equal value, and it
// always emits edited, after the form and the picker show the new action.
void ActionEditor::write(const KeypadAction& action)
{
    m_action = action;
    if (m_formKind != action.kind())
        buildCaseForm();
    updateCaseForm();
    updateKindPicker();
    Q_EMIT edited(m_action);
}

void ActionEditor::setKind(KeypadActionKind kind)
{
    // Choosing the current kind again keeps the action as it is.
    if (kind == m_action.kind())
        return;
    // Opening a folder when no folder page is among m_pages adds a new folder page to the store,
    // and the action points at it instead of at a random identifier that no page has.
    if (kind == KeypadActionKind::openFolder &&
        std::none_of(m_pages.cbegin(), m_pages.cend(),
                     [](const KeypadPage& page) { return page.isFolder; })) {
        // The folder page is in the store before the action points at it.
        const QUuid page = m_store.addFolderPage();
        write(KeypadAction::OpenFolder{page});
        return;
    }
    // Any other kind starts from its default, with goToPage and openFolder pointing at the first
    // matching page of m_pages.
    write(defaultAction(kind, m_pages));
}

void ActionEditor::chooseApp()
{
    // chooseApp and chooseFile differ only in what the file panel offers. A cancelled panel yields
    // no URL, and then nothing changes.
    applyPickedURL(m_services.chooseURL(this, FilePanel::Content::applications));
}

void ActionEditor::chooseFile()
{
    applyPickedURL(m_services.chooseURL(this, FilePanel::Content::fileOrFolder));
}

void ActionEditor::applyPickedURL(const std::optional<QUrl>& url)
{
    if (!url)
        return;
    // Builds a whole key from the URL, using the services' workspace when there is one and the
    // system workspace otherwise. Only the key's action, title and icon are used.
    const KeypadButton key =
        makeKeyFromURL(*url, 0, m_services.workspace ? *m_services.workspace : Workspace::system());
    // The action is written first, so edited reaches the owner before itemPicked carries the title
    // and icon of the same choice.
    write(key.action);
    Q_EMIT itemPicked(key.title, key.iconID);
}

void ActionEditor::newFolder()
{
    // The store gets the page before the action refers to it. The picker shows it as chosen once
    // m_pages holds it, and that list arrives through setPages.
    const QUuid page = m_store.addFolderPage();
    write(KeypadAction::OpenFolder{page});
}

void ActionEditor::updateKindPicker()
{
    const QSignalBlocker block(m_kindPicker);
    // A macro inside a macro step has no row: the picker shows no choice.
    m_kindPicker->setCurrentIndex(m_kindPicker->findData(int(m_action.kind())));
}

void ActionEditor::buildCaseForm()
{
    if (m_caseForm) {
        // Later: the old form's own control may be what changed the kind.
        m_caseForm->hide();
        m_caseForm->deleteLater();
    }
    // Every control pointer is cleared, so updateCaseForm and the accessors never reach a control
    // of the old form. Only the kind built below sets its own pointers again.
    m_appName = m_bundleID = m_fileName = nullptr;
    m_line = nullptr;
    m_text = nullptr;
    m_picker = nullptr;
    m_button = nullptr;
    m_recorder = nullptr;
    m_shortcut = nullptr;
    m_macro = nullptr;
    m_script = nullptr;
    m_web = nullptr;
    m_recent = nullptr;

    const KeypadActionKind kind = m_action.kind();
    // Recorded so that setAction and write can tell whether the next action needs a new form.
    m_formKind = kind;
    auto* form = new QWidget(this);
    m_caseForm = form;
    // Appended below the kind picker's rows in the outer column.
    static_cast<QVBoxLayout*>(layout())->addWidget(form);

    switch (kind) {
    case KeypadActionKind::openApp: {
        QFormLayout* rows = formLayout(form);
        m_appName = new QLabel(form);
        m_appName->setTextFormat(Qt::PlainText);
        rows->addRow(tr("App"), m_appName);
        m_bundleID = new QLabel(form);
        m_bundleID->setTextFormat(Qt::PlainText);
        m_bundleID->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_bundleID->setForegroundRole(QPalette::PlaceholderText);
        // Takes its font from a caption built by FormText, so the bundle identifier matches
        // caption text.
        m_bundleID->setFont(FormText::caption(QString(), form)->font());
        rows->addRow(m_bundleID);
        m_button = new QPushButton(tr("Choose App…"), form);
        m_button->setAccessibleName(tr("Choose App…"));
        rows->addRow(m_button);
        connect(m_button, &QPushButton::clicked, this, &ActionEditor::chooseApp);
        break;
    }
    case KeypadActionKind::openURL: {
        QFormLayout* rows = formLayout(form);
        m_line = new QLineEdit(form);
        m_line->setPlaceholderText(QStringLiteral("https://"));
        m_line->setAccessibleName(tr("Web address"));
        rows->addRow(tr("Web address"), m_line);
        // textEdited fires on typing only, not when updateCaseForm sets the text, so filling the
        // field never writes back.
        connect(m_line, &QLineEdit::textEdited, this,
                [this](const QString& text) { write(KeypadAction::OpenURL{text}); });
        break;
    }
    case KeypadActionKind::openFile: {
        QFormLayout* rows = formLayout(form);
        m_fileName = new QLabel(form);
        m_fileName->setTextFormat(Qt::PlainText);
        rows->addRow(tr("File"), m_fileName);
        m_button = new QPushButton(tr("Choose File…"), form);
        m_button->setAccessibleName(tr("Choose File…"));
        rows->addRow(m_button);
        connect(m_button, &QPushButton::clicked, this, &ActionEditor::chooseFile);
        break;
    }
    case KeypadActionKind::runShortcut: {
        auto* box = new QVBoxLayout(form);
        box->setContentsMargins(0, 0, 0, 0);
        // The field is given the services' shortcuts program, and each name edit is written as a
        // whole RunShortcut action.
        m_shortcut = new ShortcutField(m_services.shortcutsProgram, form);
        box->addWidget(m_shortcut);
        connect(m_shortcut, &ShortcutField::nameEdited, this,
                [this](const QString& name) { write(KeypadAction::RunShortcut{name}); });
        break;
    }
    case KeypadActionKind::hotkey: {
        QFormLayout* rows = formLayout(form);
        m_recorder = new HotkeyRecorder(form);
        rows->addRow(tr("Shortcut"), m_recorder);
        connect(m_recorder, &HotkeyRecorder::recorded, this,
                [this](const KeypadHotkey& hotkey) { write(KeypadAction::Hotkey{hotkey}); });
        break;
    }
    case KeypadActionKind::typeText: {
        QFormLayout* rows = formLayout(form);
        m_text = new GrowingTextEdit(2, 6, form);
        m_text->setAccessibleName(tr("Text"));
        rows->addRow(tr("Text"), m_text);
        connect(m_text, &GrowingTextEdit::textEdited, this,
                [this](const QString& text) { write(KeypadAction::TypeText{text}); });
        break;
    }
    case KeypadActionKind::media:
    case KeypadActionKind::system: {
        QFormLayout* rows = formLayout(form);
        m_picker = new QComboBox(form);
        m_picker->setAccessibleName(tr("Command"));
        const bool media = kind == KeypadActionKind::media;
        // Six commands are added in enum order with the raw value as item data, so a row index
        // equals the command value. updateCaseForm relies on this when it sets the index straight
        // from the command.
        for (int i = 0; i < 6; ++i)
            m_picker->addItem(media ? title(MediaCommand(i)) : title(SystemCommand(i)), i);
        rows->addRow(tr("Command"), m_picker);
        // media is captured so that one lambda writes either kind from the same picker.
        connect(m_picker, &QComboBox::activated, this, [this, media](int row) {
            const int command = m_picker->itemData(row).toInt();
            if (media)
                write(KeypadAction::Media{MediaCommand(command)});
            else
                write(KeypadAction::System{SystemCommand(command)});
        });
        break;
    }
    case KeypadActionKind::macro: {
        auto* box = new QVBoxLayout(form);
        box->setContentsMargins(0, 0, 0, 0);
        m_macro = new MacroEditor(m_store, m_services, form);
        // The macro editor gets the pages at once; later lists arrive through setPages.
        m_macro->setPages(m_pages);
        box->addWidget(m_macro);
        connect(m_macro, &MacroEditor::edited, this,
                [this](const QList<MacroStep>& steps) { write(KeypadAction::Macro{steps}); });
        break;
    }
    case KeypadActionKind::goToPage:
    case KeypadActionKind::openFolder: {
        QFormLayout* rows = formLayout(form);
        const bool folders = kind == KeypadActionKind::openFolder;
        // Left empty here; fillPagePicker fills it from m_pages when updateCaseForm runs.
        m_picker = new QComboBox(form);
        m_picker->setAccessibleName(folders ? tr("Folder") : tr("Page"));
        rows->addRow(folders ? tr("Folder") : tr("Page"), m_picker);
        connect(m_picker, &QComboBox::activated, this, [this, folders](int row) {
            // The item data holds the page identifier that fillPagePicker stored.
            const QUuid page = m_picker->itemData(row).toUuid();
            if (folders)
                write(KeypadAction::OpenFolder{page});
            else
                write(KeypadAction::GoToPage{page});
        });
        if (folders) {
            m_button = new QPushButton(tr("New Folder"), form);
            m_button->setAccessibleName(tr("New Folder"));
            rows->addRow(m_button);
            connect(m_button, &QPushButton::clicked, this, &ActionEditor::newFolder);
        }
        break;
    }
    case KeypadActionKind::appleScript:
    case KeypadActionKind::shellCommand: {
        auto* box = new QVBoxLayout(form);
        box->setContentsMargins(0, 0, 0, 0);
        m_script = new ScriptEditor(m_services.executor, form);
        box->addWidget(m_script);
        // The script editor emits a whole action, so its signal is wired to write directly, for
        // both script kinds.
        connect(m_script, &ScriptEditor::edited, this, &ActionEditor::write);
        break;
    }
    case KeypadActionKind::webRequest: {
        auto* box = new QVBoxLayout(form);
        box->setContentsMargins(0, 0, 0, 0);
        m_web = new WebRequestEditor(form);
        box->addWidget(m_web);
        connect(m_web, &WebRequestEditor::edited, this,
                [this](const WebRequest& request) { write(KeypadAction::Request{request}); });
        break;
    }
    case KeypadActionKind::recentFolder: {
        auto* box = new QVBoxLayout(form);
        box->setContentsMargins(0, 0, 0, 0);
        m_recent = new RecentFolderEditor(m_store, m_services, form);
        box->addWidget(m_recent);
        // The editor reports index and revealFile together, and both go into one RecentFolder
        // action.
        connect(m_recent, &RecentFolderEditor::edited, this, [this](qint64 index, bool revealFile) {
            write(KeypadAction::RecentFolder{index, revealFile});
        });
        break;
    }
    }
    // Shown explicitly, since the form is added to a widget that may already be visible.
    form->show();
}

void ActionEditor::fillPagePicker(QComboBox* picker, bool folders, const QUuid& selected)
{
    // Collects the name and identifier of each page of the requested sort, in m_pages order.
    QList<QPair<QString, QUuid>> rows;
    for (const KeypadPage& page : std::as_const(m_pages)) {
        if (page.isFolder == folders)
            rows.append({page.name, page.id});
    }
    // The picker is cleared and refilled only when its rows differ in count, text or identifier,
    // so an unchanged list is left as it is. Example: renaming one page changes one text, and all
    // rows are then refilled.
    bool same = picker->count() == rows.size();
    for (int i = 0; same && i < rows.size(); ++i)
        same =
            picker->itemText(i) == rows[i].first && picker->itemData(i).toUuid() == rows[i].second;
    // Blocks the signals that clear, addItem and setCurrentIndex raise, so none of them reaches a
    // listener.
    const QSignalBlocker block(picker);
    if (!same) {
        picker->clear();
        for (const auto& [name, id] : rows)
            picker->addItem(name, id);
    }
    // A page no row has (deleted, or a fresh identifier) leaves no row chosen.
    picker->setCurrentIndex(picker->findData(selected));
}

void ActionEditor::updateCaseForm()
{
    // Fills the controls from m_action. It expects the form to have been built for the action's
    // kind; each branch uses only that kind's controls, which are non-null then.
    const KeypadAction& action = m_action;
    if (const auto* app = action.get<KeypadAction::OpenApp>()) {
        m_appName->setText(app->name.isEmpty() ? enDash : app->name);
        // The accessible name carries the shown text, including the en dash when there is no app.
        m_appName->setAccessibleName(tr("App: %1").arg(m_appName->text()));
        m_bundleID->setText(app->bundleID);
    } else if (const auto* url = action.get<KeypadAction::OpenURL>()) {
        FormText::setText(m_line, url->url);
    } else if (const auto* file = action.get<KeypadAction::OpenFile>()) {
        const QString name = QFileInfo(file->path).fileName();
        // Example: "/tmp/notes.txt" shows "notes.txt". A path whose file name part is empty, such
        // as "/tmp/", shows the whole path, and an empty path shows the en dash. The tooltip holds
        // the full path.
        m_fileName->setText(file->path.isEmpty() ? enDash : (name.isEmpty() ? file->path : name));
        m_fileName->setToolTip(file->path);
        m_fileName->setAccessibleName(tr("File: %1").arg(m_fileName->text()));
    } else if (const auto* shortcut = action.get<KeypadAction::RunShortcut>()) {
        m_shortcut->setName(shortcut->name);
    } else if (const auto* hotkey = action.get<KeypadAction::Hotkey>()) {
        m_recorder->setHotkey(hotkey->hotkey);
    } else if (const auto* text = action.get<KeypadAction::TypeText>()) {
        m_text->setText(text->text);
    } else if (const auto* media = action.get<KeypadAction::Media>()) {
        const QSignalBlocker block(m_picker);
        // The row index is the command value, because of the order in which the picker was filled.
        m_picker->setCurrentIndex(int(media->command));
    } else if (const auto* system = action.get<KeypadAction::System>()) {
        const QSignalBlocker block(m_picker);
        m_picker->setCurrentIndex(int(system->command));
    } else if (const auto* macro = action.get<KeypadAction::Macro>()) {
        m_macro->setSteps(macro->steps);
    } else if (const auto* page = action.get<KeypadAction::GoToPage>()) {
        fillPagePicker(m_picker, false, page->pageID);
    } else if (const auto* folder = action.get<KeypadAction::OpenFolder>()) {
        fillPagePicker(m_picker, true, folder->pageID);
    } else if (action.is<KeypadAction::AppleScript>() || action.is<KeypadAction::ShellCommand>()) {
        // The script editor takes the whole action, since one form serves both script kinds.
        m_script->setAction(action);
    } else if (const auto* request = action.get<KeypadAction::Request>()) {
        m_web->setRequest(request->request);
    } else if (const auto* recent = action.get<KeypadAction::RecentFolder>()) {
        m_recent->setValue(recent->index, recent->revealFile);
    }
}

} // namespace vostrel
