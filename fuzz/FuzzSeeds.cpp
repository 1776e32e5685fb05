// vostrel-fuzz-seeds: writes the first inputs of every fuzz target, made by
// the program's own writers (and the writers the tests use to play the other
// side), and the dictionaries of the targets that read text.
//
//   vostrel-fuzz-seeds [--target NAME] FOLDER
//
// Each target gets FOLDER/NAME/ with its seeds; the dictionaries are
// FOLDER/NAME.dict: the JSON members and raw values, the tags of the XML
// formats, the GVariant words. With --target only that target is written.

#include "model/KeyPictureStore.h"
#include "model/ProfileStore.h"
#include "presets/ProfilePresets.h"
#include "server/FrameReader.h"
#include "server/KeypadMessage.h"
#include "server/PropertyList.h"
#include "support/FakeKeyboardLayout.h"
#include "support/FakePreferences.h"
#include "support/FakeUsbMux.h"
#include "support/FakeWorkspace.h"
#include "support/RecentlyUsedList.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <gio/gio.h>
#include <plist/plist.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

using namespace vostrel;
using namespace Qt::StringLiterals;

namespace {

using Seeds = std::map<QString, QByteArray>; // file name -> contents

// ---- profiles and messages

QUuid fixedID(int n)
{
    // Builds a UUID whose last group is n in decimal, zero-padded to twelve digits, so
    // fixedID(100) parses from 00000000-0000-4000-8000-000000000100; fixed IDs make every run
    // write byte-identical seeds.
    return QUuid::fromString(u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QLatin1Char('0')));
}

// Key IDs come from fixedID(100 + n), so the keys here (100 to 120) never share an ID with the
// pages (1, 2), the profile (3) or the macro steps and header (900 to 904).
KeypadButton key(int n, qint64 position, const QString& title, KeypadAction action)
{
    KeypadButton b;
    b.id = fixedID(100 + n);
    b.position = position;
    b.title = title;
    b.action = std::move(action);
    return b;
}

// A profile with every kind of action and every optional member of a key.
KeypadProfile sampler(const QString& pictureID)
{
    // Key code 8 with command and shift, shown as ⇧⌘C; the fake layout in profiles() maps "c" to
    // the same code 8.
    KeypadHotkey hotkey{
        8,
        KeypadHotkey::Modifiers{KeypadHotkey::Modifiers::command, KeypadHotkey::Modifiers::shift},
        u"⇧⌘C"_s};
    // One request with a header and a body, used both by the Hook key and by the last step of the
    // macro below.
    WebRequest request{u"https://example.org/hook"_s,
                       WebRequest::Method::post,
                       {WebRequest::Header{fixedID(900), u"Content-Type"_s, u"text/plain"_s}},
                       u"hello"_s};
    // The inner macro becomes a step of the outer one, so the seeds hold a macro nested inside a
    // macro.
    KeypadAction::Macro inner;
    inner.steps = {MacroStep{fixedID(901), KeypadAction::TypeText{u"inner"_s}, 0}};
    KeypadAction::Macro macro;
    macro.steps = {MacroStep{fixedID(902), KeypadAction::Hotkey{hotkey}, 0.25},
                   MacroStep{fixedID(903), inner, 0},
                   MacroStep{fixedID(904), KeypadAction::Request{request}, 1}};

    // Page 2 is the page the Folder key on the main page opens; it differs from the main page in
    // its last member.
    KeypadPage folder{fixedID(2), u"Folder"_s, {}, true};
    folder.buttons = {key(20, 1, u"Recent"_s, KeypadAction::RecentFolder{0, true})};

    // One key for each kind of action, with positions 0 to 14 equal to their index in the list.
    KeypadPage main{fixedID(1), u"Main"_s, {}, false};
    main.buttons = {
        key(0, 0, u"App"_s, KeypadAction::OpenApp{u"org.gnome.TextEditor"_s, u"Text Editor"_s}),
        key(1, 1, u"Site"_s, KeypadAction::OpenURL{u"https://example.org/"_s}),
        key(2, 2, u"File"_s, KeypadAction::OpenFile{u"/tmp/notes.txt"_s, QByteArray("mark")}),
        key(3, 3, u"Shortcut"_s, KeypadAction::RunShortcut{u"Morning"_s}),
        key(4, 4, u"Copy"_s, KeypadAction::Hotkey{hotkey}),
        key(5, 5, u"Type"_s, KeypadAction::TypeText{u"Grüße\n"_s}),
        key(6, 6, u"Play"_s, KeypadAction::Media{MediaCommand::playPause}),
        key(7, 7, u"Lock"_s, KeypadAction::System{SystemCommand::lockScreen}),
        key(8, 8, u"Macro"_s, macro),
        key(9, 9, u"Page"_s, KeypadAction::GoToPage{fixedID(1)}),
        key(10, 10, u"Folder"_s, KeypadAction::OpenFolder{fixedID(2)}),
        key(11, 11, u"Script"_s, KeypadAction::AppleScript{u"beep"_s}),
        key(12, 12, u"Shell"_s, KeypadAction::ShellCommand{u"echo hi"_s}),
        key(13, 13, u"Hook"_s, KeypadAction::Request{request}),
        key(14, 14, u"Recent"_s, KeypadAction::RecentFolder{1, false}),
    };
    // Index 6 is the Play key; it is given every optional member, including the picture ID. The
    // edits land in main before main is copied into profile.pages below, so the copy carries them.
    KeypadButton& rich = main.buttons[6];
    rich.iconID = pictureID;
    rich.symbolName = u"play.fill"_s;
    rich.tint = KeypadColor{0.2, 0.4, 0.6};
    rich.longPressAction = KeypadAction::Media{MediaCommand::nextTrack};
    rich.toggledFace = KeyFace{u"Pause"_s, u"pause.fill"_s, KeypadColor{1, 0, 0},
                               KeypadAction::Media{MediaCommand::playPause}};
    rich.live = LiveContent::nowPlaying;
    rich.fillsKey = true;

    // A 4×4 profile with both pages and an app bundle ID.
    KeypadProfile profile;
    profile.id = fixedID(3);
    profile.name = u"Sampler"_s;
    profile.columns = 4;
    profile.rows = 4;
    profile.pages = {main, folder};
    profile.appBundleID = u"org.gnome.TextEditor"_s;
    return profile;
}

// The default profile, the sampler and the first preset built for 3 columns and 2 rows; the preset
// is left out when makeProfile gives nothing, so the list always has at least two entries.
QList<KeypadProfile> profiles(const QString& pictureID)
{
    const test::FakeKeyboardLayout layout{{u"c"_s, 8}, {u"v"_s, 9}, {u"t"_s, 17}};
    QList<KeypadProfile> out = {KeypadProfile::makeDefault(), sampler(pictureID)};
    const ProfilePresets::Preset& preset = ProfilePresets::all().constFirst();
    if (std::optional<KeypadProfile> p = ProfilePresets::makeProfile(preset.id(), 3, 2, layout))
        out.append(*p);
    return out;
}

// Each profile is written twice, compact and indented, under its index; profile-1-indented.json,
// for example, is the sampler.
Seeds profileSeeds(const QString& pictureID)
{
    Seeds seeds;
    const QList<KeypadProfile> all = profiles(pictureID);
    for (qsizetype i = 0; i < all.size(); ++i) {
        seeds[u"profile-%1-compact.json"_s.arg(i)] = encodeDocument(all[i], JsonFormat::compact);
        seeds[u"profile-%1-indented.json"_s.arg(i)] = encodeDocument(all[i], JsonFormat::indented);
    }
    // The first profile goes in as one member and the rest as the list, so library.json holds
    // every profile in profiles().
    const ProfileStore::Library library{all.first(), all.mid(1)};
    seeds[u"library.json"_s] = encodeDocument(library, JsonFormat::indented);
    return seeds;
}

// The picture ID comes from the same PNG everywhere, so the sampler's key, RequestIcons and
// StoreImage all name one picture.
QList<KeypadMessage> messages(const QByteArray& png)
{
    const KeypadProfile profile = sampler(KeyPictureStore::makeImageID(png));
    // The first key of the first page is the App key, ID fixedID(100); Trigger, the button state
    // and the result all refer to it.
    const QUuid keyID = profile.pages.first().buttons.first().id;
    ProfileList list;
    list.followsFrontmostApp = true;
    list.activeBundleID = u"org.gnome.TextEditor"_s;
    list.apps = {ProfileList::Entry{u"org.gnome.TextEditor"_s, u"Text Editor"_s}};
    LiveState live;
    // The artwork name matches the one RequestIcons asks for.
    live.nowPlaying = NowPlaying{u"Song"_s, u"Band"_s, true, u"artwork:1f2e"_s};
    live.volume = 0.5;
    live.recentFolders = QList<RecentFolder>{{u"Docs"_s, u"home"_s, u"notes.txt"_s}};
    live.recentFoldersNeedAccess = true;
    return {
        KeypadMessage::Hello{DeviceHello{2, u"device-1"_s, u"Phone"_s}},
        KeypadMessage::Trigger{keyID},
        KeypadMessage::TriggerLongPress{keyID},
        KeypadMessage::RequestIcons{
            {KeyPictureStore::makeImageID(png), u"app:org.gnome.Nautilus"_s, u"artwork:1f2e"_s}},
        KeypadMessage::RequestApps{},
        KeypadMessage::UpdateProfile{profile},
        KeypadMessage::StoreImage{KeyPictureStore::makeImageID(png), png},
        KeypadMessage::SetEditing{true},
        KeypadMessage::SelectProfile{ProfileChoice::App{u"org.gnome.TextEditor"_s}},
        KeypadMessage::SelectProfile{ProfileChoice::Automatic{}},
        KeypadMessage::Ping{},
        KeypadMessage::Welcome{MacWelcome{2,
                                          u"mac-1"_s,
                                          u"Desk"_s,
                                          MacEdition::pro,
                                          {KeypadCapability::shell, KeypadCapability::postEvents}}},
        KeypadMessage::PairingGranted{PairingGrant{u"mac-1"_s, u"Desk"_s, QByteArray(32, '\x5a')}},
        KeypadMessage::Profile{KeypadProfile::makeDefault()},
        KeypadMessage::Icon{u"app:org.gnome.Nautilus"_s, png},
        KeypadMessage::ButtonStates{{ButtonState{keyID, true}}},
        KeypadMessage::Result{ActionResult{keyID, false, u"It failed."_s}},
        KeypadMessage::Apps{{AppInfo{u"org.gnome.TextEditor"_s, u"Text Editor"_s}}},
        KeypadMessage::Live{live},
        KeypadMessage::Profiles{list},
        KeypadMessage::Pong{},
    };
}

// The file name is the kind's number padded to two digits and then its raw value, so kind 7 gives
// message-07-<raw value>.json and the names sort by kind. The two SelectProfile messages share one
// kind and so one name, and the map keeps the later one.
Seeds messageSeeds(const QByteArray& png)
{
    Seeds seeds;
    for (const KeypadMessage& m : messages(png))
        seeds[u"message-%1-%2.json"_s.arg(int(m.kind()), 2, 10, QLatin1Char('0'))
                  .arg(rawValue(m.kind()))] = m.encode();
    return seeds;
}

// One stream of whole frames for Hello, Ping and Trigger behind two leading bytes. Two variants
// follow: the same stream with four fixed bytes and sixteen 'x' bytes after it, and a Ping frame
// with its last three bytes dropped.
Seeds frameSeeds(const QByteArray& png)
{
    Seeds seeds;
    QByteArray stream("\x2a\x07", 2); // where the stream is cut
    for (const KeypadMessage& m : messages(png)) {
        if (m.is<KeypadMessage::Hello>() || m.is<KeypadMessage::Ping>() ||
            m.is<KeypadMessage::Trigger>())
            stream += encodeFrame(m.encode());
    }
    seeds[u"frames"_s] = stream;
    seeds[u"frames-then-bad-length"_s] =
        stream + QByteArray("\x01\x00\x00\x01", 4) + QByteArray(16, 'x');
    seeds[u"frame-cut-short"_s] =
        QByteArray("\x01\x01", 2) +
        encodeFrame(KeypadMessage(KeypadMessage::Ping{}).encode()).chopped(3);
    return seeds;
}

// ---- pictures

QByteArray write(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

QImage drawing(int width, int height, QImage::Format format)
{
    // Draws in ARGB32 first and converts at the end, so every format gets the same
    // half-transparent ellipse; formats without alpha, such as RGB32 or Mono, lose the
    // transparency in the conversion.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(200, 60, 40, 180));
    painter.drawEllipse(0, 0, width - 1, height - 1);
    painter.end();
    return image.convertToFormat(format);
}

QByteArray keyPicture()
{
    // A 6×4 drawing passed through the picture store's own normalizer; main uses these same bytes
    // as the cover file and in the message and profile seeds.
    return KeyPictureStore::normalizePicture(drawing(6, 4, QImage::Format_ARGB32)).value();
}

Seeds pictureSeeds()
{
    Seeds seeds;
    seeds[u"key-picture.png"_s] = keyPicture();
    seeds[u"rgb.png"_s] = write(drawing(5, 5, QImage::Format_RGB32), "png");
    seeds[u"palette.png"_s] = write(drawing(7, 3, QImage::Format_Indexed8), "png");
    seeds[u"gray.png"_s] = write(drawing(4, 4, QImage::Format_Grayscale8), "png");
    seeds[u"deep.png"_s] = write(drawing(3, 3, QImage::Format_RGBA64), "png");
    // One pixel wider than maxUploadSide, so the limit is crossed by exactly one.
    seeds[u"too-wide.png"_s] =
        write(drawing(KeyPictureStore::maxUploadSide + 1, 1, QImage::Format_Mono), "png");
    // Cover art comes in whatever format a player saves.
    seeds[u"cover.jpg"_s] = write(drawing(8, 8, QImage::Format_RGB32), "jpeg");
    seeds[u"cover.bmp"_s] = write(drawing(4, 2, QImage::Format_RGB32), "bmp");
    seeds[u"cover.ico"_s] = write(drawing(16, 16, QImage::Format_ARGB32), "ico");
    seeds[u"cover.ppm"_s] = write(drawing(3, 2, QImage::Format_RGB32), "ppm");
    seeds[u"cover.xpm"_s] = write(drawing(3, 2, QImage::Format_Indexed8), "xpm");
    seeds[u"cover.xbm"_s] = write(drawing(8, 2, QImage::Format_Mono), "xbm");
    // Written as text by hand rather than through QImageWriter.
    seeds[u"cover.svg"_s] = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                            "<rect width='8' height='8' fill='red'/>"
                            "<text x='1' y='7'>A</text></svg>";
    return seeds;
}

// ---- export files, through a store of their own

Seeds exportSeeds()
{
    // Points XDG_DATA_HOME at a temporary folder so the store writes there, and afterwards
    // restores the old value, or unsets it when there was none.
    Seeds seeds;
    QTemporaryDir home;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    {
        test::FakePreferences preferences;
        test::FakeWorkspace workspace;
        ProfileStore store(preferences, workspace, PresetCatalogue{});
        const std::optional<KeyPictureStore::ImportedPicture> picture =
            KeyPictureStore::importPicture(drawing(6, 4, QImage::Format_ARGB32));
        if (!picture)
            qFatal("cannot store a picture");
        KeypadProfile profile = sampler(picture->iconID);
        // With the store's current ID, applyProfile replaces the current profile; the app bundle
        // ID is cleared first.
        profile.id = store.profile().id;
        profile.appBundleID.reset();
        store.applyProfile(profile);
        // false and true give the two seeds named current-with-picture.json and all.json.
        seeds[u"current-with-picture.json"_s] = store.exportData(false);
        seeds[u"all.json"_s] = store.exportData(true);
    }
    if (previous.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", previous);
    return seeds;
}

// ---- usbmuxd

QByteArray binaryFrame(const PropertyListEntries& entries)
{
    // Builds a binary property list with libplist. String values stay strings and every other
    // value becomes an unsigned integer; the length given to the header is the payload size plus
    // 16, so a 40-byte payload gets header(56).
    plist_t dict = plist_new_dict();
    for (const auto& [name, value] : entries) {
        plist_t item = value.typeId() == QMetaType::QString
                           ? plist_new_string(value.toString().toUtf8().constData())
                           : plist_new_uint(value.toULongLong());
        plist_dict_set_item(dict, name.toUtf8().constData(), item);
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    const QByteArray payload(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(dict);
    return test::FakeUsbMux::header(quint32(16 + payload.size())) + payload;
}

Seeds usbMuxSeeds()
{
    using test::FakeUsbMux;
    // Flags holds a bool, a double and bytes, so the reader meets types besides strings and
    // integers.
    const QVariantMap properties{{u"ConnectionType"_s, u"USB"_s},
                                 {u"DeviceID"_s, qint64(3)},
                                 {u"LocationID"_s, qint64(336592896)},
                                 {u"ProductID"_s, qint64(4776)},
                                 {u"SerialNumber"_s, u"00008030-001A"_s},
                                 {u"ConnectionSpeed"_s, qint64(480000000)},
                                 {u"Flags"_s, QVariantList{true, 1.5, QByteArray("\x01\x02")}}};
    Seeds seeds;
    // Two frames back to back in one seed, so the reader has to split a stream that holds more
    // than one message.
    seeds[u"attached-then-detached"_s] =
        FakeUsbMux::frame({{u"MessageType"_s, u"Attached"_s},
                           {u"DeviceID"_s, qint64(3)},
                           {u"Properties"_s, properties}}) +
        FakeUsbMux::frame({{u"MessageType"_s, u"Detached"_s}, {u"DeviceID"_s, qint64(3)}});
    seeds[u"result"_s] =
        FakeUsbMux::frame({{u"MessageType"_s, u"Result"_s}, {u"Number"_s, qint64(0)}}, 2);
    seeds[u"binary-result"_s] =
        binaryFrame({{u"MessageType"_s, u"Result"_s}, {u"Number"_s, qint64(3)}});
    // A header given the length 12, followed by four bytes of text.
    seeds[u"bad-length"_s] = FakeUsbMux::header(12) + "junk";
    return seeds;
}

// ---- media players

QByteArray printed(GVariant* value)
{
    // Sinking first lets callers pass freshly built, floating values; the unref at the end then
    // frees them. Printing with type annotations keeps types the parser would otherwise guess
    // differently, such as int64.
    g_variant_ref_sink(value);
    gchar* text = g_variant_print(value, TRUE);
    const QByteArray out(text);
    g_free(text);
    g_variant_unref(value);
    return out;
}

// The artist comes in as a GVariant so the seeds can give either a string array or a single
// string; without artUrl the key is left out.
GVariant* metadata(const char* title, GVariant* artist, const char* artUrl)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                          g_variant_new_object_path("/org/mpris/MediaPlayer2/Track/1"));
    g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(215000000));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(title));
    g_variant_builder_add(&builder, "{sv}", "xesam:artist", artist);
    if (artUrl)
        g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", g_variant_new_string(artUrl));
    return g_variant_builder_end(&builder);
}

GVariant* artists(std::initializer_list<const char*> names)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const char* name : names)
        g_variant_builder_add(&builder, "s", name);
    return g_variant_builder_end(&builder);
}

// A null status or track leaves that key out of the dictionary.
GVariant* properties(const char* status, GVariant* track)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (status)
        g_variant_builder_add(&builder, "{sv}", "PlaybackStatus", g_variant_new_string(status));
    if (track)
        g_variant_builder_add(&builder, "{sv}", "Metadata", track);
    return g_variant_builder_end(&builder);
}

// The body of PropertiesChanged: the interface name, the changed values and the invalidated names,
// which reuse artists() to make their string array.
GVariant* changed(GVariant* values, std::initializer_list<const char*> invalidated)
{
    return g_variant_new("(s@a{sv}@as)", "org.mpris.MediaPlayer2.Player", values,
                         artists(invalidated));
}

Seeds mprisSeeds(const QString& coverPath)
{
    const QByteArray cover = QUrl::fromLocalFile(coverPath).toEncoded();
    Seeds seeds;
    seeds[u"changed-all"_s] = printed(changed(
        properties("Playing", metadata("Song", artists({"Band", "Guest"}), cover.constData())),
        {}));
    seeds[u"changed-status"_s] = printed(changed(properties("Paused", nullptr), {}));
    seeds[u"changed-invalidated"_s] =
        printed(changed(properties(nullptr, nullptr), {"PlaybackStatus", "Metadata"}));
    // The answer to GetAll: a one-element tuple holding the dictionary, with a title across two
    // lines for the one-line check and a remote art URL.
    GVariant* all = properties("Stopped", metadata("Two\nlines", g_variant_new_string("Solo"),
                                                   "https://example.org/cover.jpg"));
    seeds[u"get-all"_s] = printed(g_variant_new_tuple(&all, 1));
    // The answer to Get: Metadata wrapped in a variant, with an empty artist list and no art URL.
    GVariant* track = g_variant_new_variant(metadata("Title", artists({}), nullptr));
    seeds[u"get-metadata"_s] = printed(g_variant_new_tuple(&track, 1));
    return seeds;
}

// ---- the recently-used list

Seeds recentlyUsedSeeds(const QString& folder)
{
    // All times sit at or near 1,700,000,000 seconds, after both times the recently-used target
    // asks for (0 and 1,600,000,000), so they stay in. The entries cover a readable file, a
    // folder, a missing file, an empty MIME type, a remote URL and a file URL naming another host.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const QString file = folder + u"/recently-used.xbel"_s;
    const bool written =
        test::writeRecentlyUsed(file, {{u"/etc/passwd"_s, u"text/plain"_s, now, now.addSecs(60)},
                                       {u"/etc"_s, u"inode/directory"_s, now.addSecs(-3600)},
                                       {u"/tmp/missing.pdf"_s, u"application/pdf"_s, now},
                                       {u"/usr/share/image.png"_s, QString(), now},
                                       {u"https://example.org/remote.png"_s, u"image/png"_s, now},
                                       {u"file://otherhost/tmp/x.txt"_s, u"text/plain"_s, now}});
    QFile in(file);
    if (!written || !in.open(QIODevice::ReadOnly))
        qFatal("cannot write the recently-used list");
    return {{u"recently-used.xbel"_s, in.readAll()}};
}

// ---- dictionaries

QByteArray dictionaryEntry(const QByteArray& word)
{
    // Makes one libFuzzer dictionary line: quotes and backslashes are escaped, and bytes outside
    // printable ASCII become \xHH, so a newline turns into \x0a and the UTF-8 bytes of ü into
    // \xc3\xbc.
    QByteArray out = "\"";
    for (const char c : word) {
        const uchar u = uchar(c);
        if (c == '"' || c == '\\')
            out += '\\' + QByteArray(1, c);
        else if (u < 0x20 || u >= 0x7f)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            out += c;
    }
    return out + "\"\n";
}

// Sorted because QSet has no stable order; this way the file reads the same on every run.
QByteArray dictionary(const QSet<QByteArray>& words)
{
    QList<QByteArray> sorted(words.cbegin(), words.cend());
    std::sort(sorted.begin(), sorted.end());
    QByteArray out;
    for (const QByteArray& word : std::as_const(sorted))
        out += dictionaryEntry(word);
    return out;
}

// Recurses through objects and arrays and adds each member name in quotes; scalar values add
// nothing.
void collectKeys(const QJsonValue& value, QSet<QByteArray>& words)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            words.insert('"' + it.key().toUtf8() + '"');
            collectKeys(it.value(), words);
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectKeys(element, words);
    }
}

// Adds every case of the enumeration as a quoted JSON string.
template <RawEnum E>
void addRawValues(QSet<QByteArray>& words)
{
    for (const E value : allCases<E>())
        words.insert('"' + rawValue(value).toUtf8() + '"');
}

// The member names of every JSON seed, the raw values of the enumerations,
// and the spellings the readers look at closely.
QByteArray jsonDictionary(const std::map<QString, Seeds>& all)
{
    // Besides the seeds' names, spellings at the edges: negative zero, 1e999 (beyond any double),
    // an escaped NUL, a lone high surrogate, the largest int64 and an all-zero UUID.
    QSet<QByteArray> words = {"true",
                              "false",
                              "null",
                              "\"image:\"",
                              "\"app:\"",
                              "\"_0\"",
                              "-0",
                              "1e999",
                              "\"\\u0000\"",
                              "\"\\ud800\"",
                              "{}",
                              "[]",
                              "9223372036854775807",
                              "\"00000000-0000-4000-8000-000000000000\""};
    // at() needs these three targets in the map; main fills all of them before calling this.
    for (const QString& target : {u"keypad-message"_s, u"keypad-profile"_s, u"export-file"_s}) {
        for (const auto& [name, bytes] : all.at(target))
            collectKeys(QJsonDocument::fromJson(bytes).object(), words);
    }
    addRawValues<KeypadMessageKind>(words);
    addRawValues<KeypadActionKind>(words);
    addRawValues<MediaCommand>(words);
    addRawValues<SystemCommand>(words);
    addRawValues<LiveContent>(words);
    addRawValues<KeypadCapability>(words);
    addRawValues<MacEdition>(words);
    addRawValues<WebRequest::Method>(words);
    addRawValues<ProfileChoice::Kind>(words);
    words.insert('"' + ProfileStore::exportFormat.toUtf8() + '"');
    return dictionary(words);
}

// The element and attribute names of XML seeds.
QByteArray xmlDictionary(const Seeds& seeds, QSet<QByteArray> words)
{
    // Matches the start of an opening or closing tag, such as <dict or </key, and the start of an
    // attribute, such as href=". The words come in by copy, so each caller adds its own set.
    static const QRegularExpression tag(u"</?[A-Za-z][\\w:.-]*|[A-Za-z][\\w:.-]*=\""_s);
    for (const auto& [name, bytes] : seeds) {
        auto it = tag.globalMatch(QString::fromUtf8(bytes));
        while (it.hasNext())
            words.insert(it.next().captured().toUtf8());
    }
    return dictionary(words);
}

QByteArray gvariantDictionary()
{
    // GVariant text tokens: type annotations, brackets, keywords with their trailing space, and
    // the MPRIS names and statuses.
    return dictionary({"<",
                       ">",
                       "@as",
                       "@a{sv}",
                       "@a{ss}",
                       "@a{is}",
                       "@av",
                       "@ay",
                       "{}",
                       "[]",
                       "()",
                       "'",
                       "\"",
                       "true",
                       "false",
                       "byte ",
                       "int16 ",
                       "uint16 ",
                       "int32 ",
                       "uint32 ",
                       "int64 ",
                       "uint64 ",
                       "double ",
                       "objectpath ",
                       "signature ",
                       "b\"",
                       "nothing",
                       "just ",
                       "@mv",
                       "<<",
                       "'PlaybackStatus'",
                       "'Metadata'",
                       "'xesam:title'",
                       "'xesam:artist'",
                       "'mpris:artUrl'",
                       "'org.mpris.MediaPlayer2.Player'",
                       "'file:///'",
                       "'Playing'",
                       "'Paused'",
                       "'Stopped'"});
}

// True only when the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the GUI application start without a display; the painting and
    // image writers above need it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    QString only;
    // --target is taken only as the first two of exactly three arguments, ahead of the folder.
    if (arguments.size() == 3 && arguments.first() == u"--target") {
        only = arguments.at(1);
        arguments = arguments.mid(2);
    }
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: vostrel-fuzz-seeds [--target NAME] FOLDER\n");
        return 2;
    }
    const QString out = arguments.first();
    // Holds the recently-used list only while it is read back; it is removed when main returns.
    QTemporaryDir scratch;

    const QByteArray png = keyPicture();
    // The cover art a player names: beside the seeds, so that it stays.
    if (!QDir().mkpath(out))
        qFatal("cannot make %s", qPrintable(out));
    const QString coverPath = QFileInfo(out + u"/mpris-cover.png"_s).absoluteFilePath();
    writeFile(coverPath, png);

    // A std::map, so targets and their seeds are handled in name order.
    std::map<QString, Seeds> all;
    all[u"frame-reader"_s] = frameSeeds(png);
    all[u"keypad-message"_s] = messageSeeds(png);
    all[u"keypad-profile"_s] = profileSeeds(KeyPictureStore::makeImageID(png));
    all[u"export-file"_s] = exportSeeds();
    all[u"key-picture"_s] = pictureSeeds();
    all[u"usb-mux"_s] = usbMuxSeeds();
    all[u"mpris-properties"_s] = mprisSeeds(coverPath);
    all[u"recently-used"_s] = recentlyUsedSeeds(scratch.path());

    std::map<QString, QByteArray> dictionaries;
    // Needs the seeds of all three JSON targets, so every target is built before the --target
    // filter applies.
    const QByteArray json = jsonDictionary(all);
    for (const QString& target : {u"keypad-message"_s, u"keypad-profile"_s, u"export-file"_s})
        dictionaries[target] = json;
    // The usb-mux words are the tags found in its seeds, plus the binary plist header and common
    // plist tags.
    dictionaries[u"usb-mux"_s] =
        xmlDictionary(all[u"usb-mux"_s], {"bplist00", "<true/>", "<false/>", "<date>", "<real>",
                                          "<data>", "<array>", "<dict>", "<integer>"});
    dictionaries[u"recently-used"_s] = xmlDictionary(all[u"recently-used"_s], {"file:///"});
    dictionaries[u"mpris-properties"_s] = gvariantDictionary();

    // An unknown name is reported only after every seed has been built, and then nothing is
    // written.
    if (!only.isEmpty() && !all.contains(only)) {
        std::fprintf(stderr, "no target %s\n", qPrintable(only));
        return 2;
    }
    for (const auto& [target, seeds] : all) {
        if (!only.isEmpty() && target != only)
            continue;
        const QString folder = out + u'/' + target;
        if (!QDir().mkpath(folder))
            qFatal("cannot make %s", qPrintable(folder));
        for (const auto& [name, bytes] : seeds) {
            if (!writeFile(folder + u'/' + name, bytes))
                qFatal("cannot write %s", qPrintable(name));
        }
        // Only targets with an entry in dictionaries get a .dict file; frame-reader and
        // key-picture, for example, get seeds alone.
        if (dictionaries.contains(target) &&
            !writeFile(out + u'/' + target + u".dict"_s, dictionaries.at(target)))
            qFatal("cannot write the dictionary of %s", qPrintable(target));
    }
    return 0;
}
