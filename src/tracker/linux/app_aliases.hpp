#pragma once
// Applications that the classification lists know under their macOS bundle
// identifier, keyed by what X11 and the desktop files call the same
// application on Linux. Only the very same application is mapped (Code - OSS
// is not Visual Studio Code), but for browsers, where the lists ask only
// "is this a browser": Chromium goes with Chrome, Firefox's editions and
// forks with Firefox.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kelvora::tracker::linux_desktop {

// Lower-cased WM_CLASS class or instance, GTK application id, or desktop-file
// id (the file name without ".desktop") -> the macOS identifier.
inline constexpr auto APP_ALIASES = std::to_array<std::pair<std::string_view, std::string_view>>({
    // browsers: every Firefox edition and fork is Firefox, and Chromium counts
    // as Chrome, the one Chromium browser the classification lists know
    {"firefox", "org.mozilla.firefox"},
    {"firefox-esr", "org.mozilla.firefox"},
    {"org.mozilla.firefox", "org.mozilla.firefox"},
    {"firefox_firefox", "org.mozilla.firefox"},  // the snap
    {"firefox-developer-edition", "org.mozilla.firefox"},
    {"firefoxdeveloperedition", "org.mozilla.firefox"},
    {"firefox-nightly", "org.mozilla.firefox"},
    {"firefox-trunk", "org.mozilla.firefox"},
    {"org.mozilla.firefox_nightly", "org.mozilla.firefox"},
    {"librewolf", "org.mozilla.firefox"},
    {"io.gitlab.librewolf-community", "org.mozilla.firefox"},
    {"chromium", "com.google.Chrome"},
    {"chromium-browser", "com.google.Chrome"},
    {"org.chromium.chromium", "com.google.Chrome"},
    {"google-chrome", "com.google.Chrome"},
    {"google-chrome-stable", "com.google.Chrome"},
    {"com.google.chrome", "com.google.Chrome"},
    {"google-chrome-canary", "com.google.Chrome.canary"},
    {"microsoft-edge", "com.microsoft.edgemac"},
    {"microsoft-edge-stable", "com.microsoft.edgemac"},
    {"com.microsoft.edge", "com.microsoft.edgemac"},
    {"brave-browser", "com.brave.Browser"},
    {"com.brave.browser", "com.brave.Browser"},
    {"vivaldi", "com.vivaldi.Vivaldi"},
    {"vivaldi-stable", "com.vivaldi.Vivaldi"},
    {"com.vivaldi.vivaldi", "com.vivaldi.Vivaldi"},
    {"opera", "com.operasoftware.Opera"},
    {"com.opera.opera", "com.operasoftware.Opera"},
    // chat and meetings
    {"slack", "com.tinyspeck.slackmacgap"},
    {"com.slack.slack", "com.tinyspeck.slackmacgap"},
    {"discord", "com.hnc.Discord"},
    {"com.discordapp.discord", "com.hnc.Discord"},
    {"telegramdesktop", "org.telegram.desktop"},
    {"telegram-desktop", "org.telegram.desktop"},
    {"zoom", "us.zoom.xos"},
    {"us.zoom.zoom", "us.zoom.xos"},
    {"steam", "com.valvesoftware.steam"},
    {"com.valvesoftware.steam", "com.valvesoftware.steam"},
    // writing and study
    {"obsidian", "md.obsidian"},
    {"md.obsidian.obsidian", "md.obsidian"},
    {"typora", "abnerworks.Typora"},
    {"anki", "net.ankiweb.dtop"},
    {"net.ankiweb.anki", "net.ankiweb.dtop"},
    {"zotero", "org.zotero.zotero"},
    {"org.zotero.zotero", "org.zotero.zotero"},
    // code
    {"code", "com.microsoft.VSCode"},
    {"com.visualstudio.code", "com.microsoft.VSCode"},
    {"cursor", "com.todesktop.230313mzl4w4u92"},
    {"windsurf", "com.exafunction.windsurf"},
    {"dev.zed.zed", "dev.zed.Zed"},
    {"sublime_text", "com.sublimetext.4"},
    {"com.sublimetext.sublimetext", "com.sublimetext.4"},
    {"jetbrains-idea", "com.jetbrains.intellij"},
    {"jetbrains-idea-ce", "com.jetbrains.intellij.ce"},
    {"jetbrains-pycharm", "com.jetbrains.pycharm"},
    {"jetbrains-pycharm-ce", "com.jetbrains.pycharm.ce"},
    {"jetbrains-webstorm", "com.jetbrains.WebStorm"},
    {"jetbrains-goland", "com.jetbrains.goland"},
    {"jetbrains-clion", "com.jetbrains.CLion"},
    {"jetbrains-phpstorm", "com.jetbrains.PhpStorm"},
    {"jetbrains-rider", "com.jetbrains.rider"},
    {"jetbrains-studio", "com.google.android.studio"},
    {"postman", "com.postmanlabs.mac"},
    {"tableplus", "com.tableplus.TablePlus"},
    {"com.mitchellh.ghostty", "com.mitchellh.ghostty"},
    // design
    {"blender", "org.blenderfoundation.blender"},
    {"org.blender.blender", "org.blenderfoundation.blender"},
    {"inkscape", "org.inkscape.Inkscape"},
    {"org.inkscape.inkscape", "org.inkscape.Inkscape"},
    {"resolve", "com.blackmagic-design.DaVinciResolve"},
    // this program
    {"kelvora", "app.kelvora.desktop"},
});

// The macOS identifier for `key` (compared after Unicode lower-casing), or none.
std::optional<std::string_view> macos_identifier_for(std::string_view key);

}  // namespace kelvora::tracker::linux_desktop
