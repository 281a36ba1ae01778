#include "shell/macos/launch_agent.hpp"

#include "common/utf8.hpp"

namespace kelvora::shell::macos {

std::optional<std::string> xml_escape(std::string_view text) {
  if (!common::is_valid_utf8(text)) return std::nullopt;
  std::string out;
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') return std::nullopt;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> launch_agent_plist(const LoginItemSettings& settings) {
  std::optional<std::string> label = xml_escape(settings.name);
  std::optional<std::string> program = xml_escape(settings.executable);
  if (!label || !program) return std::nullopt;
  std::string arguments = "    <string>" + *program + "</string>\n";
  for (const std::string& argument : settings.arguments) {
    std::optional<std::string> escaped = xml_escape(argument);
    if (!escaped) return std::nullopt;
    arguments += "    <string>" + *escaped + "</string>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "<dict>\n"
         "  <key>Label</key>\n"
         "  <string>" +
         *label +
         "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array>\n" +
         arguments +
         "  </array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "</dict>\n"
         "</plist>\n";
}

ItemLocation launch_agent_location(std::string_view name) {
  std::optional<std::filesystem::path> home = home_folder();
  if (!home) return {{}, "no home folder for the launch agent"};
  return {*home / "Library" / "LaunchAgents" / (std::string(name) + ".plist"), {}};
}

std::unique_ptr<LoginItem> make_launch_agent(const LoginItemSettings& settings) {
  std::string name = settings.name;
  return std::make_unique<FileLoginItem>([name] { return launch_agent_location(name); },
                                         launch_agent_plist(settings),
                                         "the executable path cannot be written in a launch agent");
}

}  // namespace kelvora::shell::macos
