#pragma once
// The constant tables of the activity classifier. Every entry is lower case.
// Application lists hold macOS bundle identifiers and Windows executable names
// side by side; an application entry ending in "*" is a prefix pattern. Site
// entries are hosts without a leading "www." and match their subdomains too.
//
// Each application list has its Linux part beside it (the *_LINUX_APPS
// list just above it): one line per Linux program, named in its comment,
// in the same role as its macOS and Windows counterparts. A line holds the
// texts the Linux sources report the program by, lower-cased: its
// desktop-file id (the file name without ".desktop"), its GTK application
// id or Wayland app id where that differs, and its X11 WM_CLASS class where
// that differs. A Linux program with no counterpart in a list is not listed.
// The same product under its Linux name (Slack, VS Code, Firefox ...) goes
// into the Linux sources' alias table instead
// (src/tracker/linux/app_aliases.hpp).
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kelvora::session {

using NameList = std::span<const std::string_view>;

namespace tables_detail {

template <typename... Names>
constexpr auto names(Names... entries) {
  return std::array<std::string_view, sizeof...(Names)>{entries...};
}

// The lists one after the other, as one array.
template <std::size_t... Sizes>
constexpr auto join(const std::array<std::string_view, Sizes>&... lists) {
  std::array<std::string_view, (Sizes + ...)> out{};
  auto at = out.begin();
  ((at = std::copy(lists.begin(), lists.end(), at)), ...);
  return out;
}

}  // namespace tables_detail

// One profile's own entries of a work list.
struct ProfileList {
  std::string_view profile;
  NameList entries;
};

// A site whose listed first path segments count as distracting.
struct SiteSections {
  std::string_view site;
  NameList sections;
};

// ---- Application lists ----

// WebKitGTK browsers (Safari's engine).
inline constexpr auto BROWSER_LINUX_APPS =
    tables_detail::names("org.gnome.epiphany", "epiphany");  // GNOME Web

inline constexpr auto BROWSER_APPS = tables_detail::join(
    tables_detail::names("com.google.chrome", "com.google.chrome.canary", "com.apple.safari",
                         "com.apple.safaritechnologypreview", "org.mozilla.firefox",
                         "com.microsoft.edgemac", "company.thebrowser.browser", "com.brave.browser",
                         "com.operasoftware.opera", "com.vivaldi.vivaldi", "chrome.exe",
                         "msedge.exe", "firefox.exe", "brave.exe", "opera.exe", "arc.exe",
                         "vivaldi.exe"),
    BROWSER_LINUX_APPS);

inline constexpr auto DISTRACT_APPS = tables_detail::names(
    "com.hnc.discord", "discord.exe", "ru.keepcoder.telegram", "org.telegram.desktop",
    "telegram.exe", "net.whatsapp.whatsapp", "desktop.whatsapp", "whatsapp.exe",
    "com.facebook.archon", "messenger.exe", "com.valvesoftware.steam", "steam.exe",
    "steamwebhelper.exe", "com.epicgames.epicgameslauncher", "epicgameslauncher.exe",
    "com.blizzard.bnetlauncher", "battle.net.exe", "com.riotgames.riotgames.riotclientux",
    "riotclientux.exe", "com.apple.tv", "com.apple.news", "com.netflix.netflix", "netflix.exe",
    "com.apple.podcasts");

// File managers, settings, the shell's own surfaces, system monitors.
inline constexpr auto NEUTRAL_LINUX_APPS = tables_detail::names(
    "org.gnome.nautilus", "nautilus",                                 // GNOME Files
    "org.kde.dolphin", "dolphin",                                     // Dolphin
    "thunar", "org.xfce.thunar",                                      // Thunar
    "nemo", "org.nemo",                                               // Nemo
    "pcmanfm",                                                        // PCManFM
    "caja-browser", "caja", "org.mate.caja",                          // Caja
    "org.gnome.settings", "gnome-control-center",                     // GNOME Settings
    "systemsettings", "kdesystemsettings", "org.kde.systemsettings",  // KDE System Settings
    "xfce-settings-manager", "xfce4-settings-manager",                // Xfce Settings Manager
    "org.gnome.shell", "gnome-shell",                                 // GNOME Shell
    "org.kde.plasmashell", "plasmashell",                             // Plasma desktop
    "xfce4-panel", "panel-preferences",                               // Xfce panel
    "gnome-system-monitor", "org.gnome.systemmonitor",                // GNOME System Monitor
    "org.kde.plasma-systemmonitor", "plasma-systemmonitor",           // Plasma System Monitor
    "org.kde.systemmonitor",                                          // Plasma System Activity
    "xfce4-taskmanager");                                             // Xfce Task Manager

inline constexpr auto NEUTRAL_APPS = tables_detail::join(
    tables_detail::names("app.kelvora.desktop",  // this program's own bundle identifier
                         "com.apple.finder", "com.apple.dock", "com.apple.systempreferences",
                         "com.apple.systemsettings", "com.apple.spotlight", "com.apple.loginwindow",
                         "com.apple.controlcenter", "com.apple.notificationcenterui",
                         "com.apple.activitymonitor", "explorer.exe", "systemsettings.exe",
                         "searchhost.exe", "searchapp.exe", "startmenuexperiencehost.exe",
                         "shellexperiencehost.exe", "lockapp.exe", "taskmgr.exe",
                         "kelvora.exe",  // this program's own executable name
                         "com.tinyspeck.slackmacgap", "slack.exe", "com.microsoft.teams2",
                         "ms-teams.exe", "us.zoom.xos", "zoom.exe"),
    NEUTRAL_LINUX_APPS);

inline constexpr auto AI_APPS = tables_detail::names(
    "com.openai.chat", "chatgpt.exe", "com.anthropic.claudefordesktop", "claude.exe");

// Office suites, PDF readers, notes.
inline constexpr auto COMMON_WORK_LINUX_APPS =
    tables_detail::names("libreoffice-writer",           // LibreOffice Writer
                         "libreoffice-calc",             // LibreOffice Calc
                         "libreoffice-impress",          // LibreOffice Impress
                         "org.gnome.evince", "evince",   // GNOME Document Viewer
                         "org.kde.okular", "okular",     // Okular
                         "atril", "org.mate.atril",      // Atril
                         "org.pwmt.zathura", "zathura",  // Zathura
                         "org.gnome.gnote", "gnote");    // Gnote

inline constexpr auto COMMON_WORK_APPS = tables_detail::join(
    tables_detail::names("com.microsoft.word", "com.microsoft.excel", "com.microsoft.powerpoint",
                         "com.microsoft.onenote.mac", "winword.exe", "excel.exe", "powerpnt.exe",
                         "onenote.exe", "com.apple.iwork.pages", "com.apple.iwork.numbers",
                         "com.apple.iwork.keynote", "com.apple.notes", "notion.id", "notion.exe",
                         "md.obsidian", "obsidian.exe", "com.evernote.evernote", "evernote.exe",
                         "com.todoist.mac.todoist", "todoist.exe", "com.culturedcode.thingsmac",
                         "com.adobe.acrobat.pro", "com.adobe.reader", "acrobat.exe", "acrord32.exe",
                         "com.apple.preview", "com.linear", "linear.exe"),
    COMMON_WORK_LINUX_APPS);

// Terminals, code editors and IDEs.
inline constexpr auto CODE_WORK_LINUX_APPS =
    tables_detail::names("org.gnome.terminal", "gnome-terminal",              // GNOME Terminal
                         "org.gnome.console", "kgx",                          // GNOME Console
                         "org.kde.konsole", "konsole",                        // Konsole
                         "debian-xterm", "debian-uxterm", "xterm", "uxterm",  // xterm
                         "kitty",                                             // kitty
                         "alacritty", "org.alacritty.alacritty",              // Alacritty
                         "foot", "footclient", "foot-server",                 // foot
                         "com.gexperts.tilix", "tilix",                       // Tilix
                         "xfce4-terminal", "org.xfce.terminal",               // Xfce Terminal
                         "terminator",                                        // Terminator
                         "lxterminal",                                        // LXTerminal
                         "mate-terminal", "org.mate.terminal",                // MATE Terminal
                         "qterminal", "io.github.lxqt.qterminal",             // QTerminal
                         "emacs",                                             // Emacs
                         "gvim",                                              // GVim
                         "org.kde.kate", "kate",                              // Kate
                         "geany",                                             // Geany
                         "org.gnome.builder", "gnome-builder",                // GNOME Builder
                         "org.kde.kdevelop", "kdevelop");                     // KDevelop

inline constexpr auto CODE_WORK_APPS = tables_detail::join(
    AI_APPS,
    tables_detail::names(
        "com.microsoft.vscode", "code.exe", "com.todesktop.230313mzl4w4u92", "cursor.exe",
        "com.exafunction.windsurf", "windsurf.exe", "dev.zed.zed", "zed.exe", "com.apple.dt.xcode",
        "com.google.android.studio", "studio64.exe", "com.jetbrains.*", "idea64.exe",
        "pycharm64.exe", "webstorm64.exe", "goland64.exe", "rider64.exe", "clion64.exe",
        "phpstorm64.exe", "com.sublimetext.4", "sublime_text.exe", "com.apple.terminal",
        "com.googlecode.iterm2", "dev.warp.warp-stable", "com.mitchellh.ghostty",
        "windowsterminal.exe", "powershell.exe", "pwsh.exe", "cmd.exe", "com.github.githubclient",
        "githubdesktop.exe", "com.postmanlabs.mac", "postman.exe", "com.docker.docker",
        "docker desktop.exe", "com.tableplus.tableplus", "tableplus.exe"),
    CODE_WORK_LINUX_APPS);

// Image, photo, video and page-layout tools.
inline constexpr auto DESIGN_WORK_LINUX_APPS =
    tables_detail::names("gimp", "org.gimp.gimp",                 // GIMP
                         "org.kde.krita", "krita",                // Krita
                         "org.darktable.darktable", "darktable",  // darktable
                         "org.kde.kdenlive", "kdenlive",          // Kdenlive
                         "scribus");                              // Scribus

inline constexpr auto DESIGN_WORK_APPS = tables_detail::join(
    tables_detail::names(
        "com.figma.desktop", "figma.exe", "com.bohemiancoding.sketch3", "com.adobe.photoshop",
        "photoshop.exe", "com.adobe.illustrator", "illustrator.exe", "com.adobe.indesign",
        "indesign.exe", "com.adobe.lightroomcc", "lightroom.exe", "com.adobe.premierepro.*",
        "adobe premiere pro.exe", "com.adobe.aftereffects", "afterfx.exe",
        "com.seriflabs.affinitydesigner2", "com.seriflabs.affinityphoto2",
        "org.blenderfoundation.blender", "blender.exe", "com.apple.finalcut",
        "com.blackmagic-design.davinciresolve", "resolve.exe", "com.pixelmatorteam.pixelmator.x",
        "org.inkscape.inkscape", "inkscape.exe"),
    DESIGN_WORK_LINUX_APPS);

// E-book readers.
inline constexpr auto STUDY_WORK_LINUX_APPS =
    tables_detail::names("com.github.johnfactotum.foliate",                  // Foliate
                         "calibre-gui", "calibre-ebook-viewer", "calibre");  // calibre

inline constexpr auto STUDY_WORK_APPS = tables_detail::join(
    AI_APPS,
    tables_detail::names("net.ankiweb.dtop", "anki.exe", "org.zotero.zotero", "zotero.exe",
                         "com.apple.ibooksx", "com.amazon.kindle", "kindle.exe",
                         "com.wolfram.mathematica", "mathematica.exe"),
    STUDY_WORK_LINUX_APPS);

// Plain text and Markdown editors.
inline constexpr auto WRITING_WORK_LINUX_APPS =
    tables_detail::names("org.gnome.texteditor", "gnome-text-editor",  // GNOME Text Editor
                         "org.gnome.gedit", "gedit",                   // gedit
                         "org.xfce.mousepad", "mousepad",              // Mousepad
                         "org.kde.kwrite", "kwrite",                   // KWrite
                         "pluma", "org.mate.pluma",                    // Pluma
                         "ghostwriter");                               // ghostwriter

inline constexpr auto WRITING_WORK_APPS = tables_detail::join(
    AI_APPS,
    tables_detail::names("com.ulyssesapp.mac", "com.literatureandlatte.scrivener3", "scrivener.exe",
                         "pro.writer.mac", "abnerworks.typora", "typora.exe", "com.apple.textedit",
                         "notepad.exe", "com.grammarly.projectllama", "grammarly.desktop.exe"),
    WRITING_WORK_LINUX_APPS);

inline constexpr auto SOCIAL_WORK_APPS = tables_detail::names(
    "ru.keepcoder.telegram", "org.telegram.desktop", "telegram.exe", "net.whatsapp.whatsapp",
    "desktop.whatsapp", "whatsapp.exe", "com.hnc.discord", "discord.exe", "com.facebook.archon",
    "messenger.exe", "com.tinyspeck.slackmacgap", "slack.exe", "com.microsoft.teams2",
    "ms-teams.exe");

inline constexpr std::array<ProfileList, 5> PROFILE_WORK_APPS{{
    {"code", CODE_WORK_APPS},
    {"design", DESIGN_WORK_APPS},
    {"study", STUDY_WORK_APPS},
    {"writing", WRITING_WORK_APPS},
    {"social", SOCIAL_WORK_APPS},
}};

// ---- Site lists ----

inline constexpr auto DISTRACT_DOMAINS = tables_detail::names(
    "youtube.com", "youtu.be", "instagram.com", "tiktok.com", "facebook.com", "x.com",
    "twitter.com", "reddit.com", "threads.net", "bsky.app", "pinterest.com", "linkedin.com",
    "tumblr.com", "9gag.com", "vk.com", "ok.ru", "netflix.com", "primevideo.com", "disneyplus.com",
    "hulu.com", "max.com", "twitch.tv", "kick.com", "web.telegram.org", "web.whatsapp.com",
    "messenger.com", "discord.com", "amazon.com", "ebay.com", "aliexpress.com", "temu.com",
    "rozetka.com.ua", "olx.ua", "news.google.com", "cnn.com", "bbc.com", "pravda.com.ua");

inline constexpr auto COMMON_WORK_DOMAINS = tables_detail::names(
    "docs.google.com", "sheets.google.com", "slides.google.com", "drive.google.com",
    "calendar.google.com", "notion.so", "notion.site", "office.com", "sharepoint.com",
    "onedrive.live.com", "todoist.com", "trello.com", "asana.com", "linear.app", "atlassian.net",
    "miro.com", "airtable.com", "clickup.com");

inline constexpr auto AI_DOMAINS =
    tables_detail::names("chatgpt.com", "claude.ai", "gemini.google.com", "perplexity.ai");

inline constexpr auto CODE_WORK_DOMAINS = tables_detail::join(
    AI_DOMAINS,
    tables_detail::names("github.com", "gitlab.com", "bitbucket.org", "stackoverflow.com",
                         "developer.mozilla.org", "localhost", "127.0.0.1", "vercel.com",
                         "netlify.com", "supabase.com", "npmjs.com", "docs.python.org",
                         "developer.apple.com", "developer.android.com", "leetcode.com",
                         "codepen.io", "codesandbox.io", "replit.com"));

inline constexpr auto DESIGN_WORK_DOMAINS =
    tables_detail::names("figma.com", "canva.com", "framer.com", "webflow.com", "spline.design",
                         "coolors.co", "fonts.google.com");

inline constexpr auto STUDY_WORK_DOMAINS = tables_detail::join(
    AI_DOMAINS, tables_detail::names("coursera.org", "edx.org", "khanacademy.org", "udemy.com",
                                     "quizlet.com", "ankiweb.net", "duolingo.com", "wikipedia.org",
                                     "scholar.google.com", "classroom.google.com",
                                     "wolframalpha.com", "deepl.com", "translate.google.com"));

inline constexpr auto WRITING_WORK_DOMAINS = tables_detail::join(
    AI_DOMAINS,
    tables_detail::names("grammarly.com", "deepl.com", "translate.google.com", "hemingwayapp.com"));

inline constexpr auto SOCIAL_WORK_DOMAINS = tables_detail::names(
    "instagram.com", "facebook.com", "messenger.com", "threads.net", "tiktok.com", "x.com",
    "twitter.com", "linkedin.com", "pinterest.com", "web.telegram.org", "web.whatsapp.com",
    "discord.com", "slack.com", "studio.youtube.com", "buffer.com", "later.com", "hootsuite.com",
    "metricool.com");

inline constexpr std::array<ProfileList, 5> PROFILE_WORK_DOMAINS{{
    {"code", CODE_WORK_DOMAINS},
    {"design", DESIGN_WORK_DOMAINS},
    {"study", STUDY_WORK_DOMAINS},
    {"writing", WRITING_WORK_DOMAINS},
    {"social", SOCIAL_WORK_DOMAINS},
}};

inline constexpr auto INSTAGRAM_DISTRACT_SECTIONS =
    tables_detail::names("reels", "reel", "explore");
inline constexpr auto FACEBOOK_DISTRACT_SECTIONS = tables_detail::names("reel", "reels", "watch");
// "" is the site's root page, its main feed.
inline constexpr auto TIKTOK_DISTRACT_SECTIONS =
    tables_detail::names("", "foryou", "explore", "following");

inline constexpr std::array<SiteSections, 3> DISTRACT_SECTIONS{{
    {"instagram.com", INSTAGRAM_DISTRACT_SECTIONS},
    {"facebook.com", FACEBOOK_DISTRACT_SECTIONS},
    {"tiktok.com", TIKTOK_DISTRACT_SECTIONS},
}};

// ---- Title keywords (substrings of a lower-cased tab title) ----

inline constexpr auto DISTRACT_TITLES =
    tables_detail::names("youtube", "instagram", "tiktok", "facebook", "reddit", "netflix",
                         "twitch", "pinterest", "linkedin", "telegram web", "whatsapp", "discord",
                         "prime video", "disney+", "9gag", "aliexpress", "temu");

inline constexpr auto COMMON_WORK_TITLES =
    tables_detail::names("google docs", "google sheets", "google slides", "google drive", "notion",
                         "trello", "asana", "linear", "jira", "confluence", "miro");

inline constexpr auto CODE_WORK_TITLES = tables_detail::names(
    "github", "gitlab", "stack overflow", "mdn web docs", "chatgpt", "claude", "leetcode");
inline constexpr auto DESIGN_WORK_TITLES =
    tables_detail::names("figma", "canva", "framer", "webflow");
inline constexpr auto STUDY_WORK_TITLES = tables_detail::names(
    "coursera", "khan academy", "udemy", "quizlet", "wikipedia", "chatgpt", "claude", "duolingo");
inline constexpr auto WRITING_WORK_TITLES =
    tables_detail::names("grammarly", "deepl", "chatgpt", "claude");
inline constexpr auto SOCIAL_WORK_TITLES = tables_detail::names(
    "instagram", "facebook", "meta business suite", "messenger", "linkedin", "tiktok", "pinterest",
    "telegram web", "whatsapp", "discord", "slack", "youtube studio");

inline constexpr std::array<ProfileList, 5> PROFILE_WORK_TITLES{{
    {"code", CODE_WORK_TITLES},
    {"design", DESIGN_WORK_TITLES},
    {"study", STUDY_WORK_TITLES},
    {"writing", WRITING_WORK_TITLES},
    {"social", SOCIAL_WORK_TITLES},
}};

}  // namespace kelvora::session
