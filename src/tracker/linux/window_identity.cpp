#include "tracker/linux/window_identity.hpp"

#include <array>

#include "tracker/linux/app_aliases.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

const std::string* present(const std::optional<std::string>& text) {
  return text && !text->empty() ? &*text : nullptr;
}

const std::string* first_present(std::initializer_list<const std::string*> texts) {
  for (const std::string* text : texts)
    if (text && !text->empty()) return text;
  return nullptr;
}

std::optional<std::string> copy_of(const std::string* text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

const DesktopEntry* find_desktop_entry(const WindowIdentity& window, const DesktopIndex& index) {
  const std::string* gtk_id = present(window.gtk_application_id);
  const std::string* wm_class = present(window.wm_class);
  const std::string* instance = present(window.wm_instance);
  const std::string* app_id = present(window.app_id);
  for (const std::string* key : {gtk_id, app_id})
    if (key)
      if (const DesktopEntry* entry = index.by_id(*key)) return entry;
  for (const std::string* key : {wm_class, instance, app_id})
    if (key)
      if (const DesktopEntry* entry = index.by_wm_class(*key)) return entry;
  for (const std::string* key : {wm_class, instance})
    if (key)
      if (const DesktopEntry* entry = index.by_id(*key)) return entry;
  return nullptr;
}

ForegroundApp identify_application(const WindowIdentity& window, const DesktopIndex& index) {
  const DesktopEntry* entry = find_desktop_entry(window, index);
  const std::string* gtk_id = present(window.gtk_application_id);
  const std::string* desktop_id = entry ? &entry->id : nullptr;
  const std::string* app_id = present(window.app_id);
  const std::string* wm_class =
      first_present({present(window.wm_class), present(window.wm_instance)});

  ForegroundApp app;
  for (const std::string* key :
       {gtk_id, desktop_id, app_id, present(window.wm_class), present(window.wm_instance)}) {
    if (!key) continue;
    if (const auto alias = macos_identifier_for(*key)) {
      app.identifier = std::string(*alias);
      break;
    }
  }
  if (!app.identifier)
    app.identifier = copy_of(first_present({gtk_id, desktop_id, app_id, wm_class}));
  app.name = copy_of(first_present({entry ? &entry->name : nullptr, wm_class, app_id}));
  app.pid = window.pid;
  return app;
}

}  // namespace kelvora::tracker::linux_desktop
