// The twenty built-in presets. Rows read: title, symbol, tint, key text,
// fallback key code (macOS numbering), modifiers. Titles are translation keys
// in the "Vostrel" context; app-key titles and preset names stay as written.

#include "presets/ProfilePresets.h"

namespace vostrel::ProfilePresets {

namespace {

constexpr std::nullopt_t none = std::nullopt;
constexpr KeypadColor blue{0.2, 0.47, 0.96};
constexpr KeypadColor green{0.2, 0.78, 0.4};
constexpr KeypadColor red{0.86, 0.15, 0.2};
constexpr KeypadColor purple{0.55, 0.32, 0.95};
constexpr KeypadColor orange{0.98, 0.45, 0.16};
constexpr KeypadColor teal{0.1, 0.72, 0.8};

constexpr qint64 cmd = KeypadHotkey::Modifiers::command;
constexpr qint64 shift = KeypadHotkey::Modifiers::shift;
constexpr qint64 opt = KeypadHotkey::Modifiers::option;
constexpr qint64 ctrl = KeypadHotkey::Modifiers::control;

// The key that opens the app, titled with its short name.
KeyTemplate app(const char* name)
{
    return KeyTemplate{name, {}, {}, KeyTemplate::AppKey{QString::fromUtf8(name)}, {}};
}

KeyTemplate hotkey(const char* title, const char* symbol, std::optional<KeypadColor> tint,
                   const char* keyText, quint16 fallbackKeyCode, qint64 modifiers = 0)
{
    return KeyTemplate{title,
                       QString::fromUtf8(symbol),
                       tint,
                       KeyTemplate::Shortcut{QString::fromUtf8(keyText), fallbackKeyCode,
                                             KeypadHotkey::Modifiers(modifiers), false},
                       {}};
}

// The space bar, named by the translated word "Space".
KeyTemplate space(const char* title, const char* symbol, std::optional<KeypadColor> tint)
{
    return KeyTemplate{
        title,
        QString::fromUtf8(symbol),
        tint,
        KeyTemplate::Shortcut{QString::fromLatin1(QT_TRANSLATE_NOOP("Vostrel", "Space")), 49,
                              KeypadHotkey::Modifiers(), true},
        {}};
}

KeyTemplate media(const char* title, MediaCommand command,
                  std::optional<LiveContent> live = std::nullopt)
{
    return KeyTemplate{title, {}, {}, command, live};
}

} // namespace

const QList<Preset>& all()
{
    // Built once, on first use from whichever thread.
    static const QList<Preset> table = {
        // clang-format off
        // 1
        Preset{{"com.apple.iWork.Keynote"}, {}, true, "Keynote", {
            app("Keynote"),
            hotkey("Play",           "play.rectangle.fill",  green, "P", 35, opt | cmd),
            hotkey("Previous Slide", "chevron.left",         none,  "←", 123),
            hotkey("Next Slide",     "chevron.right",        none,  "→", 124),
            hotkey("Black Screen",   "rectangle.fill",       none,  "B", 11),
            hotkey("White Screen",   "rectangle",            none,  "W", 13),
            hotkey("Swap Displays",  "rectangle.2.swap",     none,  "X", 7),
            hotkey("End Show",       "xmark",                red,   "⎋", 53),
            hotkey("First Slide",    "backward.end.fill",    none,  "↖", 115),
            hotkey("Last Slide",     "forward.end.fill",     none,  "↘", 119),
            hotkey("New Slide",      "plus.rectangle",       none,  "N", 45, shift | cmd),
            hotkey("Undo",           "arrow.uturn.backward", none,  "Z", 6,  cmd),
        }},
        // 2
        Preset{{"us.zoom.xos"}, {}, true, "Zoom", {
            app("Zoom"),
            hotkey("Mute",            "mic.slash.fill",                     red,   "A", 0,  shift | cmd),
            hotkey("Camera",          "video.fill",                         none,  "V", 9,  shift | cmd),
            hotkey("Share Screen",    "rectangle.on.rectangle",             green, "S", 1,  shift | cmd),
            hotkey("Raise Hand",      "hand.raised.fill",                   none,  "Y", 16, opt),
            hotkey("Chat",            "message.fill",                       none,  "H", 4,  shift | cmd),
            hotkey("Participants",    "person.2.fill",                      none,  "U", 32, cmd),
            hotkey("Gallery View",    "square.grid.2x2.fill",               none,  "W", 13, shift | cmd),
            hotkey("Record",          "record.circle",                      none,  "R", 15, shift | cmd),
            hotkey("Pause Recording", "pause.circle",                       none,  "P", 35, shift | cmd),
            hotkey("Full Screen",     "arrow.up.left.and.arrow.down.right", none,  "F", 3,  shift | cmd),
            hotkey("Leave",           "phone.down.fill",                    red,   "W", 13, cmd),
        }},
        // 3
        Preset{{"com.microsoft.teams2", "com.microsoft.teams"}, {}, true, "Microsoft Teams", {
            app("Microsoft Teams"),
            hotkey("Mute",         "mic.slash.fill",         red,   "M", 46, shift | cmd),
            hotkey("Camera",       "video.fill",             none,  "O", 31, shift | cmd),
            hotkey("Share Screen", "rectangle.on.rectangle", green, "E", 14, shift | cmd),
            hotkey("Raise Hand",   "hand.raised.fill",       none,  "K", 40, shift | cmd),
            hotkey("Accept Call",  "phone.fill",             green, "A", 0,  shift | cmd),
            hotkey("Decline Call", "phone.down",             none,  "D", 2,  shift | cmd),
            hotkey("Search",       "magnifyingglass",        none,  "E", 14, cmd),
            hotkey("Leave",        "phone.down.fill",        red,   "H", 4,  shift | cmd),
        }},
        // 4
        Preset{{"com.apple.FinalCut", "com.apple.FinalCutTrial"}, {}, true, "Final Cut Pro", {
            hotkey("Select",          "cursorarrow",                                  none,   "A", 0),
            hotkey("Blade",           "scissors",                                     none,   "B", 11),
            hotkey("Trim",            "arrow.left.and.right",                         none,   "T", 17),
            hotkey("Range",           "selection.pin.in.out",                         none,   "R", 15),
            space("Play/Pause",       "playpause.fill",                               green),
            hotkey("Mark In",         "arrow.right.to.line",                          none,   "I", 34),
            hotkey("Mark Out",        "arrow.left.to.line",                           none,   "O", 31),
            hotkey("Cut at Playhead", "scissors.badge.ellipsis",                      purple, "B", 11, cmd),
            hotkey("Marker",          "bookmark.fill",                                none,   "M", 46),
            hotkey("Snapping",        "arrow.right.and.line.vertical.and.arrow.left", none,   "N", 45),
            hotkey("Share",           "square.and.arrow.up",                          blue,   "E", 14, cmd),
            hotkey("Undo",            "arrow.uturn.backward",                         none,   "Z", 6,  cmd),
        }},
        // 5
        Preset{{"com.apple.Safari"}, {}, true, "Safari", {
            hotkey("New Tab",        "plus.square.on.square",       none,   "T",  17, cmd),
            hotkey("Close Tab",      "xmark.square",                none,   "W",  13, cmd),
            hotkey("Reopen Tab",     "arrow.uturn.backward.square", none,   "T",  17, shift | cmd),
            hotkey("Reload",         "arrow.clockwise",             none,   "R",  15, cmd),
            hotkey("Back",           "chevron.backward",            none,   "[",  33, cmd),
            hotkey("Forward",        "chevron.forward",             none,   "]",  30, cmd),
            hotkey("Address Bar",    "magnifyingglass",             blue,   "L",  37, cmd),
            hotkey("All Tabs",       "square.grid.2x2",             none,   "\\", 42, shift | cmd),
            hotkey("Reader",         "doc.plaintext",               none,   "R",  15, shift | cmd),
            hotkey("Private Window", "hand.raised.square",          purple, "N",  45, shift | cmd),
            hotkey("Downloads",      "arrow.down.circle",           none,   "L",  37, opt | cmd),
            hotkey("Sidebar",        "sidebar.left",                none,   "L",  37, shift | cmd),
        }},
        // 6
        Preset{{"com.apple.Music"}, {}, true, "Music", {
            media("Now Playing", MediaCommand::playPause, LiveContent::nowPlaying),
            media("Previous Track", MediaCommand::previousTrack),
            media("Next Track", MediaCommand::nextTrack),
            media("Volume", MediaCommand::toggleMute, LiveContent::volume),
            media("Volume Down", MediaCommand::volumeDown),
            media("Volume Up", MediaCommand::volumeUp),
            hotkey("Current Song", "music.note.list",                    none, "L", 37, cmd),
            hotkey("Mini Player",  "rectangle.inset.topright.filled",    none, "M", 46, opt | cmd),
            hotkey("Full Screen",  "arrow.up.left.and.arrow.down.right", none, "F", 3,  ctrl | cmd),
            hotkey("Search",       "magnifyingglass",                    none, "F", 3,  cmd),
            hotkey("Equalizer",    "slider.vertical.3",                  none, "E", 14, opt | cmd),
        }},
        // 7
        Preset{{"com.apple.dt.Xcode"}, {}, true, "Xcode", {
            hotkey("Run",             "play.fill",                          green, "R", 15, cmd),
            hotkey("Stop",            "stop.fill",                          red,   ".", 47, cmd),
            hotkey("Build",           "hammer.fill",                        none,  "B", 11, cmd),
            hotkey("Test",            "checkmark.diamond.fill",             none,  "U", 32, cmd),
            hotkey("Clean Build",     "trash",                              none,  "K", 40, shift | cmd),
            hotkey("Open Quickly",    "magnifyingglass",                    blue,  "O", 31, shift | cmd),
            hotkey("Find in Project", "doc.text.magnifyingglass",           none,  "F", 3,  shift | cmd),
            hotkey("Comment",         "text.bubble",                        none,  "/", 44, cmd),
            hotkey("Navigator",       "sidebar.left",                       none,  "0", 29, cmd),
            hotkey("Debug Area",      "rectangle.bottomthird.inset.filled", none,  "Y", 16, shift | cmd),
            hotkey("Inspector",       "sidebar.right",                      none,  "0", 29, opt | cmd),
            hotkey("Canvas",          "rectangle.split.2x1",                none,  "↩", 36, opt | cmd),
        }},
        // 8
        Preset{{"com.microsoft.Word"}, {}, true, "Microsoft Word", {
            app("Word"),
            hotkey("Bold",           "bold",                      none,   "B", 11, cmd),
            hotkey("Italic",         "italic",                    none,   "I", 34, cmd),
            hotkey("Underline",      "underline",                 none,   "U", 32, cmd),
            hotkey("Heading 1",      "textformat.size.larger",    none,   "1", 18, opt | cmd),
            hotkey("Heading 2",      "textformat.size",           none,   "2", 19, opt | cmd),
            hotkey("Normal Text",    "textformat",                none,   "N", 45, shift | cmd),
            hotkey("Bulleted List",  "list.bullet",               none,   "L", 37, shift | cmd),
            hotkey("Comment",        "text.bubble",               blue,   "A", 0,  opt | cmd),
            hotkey("Track Changes",  "pencil.and.list.clipboard", orange, "E", 14, shift | cmd),
            hotkey("Find & Replace", "magnifyingglass",           none,   "H", 4,  ctrl),
            hotkey("Word Count",     "number",                    none,   "G", 5,  shift | cmd),
        }},
        // 9
        Preset{{"com.microsoft.Excel"}, {}, true, "Microsoft Excel", {
            app("Excel"),
            hotkey("AutoSum",         "sum",                               green, "T",  17, shift | cmd),
            hotkey("Insert Function", "function",                          none,  "F3", 99, shift),
            hotkey("Format Cells",    "tablecells",                        none,  "1",  18, cmd),
            hotkey("Fill Down",       "arrow.down.to.line",                none,  "D",  2,  cmd),
            hotkey("Fill Right",      "arrow.right.to.line",               none,  "R",  15, cmd),
            hotkey("Filter",          "line.3.horizontal.decrease.circle", none,  "F",  3,  shift | cmd),
            hotkey("Today's Date",    "calendar",                          none,  ";",  41, ctrl),
            hotkey("Current Time",    "clock",                             none,  ";",  41, cmd),
            hotkey("Currency",        "dollarsign.circle",                 none,  "4",  21, ctrl | shift),
            hotkey("Percent",         "percent",                           none,  "5",  23, ctrl | shift),
            hotkey("Show Formulas",   "eye",                               none,  "`",  50, ctrl),
        }},
        // 10
        Preset{{"com.microsoft.Powerpoint"}, {}, true, "Microsoft PowerPoint", {
            app("PowerPoint"),
            hotkey("Play from Start",    "play.rectangle.fill",   green, "↩", 36, shift | cmd),
            hotkey("From Current Slide", "play.rectangle",        none,  "↩", 36, cmd),
            hotkey("Previous Slide",     "chevron.left",          none,  "←", 123),
            hotkey("Next Slide",         "chevron.right",         none,  "→", 124),
            hotkey("Black Screen",       "rectangle.fill",        none,  "B", 11),
            hotkey("White Screen",       "rectangle",             none,  "W", 13),
            hotkey("End Show",           "xmark",                 red,   "⎋", 53),
            hotkey("First Slide",        "backward.end.fill",     none,  "↖", 115),
            hotkey("Last Slide",         "forward.end.fill",      none,  "↘", 119),
            hotkey("New Slide",          "plus.rectangle",        none,  "N", 45, shift | cmd),
            hotkey("Duplicate Slide",    "plus.square.on.square", none,  "D", 2,  shift | cmd),
        }},
        // 11
        Preset{{"com.microsoft.Outlook"}, {}, false, "Microsoft Outlook", {
            app("Outlook"),
            hotkey("New Email",    "square.and.pencil",         blue,  "N", 45, cmd),
            hotkey("Reply",        "arrowshape.turn.up.left",   none,  "R", 15, cmd),
            hotkey("Reply All",    "arrowshape.turn.up.left.2", none,  "R", 15, shift | cmd),
            hotkey("Forward",      "arrowshape.turn.up.right",  none,  "J", 38, cmd),
            hotkey("Send",         "paperplane.fill",           green, "↩", 36, cmd),
            hotkey("Mail",         "envelope",                  none,  "1", 18, cmd),
            hotkey("Calendar",     "calendar",                  none,  "2", 19, cmd),
            hotkey("People",       "person.2",                  none,  "3", 20, cmd),
            hotkey("Search",       "magnifyingglass",           none,  "F", 3,  opt | cmd),
            hotkey("Mark as Read", "envelope.open",             none,  "T", 17, cmd),
            hotkey("Delete",       "trash",                     red,   "⌫", 51),
        }},
        // 12
        Preset{{"com.microsoft.onenote.mac"}, {}, true, "Microsoft OneNote", {
            app("OneNote"),
            hotkey("New Page",    "doc.badge.plus",             purple, "N", 45, cmd),
            hotkey("New Section", "rectangle.stack.badge.plus", none,   "T", 17, cmd),
            hotkey("To Do",       "checkmark.square",           none,   "1", 18, cmd),
            hotkey("Important",   "star",                       none,   "2", 19, cmd),
            hotkey("Question",    "questionmark.circle",        none,   "3", 20, cmd),
            hotkey("Highlight",   "highlighter",                orange, "H", 4,  ctrl | cmd),
            hotkey("Link",        "link",                       none,   "K", 40, cmd),
            hotkey("Search",      "magnifyingglass",            none,   "F", 3,  opt | cmd),
        }},
        // 13
        Preset{{"com.microsoft.VSCode", "com.microsoft.VSCodeInsiders"}, {}, true, "Visual Studio Code", {
            app("VS Code"),
            hotkey("Command Palette",  "command",                  blue,  "P",   35, shift | cmd),
            hotkey("Quick Open",       "doc.text.magnifyingglass", none,  "P",   35, cmd),
            hotkey("Find in Files",    "magnifyingglass",          none,  "F",   3,  shift | cmd),
            hotkey("Terminal",         "terminal",                 none,  "`",   50, ctrl),
            hotkey("Sidebar",          "sidebar.left",             none,  "B",   11, cmd),
            hotkey("Go to Definition", "arrow.right.circle",       none,  "F12", 111),
            hotkey("Comment",          "text.bubble",              none,  "/",   44, cmd),
            hotkey("Format Document",  "text.alignleft",           none,  "F",   3,  opt | shift),
            hotkey("Split Editor",     "rectangle.split.2x1",      none,  "\\",  42, cmd),
            hotkey("Start Debugging",  "play.fill",                green, "F5",  96),
            hotkey("Source Control",   "arrow.triangle.branch",    none,  "G",   5,  ctrl | shift),
        }},
        // 14
        Preset{{"com.adobe.Photoshop"}, {}, true, "Adobe Photoshop", {
            app("Photoshop"),
            hotkey("Move",           "arrow.up.and.down.and.arrow.left.and.right", none,  "V", 9),
            hotkey("Brush",          "paintbrush.fill",                            none,  "B", 11),
            hotkey("Eraser",         "eraser.fill",                                none,  "E", 14),
            hotkey("Lasso",          "lasso",                                      none,  "L", 37),
            hotkey("Crop",           "crop",                                       none,  "C", 8),
            hotkey("Text",           "textformat",                                 none,  "T", 17),
            hotkey("New Layer",      "square.3.layers.3d",                         blue,  "N", 45, shift | cmd),
            hotkey("Free Transform", "arrow.up.left.and.arrow.down.right",         none,  "T", 17, cmd),
            hotkey("Deselect",       "rectangle.dashed",                           none,  "D", 2,  cmd),
            hotkey("Export As",      "square.and.arrow.up",                        green, "W", 13, opt | shift | cmd),
            hotkey("Fit on Screen",  "arrow.down.right.and.arrow.up.left",         none,  "0", 29, cmd),
        }},
        // 15
        Preset{{"com.adobe.illustrator"}, {}, true, "Adobe Illustrator", {
            app("Illustrator"),
            hotkey("Selection",          "cursorarrow",                        none,  "V", 9),
            hotkey("Direct Selection",   "cursorarrow.rays",                   none,  "A", 0),
            hotkey("Pen",                "pencil.tip",                         none,  "P", 35),
            hotkey("Text",               "textformat",                         none,  "T", 17),
            hotkey("Rectangle",          "rectangle",                          none,  "M", 46),
            hotkey("Ellipse",            "circle",                             none,  "L", 37),
            hotkey("Group",              "square.on.square",                   blue,  "G", 5,  cmd),
            hotkey("Ungroup",            "square.on.square.dashed",            none,  "G", 5,  shift | cmd),
            hotkey("Outline View",       "eye",                                none,  "Y", 16, cmd),
            hotkey("Export for Screens", "square.and.arrow.up",                green, "E", 14, opt | cmd),
            hotkey("Fit Artboard",       "arrow.down.right.and.arrow.up.left", none,  "0", 29, cmd),
        }},
        // 16
        Preset{{"com.adobe.InDesign"}, {}, true, "Adobe InDesign", {
            app("InDesign"),
            hotkey("Selection",        "cursorarrow",                        none,  "V", 9),
            hotkey("Direct Selection", "cursorarrow.rays",                   none,  "A", 0),
            hotkey("Text",             "textformat",                         none,  "T", 17),
            hotkey("Rectangle Frame",  "photo.on.rectangle",                 none,  "F", 3),
            hotkey("Place",            "photo.badge.plus",                   blue,  "D", 2,  cmd),
            hotkey("Preview",          "eye",                                none,  "W", 13),
            hotkey("Group",            "square.on.square",                   none,  "G", 5,  cmd),
            hotkey("Create Outlines",  "character.textbox",                  none,  "O", 31, shift | cmd),
            hotkey("Export",           "square.and.arrow.up",                green, "E", 14, cmd),
            hotkey("Package",          "shippingbox",                        none,  "P", 35, opt | shift | cmd),
            hotkey("Fit Page",         "arrow.down.right.and.arrow.up.left", none,  "0", 29, cmd),
        }},
        // 17
        Preset{{"com.adobe.PremierePro"}, {"com.adobe.PremierePro"}, true, "Adobe Premiere Pro", {
            app("Premiere Pro"),
            space("Play/Pause",       "playpause.fill",                               green),
            hotkey("Mark In",         "arrow.right.to.line",                          none,   "I", 34),
            hotkey("Mark Out",        "arrow.left.to.line",                           none,   "O", 31),
            hotkey("Selection",       "cursorarrow",                                  none,   "V", 9),
            hotkey("Razor",           "scissors",                                     none,   "C", 8),
            hotkey("Cut at Playhead", "scissors.badge.ellipsis",                      purple, "K", 40, cmd),
            hotkey("Trim Start",      "arrow.right.to.line.compact",                  none,   "Q", 12),
            hotkey("Trim End",        "arrow.left.to.line.compact",                   none,   "W", 13),
            hotkey("Marker",          "bookmark.fill",                                none,   "M", 46),
            hotkey("Export",          "square.and.arrow.up",                          blue,   "M", 46, cmd),
            hotkey("Snapping",        "arrow.right.and.line.vertical.and.arrow.left", none,   "S", 1),
        }},
        // 18
        Preset{{"com.adobe.AfterEffects"}, {"com.adobe.AfterEffects"}, true, "Adobe After Effects", {
            app("After Effects"),
            space("Preview",          "play.fill",                          green),
            hotkey("Selection",       "cursorarrow",                        none, "V", 9),
            hotkey("Pen",             "pencil.tip",                         none, "G", 5),
            hotkey("New Composition", "film",                               blue, "N", 45, cmd),
            hotkey("Pre-compose",     "square.stack",                       none, "C", 8,  shift | cmd),
            hotkey("Split Layer",     "scissors",                           none, "D", 2,  shift | cmd),
            hotkey("Position",        "move.3d",                            none, "P", 35),
            hotkey("Scale",           "arrow.up.left.and.arrow.down.right", none, "S", 1),
            hotkey("Rotation",        "rotate.right",                       none, "R", 15),
            hotkey("Opacity",         "circle.lefthalf.filled",             none, "T", 17),
            hotkey("Render Queue",    "square.and.arrow.up",                none, "M", 46, ctrl | cmd),
        }},
        // 19
        Preset{{"com.adobe.LightroomClassicCC7"}, {}, true, "Lightroom Classic", {
            app("Lightroom Classic"),
            hotkey("Library",       "photo.on.rectangle",      none,  "G",  5),
            hotkey("Develop",       "slider.horizontal.3",     blue,  "D",  2),
            hotkey("Pick",          "flag.fill",               green, "P",  35),
            hotkey("Reject",        "xmark.circle",            red,   "X",  7),
            hotkey("3 Stars",       "star.leadinghalf.filled", none,  "3",  20),
            hotkey("5 Stars",       "star.fill",               none,  "5",  23),
            hotkey("Before/After",  "rectangle.split.2x1",     none,  "\\", 42),
            hotkey("Crop",          "crop",                    none,  "R",  15),
            hotkey("Auto Tone",     "wand.and.stars",          none,  "U",  32, shift | cmd),
            hotkey("Export",        "square.and.arrow.up",     teal,  "E",  14, shift | cmd),
            hotkey("Copy Settings", "doc.on.doc",              none,  "C",  8,  shift | cmd),
        }},
        // 20
        Preset{{"com.adobe.Acrobat.Pro", "com.adobe.Reader"}, {}, true, "Adobe Acrobat", {
            app("Acrobat"),
            hotkey("Search",        "magnifyingglass",                    none, "F", 3,  cmd),
            hotkey("Previous Page", "chevron.left",                       none, "←", 123),
            hotkey("Next Page",     "chevron.right",                      none, "→", 124),
            hotkey("Zoom In",       "plus.magnifyingglass",               none, "=", 24, cmd),
            hotkey("Zoom Out",      "minus.magnifyingglass",              none, "-", 27, cmd),
            hotkey("Fit Page",      "arrow.down.right.and.arrow.up.left", none, "0", 29, cmd),
            hotkey("Full Screen",   "arrow.up.left.and.arrow.down.right", none, "L", 37, cmd),
            hotkey("Bookmark",      "bookmark",                           blue, "B", 11, cmd),
            hotkey("Print",         "printer",                            none, "P", 35, cmd),
            hotkey("Save As",       "square.and.arrow.down",              none, "S", 1,  shift | cmd),
        }},
        // clang-format on
    };
    return table;
}

} // namespace vostrel::ProfilePresets
