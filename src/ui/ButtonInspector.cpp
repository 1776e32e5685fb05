/*
 * Edits one KeypadButton in a scrolling column of sections: the key's look, its action, live
 * content, long press, a second state, a permission notice and deletion. m_button is the current
 * value: each control copies it, changes one field and passes the copy to write. write drops an
 * unchanged copy, stores it, refreshes every control through updateForm and emits edited;
 * setButton does the same without emitting. Controls are refreshed with signals blocked, or
 * through signals that fire only on user input, so refreshing never writes back. The main action
 * has its own ActionEditor, and the long-press and second-state editors exist only while the
 * button has those parts.
 */
#include "ui/ButtonInspector.h"

#include "model/ProfileStore.h"
#include "ui/ActionEditor.h"
#include "ui/ColorPalette.h"
#include "ui/EditorServices.h"
#include "ui/FormText.h"
#include "ui/SymbolIcons.h"
#include "ui/SymbolLabel.h"
#include "ui/TextStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vostrel {

namespace {

// Side of the picture preview, in device-independent pixels.
constexpr int previewSide = 26;
// Pictures are read at most this large before they are fitted for a key.
constexpr int pictureAllocationLimitMB = 256;

// Sets a box without emitting toggled, so updateForm can mirror the button without its handlers
// writing a new one.
void setChecked(QCheckBox* box, bool checked)
{
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

// Rows for a section box, with long rows wrapping their field below the label.
QFormLayout* rowsOf(QWidget* box)
{
    auto* rows = new QFormLayout(box);
    rows->setRowWrapPolicy(QFormLayout::WrapLongRows);
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return rows;
}

// The picture cut to a rounded square, filling it.
QPixmap previewPixmap(const QImage& image, qreal devicePixelRatio)
{
    // Drawn in device pixels and tagged with the ratio afterwards. Example: at ratio 2 the pixmap
    // is 52 by 52, with a corner radius of 12.
    const int side = qRound(previewSide * devicePixelRatio);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    const qreal radius = 6 * devicePixelRatio;
    clip.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(clip);
    // Scaled to cover the whole square and centred, so the overflow is clipped. Example: a 100 by
    // 50 picture at ratio 2 becomes 104 by 52, and 26 pixels are cut from each side.
    const QSize filled = image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(), filled);
    target.moveCenter(QRect(0, 0, side, side).center());
    painter.drawImage(target, image);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace

ButtonInspector::ButtonInspector(ProfileStore& store, const EditorServices& services,
                                 QWidget* parent)
    : QScrollArea(parent), m_store(store), m_services(services),
      m_pictures(services.workspace ? *services.workspace : Workspace::system())
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAccessibleName(tr("Key"));
    m_content = new QWidget(this);
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    setWidget(m_content);

    // Key.
    QGroupBox* key = section(tr("Key"), QString());
    m_keyRows = rowsOf(key);
    m_title = new QLineEdit(key);
    m_title->setAccessibleName(tr("Title"));
    m_keyRows->addRow(tr("Title"), m_title);
    // textEdited fires only on typing, so updateForm setting the text writes nothing back.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) {
        KeypadButton next = m_button;
        next.title = text;
        write(next);
    });
    m_symbol = new QLineEdit(key);
    m_symbol->setAccessibleName(tr("SF Symbol"));
    m_keyRows->addRow(tr("SF Symbol"), m_symbol);
    connect(m_symbol, &QLineEdit::textEdited, this, [this](const QString& text) {
        KeypadButton next = m_button;
        // An empty field clears the symbol, so the placeholder with the action's default symbol
        // shows instead.
        next.symbolName = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        write(next);
    });
    m_iconToggle = new QCheckBox(tr("Use app or file icon"), key);
    m_iconToggle->setAccessibleName(m_iconToggle->text());
    m_keyRows->addRow(m_iconToggle);
    connect(m_iconToggle, &QCheckBox::toggled, this, [this](bool on) {
        // Only unchecking acts, and it clears the icon. The row shows only while the button has an
        // icon that is not a picture, and updateForm then checks the box, so checking a visible
        // box changes nothing.
        if (on)
            return;
        KeypadButton next = m_button;
        next.iconID.reset();
        write(next);
    });

    m_pictureRow = new QWidget(key);
    auto* picture = new QHBoxLayout(m_pictureRow);
    picture->setContentsMargins(0, 0, 0, 0);
    picture->setSpacing(8);
    m_preview = new QLabel(m_pictureRow);
    m_preview->setFixedSize(previewSide, previewSide);
    m_preview->setAccessibleName(tr("Picture"));
    picture->addWidget(m_preview);
    m_pictureButton = new QPushButton(m_pictureRow);
    picture->addWidget(m_pictureButton);
    m_removePicture = new QPushButton(tr("Remove"), m_pictureRow);
    m_removePicture->setAccessibleName(tr("Remove Picture"));
    picture->addWidget(m_removePicture);
    picture->addStretch(1);
    const QString pictureHelp =
        tr("Shows a picture of your own on the key, such as a photo or a logo.");
    m_pictureRow->setToolTip(pictureHelp);
    m_keyRows->addRow(tr("Picture"), m_pictureRow);
    // The tooltip goes on both the row and its label.
    m_keyRows->labelForField(m_pictureRow)->setToolTip(pictureHelp);
    connect(m_pictureButton, &QPushButton::clicked, this, &ButtonInspector::choosePicture);
    connect(m_removePicture, &QPushButton::clicked, this, &ButtonInspector::removePicture);

    m_fill = new QCheckBox(tr("Fill key"), key);
    m_fill->setAccessibleName(tr("Fill key"));
    m_keyRows->addRow(m_fill);
    connect(m_fill, &QCheckBox::toggled, this, [this](bool on) {
        KeypadButton next = m_button;
        // Unchecking stores no value rather than false; updateForm treats only true as checked.
        next.fillsKey = on ? std::optional<bool>(true) : std::nullopt;
        write(next);
    });
    m_palette = new ColorPalette(tr("Color"), key);
    m_keyRows->addRow(tr("Color"), m_palette);
    connect(m_palette, &ColorPalette::tintChosen, this,
            [this](const std::optional<KeypadColor>& tint) {
                KeypadButton next = m_button;
                next.tint = tint;
                write(next);
            });

    // Action.
    QGroupBox* action = section(tr("Action"), QString());
    auto* actionBox = new QVBoxLayout(action);
    // true lets this editor offer macros.
    m_actionEditor = new ActionEditor(store, services, true, action);
    m_actionEditor->setAccessibleName(tr("Action"));
    actionBox->addWidget(m_actionEditor);
    // The action editor emits the whole new action, which goes into a copy of the button and
    // through write like any other field.
    connect(m_actionEditor, &ActionEditor::edited, this, [this](const KeypadAction& a) {
        KeypadButton next = m_button;
        next.action = a;
        write(next);
    });
    // After an app or file is chosen, pickItem runs once edited has already put the new action
    // into m_button.
    connect(m_actionEditor, &ActionEditor::itemPicked, this, &ButtonInspector::pickItem);

    // Live Content.
    QGroupBox* live = section(tr("Live Content"),
                              tr("Shows the track playing in Music or Spotify; cover art from "
                                 "Music."),
                              &m_liveFooter);
    QFormLayout* liveRows = rowsOf(live);
    m_live = new QComboBox(live);
    m_live->setAccessibleName(tr("Show"));
    // Data -1 stands for no live content; the rows after it hold the LiveContent values 0 to 2.
    m_live->addItem(tr("Icon and title"), -1);
    for (int i = 0; i < 3; ++i)
        m_live->addItem(title(LiveContent(i)), i);
    liveRows->addRow(tr("Show"), m_live);
    connect(m_live, &QComboBox::activated, this, [this](int row) {
        const int value = m_live->itemData(row).toInt();
        KeypadButton next = m_button;
        // Example: the first row's -1 clears live, and the row with data 1 stores LiveContent 1.
        next.live = value < 0 ? std::nullopt : std::optional<LiveContent>(LiveContent(value));
        write(next);
    });

    // Long Press.
    m_longPressSection =
        section(tr("Long Press"),
                tr("Instead of the key menu, a long press on the device runs this action."));
    // The long-press editor is appended to this layout when the button gets a long-press action.
    auto* longPress = new QVBoxLayout(m_longPressSection);
    m_longPressToggle = new QCheckBox(tr("Action on long press"), m_longPressSection);
    m_longPressToggle->setAccessibleName(m_longPressToggle->text());
    longPress->addWidget(m_longPressToggle);
    connect(m_longPressToggle, &QCheckBox::toggled, this, &ButtonInspector::setLongPress);

    // Toggle Key.
    m_faceSection = section(tr("Toggle Key"),
                            tr("Each tap switches between the two states and runs the action of "
                               "the state shown. For apps, microphone and mute, the key follows "
                               "the real state on this computer."));
    auto* face = new QVBoxLayout(m_faceSection);
    m_secondStateToggle = new QCheckBox(tr("Second state"), m_faceSection);
    m_secondStateToggle->setAccessibleName(m_secondStateToggle->text());
    face->addWidget(m_secondStateToggle);
    connect(m_secondStateToggle, &QCheckBox::toggled, this, &ButtonInspector::setSecondState);
    m_faceRows = new QWidget(m_faceSection);
    auto* faceBox = new QVBoxLayout(m_faceRows);
    faceBox->setContentsMargins(0, 0, 0, 0);
    auto* faceForm = new QFormLayout;
    faceForm->setRowWrapPolicy(QFormLayout::WrapLongRows);
    faceForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_faceTitle = new QLineEdit(m_faceRows);
    m_faceTitle->setAccessibleName(tr("Second State Title"));
    faceForm->addRow(tr("Title"), m_faceTitle);
    m_faceSymbol = new QLineEdit(m_faceRows);
    m_faceSymbol->setAccessibleName(tr("Second State SF Symbol"));
    faceForm->addRow(tr("SF Symbol"), m_faceSymbol);
    m_facePalette = new ColorPalette(tr("Second State Color"), m_faceRows);
    faceForm->addRow(tr("Color"), m_facePalette);
    faceBox->addLayout(faceForm);
    face->addWidget(m_faceRows);
    // Applies a change of the second face to a copy of the button; each face field below goes
    // through it.
    auto editFace = [this](const std::function<void(KeyFace&)>& change) {
        // A face removed meanwhile takes no edit.
        if (!m_button.toggledFace)
            return;
        KeypadButton next = m_button;
        change(*next.toggledFace);
        write(next);
    };
    // editFace is captured by value, so these lambdas keep a copy of it after the constructor
    // returns.
    connect(m_faceTitle, &QLineEdit::textEdited, this,
            [editFace](const QString& text) { editFace([&](KeyFace& f) { f.title = text; }); });
    connect(m_faceSymbol, &QLineEdit::textEdited, this, [editFace](const QString& text) {
        editFace([&](KeyFace& f) {
            f.symbolName = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        });
    });
    connect(m_facePalette, &ColorPalette::tintChosen, this,
            [editFace](const std::optional<KeypadColor>& tint) {
                editFace([&](KeyFace& f) { f.tint = tint; });
            });

    // The permission notice.
    m_notice = new QGroupBox(m_content);
    m_notice->setAccessibleName(tr("Permission"));
    auto* notice = new QVBoxLayout(m_notice);
    auto* noticeText = new SymbolLabel(QStringLiteral("hand.raised.fill"),
                                       tr("Requires permission to send key presses."), m_notice);
    noticeText->setColor(noticeColor());
    notice->addWidget(noticeText);
    m_grant = new QPushButton(tr("Grant Access…"), m_notice);
    m_grant->setAccessibleName(tr("Grant Access…"));
    notice->addWidget(m_grant, 0, Qt::AlignLeft);
    layout->addWidget(m_notice);
    // The notice only raises accessRequested; the owner handles access.
    connect(m_grant, &QPushButton::clicked, this, &ButtonInspector::accessRequested);

    // Delete Key.
    m_delete = new QPushButton(tr("Delete Key"), m_content);
    m_delete->setAccessibleName(tr("Delete Key"));
    QPalette red = m_delete->palette();
    // Gives the Delete Key button red text.
    red.setColor(QPalette::ButtonText, QColor(0xd7, 0x30, 0x2f));
    m_delete->setPalette(red);
    layout->addWidget(m_delete);
    // Deletion is left to the owner through deleteRequested.
    connect(m_delete, &QPushButton::clicked, this, &ButtonInspector::deleteRequested);
    layout->addStretch(1);

    // The starting button has an empty web address as its action, the same value the action editor
    // starts with, until setButton is called.
    m_button.action = KeypadAction::OpenURL{};
    updateForm();
}

QGroupBox* ButtonInspector::section(const QString& title, const QString& footer,
                                    QLabel** footerLabelOut)
{
    // Each section box is appended to the content column in the order the constructor calls this,
    // followed by its footer caption if there is one.
    auto* group = new QGroupBox(title, m_content);
    group->setAccessibleName(title);
    auto* layout = static_cast<QVBoxLayout*>(m_content->layout());
    layout->addWidget(group);
    if (!footer.isEmpty()) {
        QLabel* label = FormText::caption(footer, m_content);
        label->setContentsMargins(8, 0, 8, 0);
        layout->addWidget(label);
        // The caption is handed back only when there is a footer; with an empty footer the out
        // pointer is left untouched.
        if (footerLabelOut)
            *footerLabelOut = label;
    }
    return group;
}

bool ButtonInspector::hasPicture() const
{
    // A picture of the user's own is an icon whose identifier starts with "image:"; no other icon
    // counts as one.
    return m_button.iconID && m_button.iconID->startsWith(QStringLiteral("image:"));
}

KeypadCapabilities ButtonInspector::missingCapabilities() const
{
    // The capabilities the current action needs, minus those granted.
    return m_button.action.requiredCapabilities() - m_capabilities;
}

void ButtonInspector::setButton(const KeypadButton& button)
{
    // An equal button leaves the form and its nested editors alone, and nothing is emitted.
    if (button == m_button)
        return;
    m_button = button;
    updateForm();
}

void ButtonInspector::setPages(const QList<KeypadPage>& pages)
{
    // Kept for long-press and second-state editors created later, and handed now to each editor
    // that exists.
    m_pages = pages;
    m_actionEditor->setPages(pages);
    if (m_longPressEditor)
        m_longPressEditor->setPages(pages);
    if (m_faceEditor)
        m_faceEditor->setPages(pages);
}

void ButtonInspector::setCapabilities(const KeypadCapabilities& capabilities)
{
    m_capabilities = capabilities;
    // Only the notice depends on capabilities, so only it is updated.
    m_notice->setVisible(missingCapabilities().contains(KeypadCapability::postEvents));
}

void ButtonInspector::write(const KeypadButton& button)
{
    // An unchanged button is dropped, so choosing the same color again or retyping the same text
    // emits nothing.
    if (button == m_button)
        return;
    m_button = button;
    updateForm();
    Q_EMIT edited(m_button);
}

void ButtonInspector::updateForm()
{
    const KeypadButton& b = m_button;
    const bool picture = hasPicture();

    FormText::setText(m_title, b.title);
    // A picture hides the symbol row and the icon toggle, and the fill box shows only with a
    // picture.
    m_keyRows->setRowVisible(m_symbol, !picture);
    FormText::setText(m_symbol, b.symbolName.value_or(QString()));
    // When there is no symbol of the key's own, the placeholder shows the action's default symbol.
    m_symbol->setPlaceholderText(b.action.defaultSymbolName());
    m_keyRows->setRowVisible(m_iconToggle, b.iconID.has_value() && !picture);
    setChecked(m_iconToggle, b.iconID.has_value());

    // The preview is read again only when the picture changes.
    if (m_previewID != b.iconID) {
        m_previewID = b.iconID;
        // An icon that is not a picture, or a picture that fails to load, gives a null image,
        // which clears and hides the preview.
        const QImage image = picture ? m_pictures.iconImageForID(*b.iconID) : QImage();
        m_preview->setPixmap(image.isNull() ? QPixmap()
                                            : previewPixmap(image, devicePixelRatioF()));
        m_preview->setVisible(!image.isNull());
    }
    m_pictureButton->setText(picture ? tr("Change…") : tr("Choose…"));
    m_pictureButton->setAccessibleName(picture ? tr("Change Picture…") : tr("Choose Picture…"));
    m_removePicture->setVisible(picture);
    m_keyRows->setRowVisible(m_fill, picture);
    // Both a missing value and false leave the box unchecked.
    setChecked(m_fill, b.fillsKey == true);
    m_palette->setTint(b.tint);

    // The action editor ignores an equal action, so editing the title or color keeps its form as
    // it is.
    m_actionEditor->setAction(b.action);

    {
        const QSignalBlocker block(m_live);
        // No live content selects the row with data -1.
        m_live->setCurrentIndex(m_live->findData(b.live ? int(*b.live) : -1));
    }
    // The footer about the playing track shows only with nowPlaying.
    m_liveFooter->setVisible(b.live == LiveContent::nowPlaying);

    setChecked(m_longPressToggle, b.longPressAction.has_value());
    updateLongPressEditor();

    setChecked(m_secondStateToggle, b.toggledFace.has_value());
    updateFaceRows();

    m_notice->setVisible(missingCapabilities().contains(KeypadCapability::postEvents));
}

void ButtonInspector::updateLongPressEditor()
{
    // Without a long-press action the editor is hidden at once and deleted later. Clearing the
    // pointer means that turning long press on again builds a new editor.
    if (!m_button.longPressAction) {
        if (m_longPressEditor) {
            m_longPressEditor->hide();
            m_longPressEditor->deleteLater();
            m_longPressEditor = nullptr;
        }
        return;
    }
    if (!m_longPressEditor) {
        // Created only when first needed, with the current pages; its edits go into
        // longPressAction.
        m_longPressEditor = new ActionEditor(m_store, m_services, true, m_longPressSection);
        m_longPressEditor->setAccessibleName(tr("Long Press Action"));
        m_longPressEditor->setPages(m_pages);
        m_longPressSection->layout()->addWidget(m_longPressEditor);
        m_longPressEditor->show();
        connect(m_longPressEditor, &ActionEditor::edited, this, [this](const KeypadAction& a) {
            KeypadButton next = m_button;
            next.longPressAction = a;
            write(next);
        });
    }
    // Runs on every refresh, and the editor skips an equal action.
    m_longPressEditor->setAction(*m_button.longPressAction);
}

void ButtonInspector::updateFaceRows()
{
    const std::optional<KeyFace>& face = m_button.toggledFace;
    // The face rows hide when there is no second state, and the face editor is then removed the
    // same way as the long-press editor.
    m_faceRows->setVisible(face.has_value());
    if (!face) {
        if (m_faceEditor) {
            m_faceEditor->hide();
            m_faceEditor->deleteLater();
            m_faceEditor = nullptr;
        }
        return;
    }
    FormText::setText(m_faceTitle, face->title);
    FormText::setText(m_faceSymbol, face->symbolName.value_or(QString()));
    m_faceSymbol->setPlaceholderText(face->action.defaultSymbolName());
    m_facePalette->setTint(face->tint);
    if (!m_faceEditor) {
        m_faceEditor = new ActionEditor(m_store, m_services, true, m_faceRows);
        m_faceEditor->setAccessibleName(tr("Second State Action"));
        m_faceEditor->setPages(m_pages);
        m_faceRows->layout()->addWidget(m_faceEditor);
        m_faceEditor->show();
        connect(m_faceEditor, &ActionEditor::edited, this, [this](const KeypadAction& a) {
            // Guards against an edit arriving after the second state was removed.
            if (!m_button.toggledFace)
                return;
            KeypadButton next = m_button;
            next.toggledFace->action = a;
            write(next);
        });
    }
    m_faceEditor->setAction(face->action);
}

void ButtonInspector::setLongPress(bool on)
{
    // Turning long press on starts it with the mute toggle as its action.
    KeypadButton next = m_button;
    if (on)
        next.longPressAction = KeypadAction::Media{MediaCommand::toggleMute};
    else
        next.longPressAction.reset();
    write(next);
}

void ButtonInspector::setSecondState(bool on)
{
    // The second state starts as a copy of the current title, color and action, with no symbol of
    // its own.
    KeypadButton next = m_button;
    if (on)
        next.toggledFace = KeyFace{m_button.title, std::nullopt, m_button.tint, m_button.action};
    else
        next.toggledFace.reset();
    write(next);
}

void ButtonInspector::choosePicture()
{
    const std::optional<QUrl> url = m_services.chooseURL(this, FilePanel::Content::picture);
    if (!url)
        return;
    // The reader is made from the local path, but it reads only for a local file; any other URL
    // gives a null image and the error below.
    QImageReader reader(url->toLocalFile());
    reader.setAllocationLimit(pictureAllocationLimitMB);
    // Applies the orientation stored in the picture, so a rotated photo shows upright.
    reader.setAutoTransform(true);
    const QImage image = url->isLocalFile() ? reader.read() : QImage();
    const std::optional<KeyPictureStore::ImportedPicture> imported =
        image.isNull() ? std::nullopt : KeyPictureStore::importPicture(image);
    // An unreadable picture or a failed import shows an error when dialogs are available and
    // leaves the button unchanged.
    if (!imported) {
        if (m_services.dialogs)
            m_services.dialogs->showError(this, tr("The picture could not be read."));
        return;
    }
    KeypadButton next = m_button;
    next.iconID = imported->iconID;
    // An opaque picture fills the key from the start; otherwise fill is left unset.
    next.fillsKey = imported->opaque ? std::optional<bool>(true) : std::nullopt;
    write(next);
}

void ButtonInspector::removePicture()
{
    KeypadButton next = m_button;
    // Both are cleared, so the fill setting does not outlive the picture.
    next.iconID.reset();
    next.fillsKey.reset();
    write(next);
}

void ButtonInspector::pickItem(const QString& title, const std::optional<QString>& iconID)
{
    KeypadButton next = m_button;
    // The chosen item's title always replaces the key's title.
    next.title = title;
    // A picture of the user's own stays.
    if (!hasPicture())
        next.iconID = iconID;
    write(next);
}

} // namespace vostrel
