// The key form on its own, fed a key and recording what it writes: the
// picture flow with real image files, the colour row, the icon toggle, the
// symbol field, live content, long press and the second state.

#include "ui/ButtonInspector.h"

#include "InspectorFixture.h"
#include "ui/ActionEditor.h"
#include "ui/ColorPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace vostrel;
using namespace vostrel::test;
using namespace Qt::StringLiterals;

// Lets std::optional<KeypadColor> travel through QTest data columns and QFETCH, as the tint column
// of palette_data needs.
Q_DECLARE_METATYPE(std::optional<KeypadColor>)

class TestButtonInspector : public QObject
{
    Q_OBJECT

    std::unique_ptr<InspectorFixture> m_env;
    // Rebuilt by each show(); cleanup destroys it before m_env, because the form was made from the
    // fixture's store and services.
    std::unique_ptr<ButtonInspector> m_form;
    // Every key the form emits through edited, oldest first; init clears it so each data row
    // starts with no writes.
    QList<KeypadButton> m_writes;

    // A form showing `key`, whose writes come back to it as the inspector's
    // store would send them.
    void show(const KeypadButton& key)
    {
        m_form = std::make_unique<ButtonInspector>(m_env->store, m_env->services);
        m_form->resize(320, 900);
        m_form->setCapabilities({KeypadCapability::shell, KeypadCapability::postEvents});
        m_form->setButton(key);
        // Connected only after the first setButton, so anything the form emits while filling
        // itself is not recorded and m_writes holds just the test's edits.
        connect(m_form.get(), &ButtonInspector::edited, this, [this](const KeypadButton& b) {
            m_writes << b;
            m_form->setButton(b);
        });
        m_form->show();
        // The visibility checks and simulated clicks below need the window actually exposed, not
        // just asked to show.
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

    // Titled Key in slot 0 with play/pause as its action, so tests can check that fields they did
    // not touch come through unchanged.
    static KeypadButton plainKey()
    {
        KeypadButton key = textKey(0, u"Key"_s);
        key.action = KeypadAction::Media{MediaCommand::playPause};
        return key;
    }

    // Only called after a write has been recorded; QList::last on an empty list is undefined.
    const KeypadButton& last() const { return m_writes.last(); }

    // A picture file of 40 x 20 pixels: opaque, or with a see-through half.
    QString picture(const QString& name, bool transparent)
    {
        // ARGB32 keeps an alpha channel for the cleared half; RGB32 has none, so that picture
        // stays fully opaque.
        QImage image(40, 20, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        if (transparent) {
            // Clears columns 0 to 19 of the 40, the left half, and leaves the right half dark
            // cyan.
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x)
                    image.setPixelColor(x, y, Qt::transparent);
        }
        // QImage::save picks the format from the suffix, so a .png name writes a PNG into the
        // fixture's home directory.
        const QString path = m_env->home.path() + u'/' + name;
        image.save(path);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<InspectorFixture>();
        m_writes.clear();
    }
    void cleanup()
    {
        m_form.reset();
        m_env.reset();
    }

    // fills is what the first write must carry: true for an opaque picture, unset for one with
    // transparency.
    void choosePicture_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<std::optional<bool>>("fills");
        QTest::newRow("opaque") << false << std::optional<bool>(true);
        QTest::newRow("transparent") << true << std::optional<bool>();
    }

    void choosePicture()
    {
        QFETCH(bool, transparent);
        QFETCH(std::optional<bool>, fills);
        KeypadButton key = plainKey();
        key.iconID = u"app:org.example.Paint"_s;
        show(key);
        // With an app icon the form offers the symbol and icon rows, hides the picture-only fill
        // toggle and Remove, and labels the button Choose….
        QVERIFY(m_form->symbolField()->isVisible());
        QVERIFY(m_form->iconToggle()->isVisible());
        QVERIFY(!m_form->fillToggle()->isVisible());
        QVERIFY(!m_form->removePictureButton()->isVisible());
        QCOMPARE(m_form->pictureButton()->text(), u"Choose…"_s);

        // Cancelled: nothing at all.
        QTest::mouseClick(m_form->pictureButton(), Qt::LeftButton);
        QVERIFY(m_writes.isEmpty());

        // The fixture's dialog answers the next file choice with the queued path; with the queue
        // empty, as on the click before, the choice reads as cancelled.
        m_env->dialogs.answers.enqueue(picture(u"logo.png"_s, transparent));
        QTest::mouseClick(m_form->pictureButton(), Qt::LeftButton);
        QCOMPARE(m_writes.size(), 1);
        // The stored picture gets its own identifier in place of the app icon: the 6-character
        // prefix image: plus 32 characters, 38 in all.
        QVERIFY(last().iconID->startsWith(u"image:"_s));
        QCOMPARE(last().iconID->size(), 6 + 32);
        QCOMPARE(last().fillsKey, fills);
        // pictureFilePath gives an optional path; a file must exist at the path derived from the
        // new identifier.
        QVERIFY(QFile::exists(*KeyPictureStore::pictureFilePath(*last().iconID)));
        QVERIFY(m_env->dialogs.errors.isEmpty());

        // A key with a picture: its own rows.
        QVERIFY(!m_form->symbolField()->isVisible());
        QVERIFY(!m_form->iconToggle()->isVisible());
        QVERIFY(m_form->fillToggle()->isVisible());
        // fills == true is false for an unset value, so the toggle starts unchecked for the
        // transparent row.
        QCOMPARE(m_form->fillToggle()->isChecked(), fills == true);
        QVERIFY(m_form->picturePreview()->isVisible());
        QCOMPARE(m_form->pictureButton()->text(), u"Change…"_s);
        QVERIFY(m_form->removePictureButton()->isVisible());

        // Fill by hand, then Remove clears picture and fill together.
        m_form->fillToggle()->setChecked(true);
        // Checking by hand writes true even for the transparent picture.
        QCOMPARE(last().fillsKey, true);
        QTest::mouseClick(m_form->removePictureButton(), Qt::LeftButton);
        QCOMPARE(last().iconID, std::nullopt);
        QCOMPARE(last().fillsKey, std::nullopt);
        // Remove touches only picture and fill; title and action come through unchanged.
        QCOMPARE(last().title, key.title);
        QCOMPARE(last().action, key.action);
        QVERIFY(m_form->symbolField()->isVisible());
    }

    // Each row is a file that cannot be decoded as an image: plain text, a cut-off PNG and an
    // empty file.
    void unreadablePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text") << QByteArray("not a picture at all");
        // The length 16 is given because the literal holds zero bytes, which would end a plain C
        // string early.
        QTest::newRow("cut-off PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("empty") << QByteArray();
    }

    // The chosen path exists, so the failure comes from reading it: exactly one error message and
    // no write.
    void unreadablePicture()
    {
        QFETCH(QByteArray, bytes);
        show(plainKey());
        const QString path = m_env->home.path() + u"/picture.png"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        m_env->dialogs.answers.enqueue(path);
        QTest::mouseClick(m_form->pictureButton(), Qt::LeftButton);
        QCOMPARE(m_env->dialogs.errors, QStringList{u"The picture could not be read."_s});
        QVERIFY(m_writes.isEmpty());
    }

    // The key names a picture whose file was never stored: no preview is drawn, yet Change… and
    // Remove stay, so the key can still be replaced or cleared.
    void missingPictureFile()
    {
        KeypadButton key = plainKey();
        key.iconID = u"image:0123456789abcdef0123456789abcdef"_s;
        show(key);
        QVERIFY(!m_form->picturePreview()->isVisible());
        QCOMPARE(m_form->pictureButton()->text(), u"Change…"_s);
        QVERIFY(m_form->removePictureButton()->isVisible());
    }

    // ring is the expected chosenIndex: 0 is the no-colour swatch, 3 and 8 are swatches whose
    // colour equals the tint, and -1 means a tint close to a palette colour but not equal to it
    // marks no swatch.
    void palette_data()
    {
        QTest::addColumn<std::optional<KeypadColor>>("tint");
        QTest::addColumn<qsizetype>("ring");
        QTest::newRow("none") << std::optional<KeypadColor>() << qsizetype(0);
        QTest::newRow("third colour")
            << std::optional<KeypadColor>(KeypadColor{0.95, 0.27, 0.45}) << qsizetype(3);
        QTest::newRow("last colour")
            << std::optional<KeypadColor>(KeypadColor{0.42, 0.45, 0.5}) << qsizetype(8);
        QTest::newRow("near the first")
            << std::optional<KeypadColor>(KeypadColor{0.21, 0.47, 0.96}) << qsizetype(-1);
    }

    void palette()
    {
        QFETCH(std::optional<KeypadColor>, tint);
        QFETCH(qsizetype, ring);
        KeypadButton key = plainKey();
        key.tint = tint;
        show(key);
        ColorPalette* row = m_form->colorPalette();
        // Nine swatches: the no-colour one at 0 and paletteColors at 1 to 8, so swatch 5 holds
        // paletteColors[4].
        QCOMPARE(row->swatches().size(), 9);
        QCOMPARE(row->chosenIndex(), ring);

        QTest::mouseClick(row->swatches().at(5), Qt::LeftButton);
        QCOMPARE(last().tint, ColorPalette::paletteColors[4]);
        QCOMPARE(row->chosenIndex(), 5);
        // Swatch 0 clears the tint rather than storing a colour.
        QTest::mouseClick(row->swatches().at(0), Qt::LeftButton);
        QCOMPARE(last().tint, std::nullopt);
        QCOMPARE(row->chosenIndex(), 0);
    }

    void iconToggleAndSymbol()
    {
        KeypadButton key = plainKey();
        key.iconID = u"file:/home/user/notes.txt"_s;
        show(key);
        // An existing file icon shows the toggle checked.
        QVERIFY(m_form->iconToggle()->isChecked());
        QCOMPARE(m_form->symbolField()->placeholderText(), u"playpause.fill"_s);
        m_form->iconToggle()->setChecked(false);
        QCOMPARE(last().iconID, std::nullopt);
        // Unchecking removes the icon, and the toggle goes with it, since a key without an icon
        // has nothing to switch off.
        QVERIFY(!m_form->iconToggle()->isVisible());

        QTest::keyClicks(m_form->symbolField(), u"st"_s);
        QCOMPARE(last().symbolName, u"st"_s);
        QTest::keyClick(m_form->symbolField(), Qt::Key_Backspace);
        QTest::keyClick(m_form->symbolField(), Qt::Key_Backspace);
        // Erasing both letters stores no symbol at all rather than an empty name.
        QCOMPARE(last().symbolName, std::nullopt);
        QTest::keyClick(m_form->symbolField(), Qt::Key_Space);
        // A lone space is kept as typed; the field does not trim it.
        QCOMPARE(last().symbolName, u" "_s);
    }

    void liveContent()
    {
        show(plainKey());
        QComboBox* picker = m_form->livePicker();
        // Four choices; index 0, Icon and title, stands for no live content.
        QCOMPARE(picker->count(), 4);
        QCOMPARE(picker->itemText(0), u"Icon and title"_s);
        QVERIFY(!m_form->liveFooter()->isVisible());
        picker->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the
        // test emits it as a pick would.
        Q_EMIT picker->activated(1);
        QCOMPARE(last().live, LiveContent::nowPlaying);
        QVERIFY(m_form->liveFooter()->isVisible());
        Q_EMIT picker->activated(2);
        QCOMPARE(last().live, LiveContent::volume);
        // The footer shows for now playing only; picking volume hides it again.
        QVERIFY(!m_form->liveFooter()->isVisible());
        Q_EMIT picker->activated(0);
        QCOMPARE(last().live, std::nullopt);
    }

    void longPress()
    {
        show(plainKey());
        // No long-press editor exists until the toggle is on.
        QVERIFY(!m_form->longPressEditor());
        // Switching on writes a default long-press action, the mute toggle, and opens its editor
        // on Media.
        m_form->longPressToggle()->setChecked(true);
        QCOMPARE(last().longPressAction,
                 KeypadAction(KeypadAction::Media{MediaCommand::toggleMute}));
        ActionEditor* editor = m_form->longPressEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->kindPicker()->currentText(), u"Media"_s);

        editor->setKind(KeypadActionKind::typeText);
        QCOMPARE(last().longPressAction, KeypadAction(KeypadAction::TypeText{}));
        // Editing the long-press action leaves the press action as plainKey made it.
        QCOMPARE(last().action, plainKey().action);

        // Off and on again starts from mute once more.
        m_form->longPressToggle()->setChecked(false);
        QCOMPARE(last().longPressAction, std::nullopt);
        m_form->longPressToggle()->setChecked(true);
        QCOMPARE(last().longPressAction,
                 KeypadAction(KeypadAction::Media{MediaCommand::toggleMute}));
    }

    void secondState()
    {
        KeypadButton key = plainKey();
        key.title = u"Mic"_s;
        key.symbolName = u"mic"_s;
        key.tint = KeypadColor{1, 0, 0};
        key.action = KeypadAction::System{SystemCommand::toggleMicrophone};
        show(key);
        QVERIFY(!m_form->faceTitleField()->isVisible());
        // Switching on copies the key into a second face: title, tint and action, but not the
        // symbol, whose field then shows the action's default symbol as its placeholder.
        m_form->secondStateToggle()->setChecked(true);
        QVERIFY(last().toggledFace);
        const KeyFace face = *last().toggledFace;
        QCOMPARE(face.title, u"Mic"_s);
        QCOMPARE(face.symbolName, std::nullopt);
        QCOMPARE(face.tint, key.tint);
        QCOMPARE(face.action, key.action);
        QVERIFY(m_form->faceTitleField()->isVisible());
        QCOMPARE(m_form->faceSymbolField()->placeholderText(), key.action.defaultSymbolName());
        // The red tint {1, 0, 0} equals no swatch, so none is ringed.
        QCOMPARE(m_form->facePalette()->chosenIndex(), -1);

        // keyClicks types at the cursor, which sits after the copied Mic.
        QTest::keyClicks(m_form->faceTitleField(), u" Off"_s);
        QCOMPARE(last().toggledFace->title, u"Mic Off"_s);
        // Face edits stay on the face; the key's own title, tint and action never change.
        QCOMPARE(last().title, u"Mic"_s);
        QTest::mouseClick(m_form->facePalette()->swatches().at(0), Qt::LeftButton);
        QCOMPARE(last().toggledFace->tint, std::nullopt);
        QCOMPARE(last().tint, key.tint);
        // Switching the face's kind writes a default-constructed Media action, not anything
        // carried over from the microphone command.
        m_form->faceEditor()->setKind(KeypadActionKind::media);
        QCOMPARE(last().toggledFace->action, KeypadAction(KeypadAction::Media{}));
        QCOMPARE(last().action, key.action);

        // Switching off drops the whole face and hides its rows.
        m_form->secondStateToggle()->setChecked(false);
        QCOMPARE(last().toggledFace, std::nullopt);
        QVERIFY(!m_form->faceTitleField()->isVisible());
    }

    // Choosing a file names the key after it and gives it a file icon, replacing an app icon, but
    // a stored picture is kept; %1 stands for the chosen path.
    void pickedItem_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("expectedIcon");
        QTest::newRow("no icon") << QString() << u"file:%1"_s;
        QTest::newRow("app icon") << u"app:org.example.Old"_s << u"file:%1"_s;
        QTest::newRow("picture") << u"image:0123456789abcdef0123456789abcdef"_s
                                 << u"image:0123456789abcdef0123456789abcdef"_s;
    }

    void pickedItem()
    {
        QFETCH(QString, icon);
        QFETCH(QString, expectedIcon);
        KeypadButton key = plainKey();
        // An empty string means the key is left with no icon.
        if (!icon.isEmpty())
            key.iconID = icon;
        show(key);
        const QString path = m_env->home.path() + u"/report.pdf"_s;
        // Opening for writing creates an empty file, so the path exists; the temporary QFile
        // closes at the end of the statement.
        QFile(path).open(QIODevice::WriteOnly);
        // The kind must be Open File before chooseFile, which takes its answer from the queued
        // path.
        m_form->actionEditor()->setKind(KeypadActionKind::openFile);
        m_env->dialogs.answers.enqueue(path);
        m_form->actionEditor()->chooseFile();
        QCOMPARE(last().title, u"report.pdf"_s);
        QCOMPARE(last().iconID,
                 expectedIcon.contains(u"%1"_s) ? expectedIcon.arg(path) : expectedIcon);
        QCOMPARE(last().action, KeypadAction(KeypadAction::OpenFile{path, std::nullopt}));
    }
};

QTEST_MAIN(TestButtonInspector)
#include "TestButtonInspector.moc"
