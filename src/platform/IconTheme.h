#pragma once

// The freedesktop icon theme the program draws app, file and symbol icons
// from.

namespace vostrel::IconTheme {

// Makes Qt search the XDG icon folders and use Adwaita (which the program
// installs) where the session names no theme, or only hicolor: without a
// desktop session (headless, or a bare X server) Qt knows neither. Adwaita is
// also the fallback of another theme that lacks an icon. Once per process.
void ensure();

} // namespace vostrel::IconTheme
