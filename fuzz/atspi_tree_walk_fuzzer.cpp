// The browser address reader's walk of an accessibility tree, as any program
// on the accessibility bus can serve it: the input builds a tree
// (applications and their process ids, objects with any role and state bits,
// lists of children with cycles, self-references, gone objects and huge
// counts, attributes and texts of any bytes, objects that change between
// calls and between reads) and the reader looks it up a few times, with the
// front window's process id matching an application or not.
// Input, through FuzzedDataProvider: the switch and connection, the
// applications, the objects, the objects that change on every call, then
// reads, each with its process id and a change to the tree after it.
// Properties: a read looks at a bounded number of objects and asks the tree
// a bounded number of questions, whatever its shape; an address is
// non-empty valid UTF-8 of bounded length, taken from a document's address
// attribute or a field's text; the switch off, no tree to connect to, and no
// application for the process are reported as such.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "property_check.hpp"
#include "tracker/linux/atspi/browser_address_reader.hpp"
#include "unit/tracker/linux/fake_accessible_tree.hpp"

using namespace kelvora;
using namespace kelvora::tracker::linux_desktop;
using kelvora::fuzz::hex;
using testing::bit;
using testing::FakeTree;
using testing::Node;

namespace {

using Kind = BrowserReading::Kind;

// The roles the reader tells apart, and a few it passes through.
constexpr auto ROLES = std::to_array<uint32_t>({
    ATSPI_ROLE_FRAME,
    ATSPI_ROLE_DOCUMENT_WEB,
    ATSPI_ROLE_FILLER,
    ATSPI_ROLE_SCROLL_PANE,
    ATSPI_ROLE_ENTRY,
    ATSPI_ROLE_COMBO_BOX,
    ATSPI_ROLE_PANEL,
    ATSPI_ROLE_MENU,
    ATSPI_ROLE_MENU_BAR,
    ATSPI_ROLE_POPUP_MENU,
    ATSPI_ROLE_TOOL_BAR,
    ATSPI_ROLE_APPLICATION,
});
constexpr auto STATES = std::to_array<AtspiStateType>({
    ATSPI_STATE_SHOWING,
    ATSPI_STATE_ACTIVE,
    ATSPI_STATE_FOCUSED,
    ATSPI_STATE_DEFUNCT,
});
constexpr auto ATTRIBUTE_NAMES = std::to_array<const char*>({"DocURL", "URI", "id", "class"});
constexpr auto ATTRIBUTE_VALUES =
    std::to_array<const char*>({"urlbar-input", "OmniboxViewViews", "https://github.com/org/repo"});

constexpr int MAX_APPLICATIONS = 6;
constexpr int MAX_OBJECTS = 48;
constexpr int MAX_READS = 6;
constexpr int64_t FIRST_PID = 100;
// What a read may ask beyond the objects it looks at: the applications'
// list (at most three times), the lists of windows of the few applications,
// the new frame's attributes, the document's address, the field's state and
// text.
constexpr int QUESTIONS_PER_OBJECT = 5;
constexpr int QUESTIONS_BESIDE = 16;
// The objects looked at past MAX_OBJECTS_PER_READ: the re-checks of the
// document, its anchor and the field before any walk.
constexpr int OBJECTS_BESIDE = 4;

std::string any_text(FuzzedDataProvider& in) {
  return in.ConsumeRandomLengthString(in.ConsumeBool() ? 32 : 20000);
}

AttributeMap attributes_from(FuzzedDataProvider& in) {
  AttributeMap map;
  const int count = in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < count; ++i) {
    const uint8_t name = in.ConsumeIntegral<uint8_t>();
    const uint8_t value = in.ConsumeIntegral<uint8_t>();
    map[name < 200 ? ATTRIBUTE_NAMES[name % ATTRIBUTE_NAMES.size()] : any_text(in)] =
        value < 100 ? ATTRIBUTE_VALUES[value % ATTRIBUTE_VALUES.size()] : any_text(in);
  }
  return map;
}

uint64_t states_from(FuzzedDataProvider& in) {
  const uint8_t choice = in.ConsumeIntegral<uint8_t>();
  if (choice >= 240) return in.ConsumeIntegral<uint64_t>();
  uint64_t states = 0;
  for (size_t i = 0; i < STATES.size(); ++i)
    if ((choice >> i) & 1) states |= bit(STATES[i]);
  return states;
}

// Children by index into `paths`; the index past them is a gone object.
std::vector<std::string> children_from(FuzzedDataProvider& in,
                                       const std::vector<std::string>& paths) {
  const auto child = [&] {
    const size_t index = in.ConsumeIntegralInRange<size_t>(0, paths.size());
    return index < paths.size() ? paths[index] : "/a0/gone";
  };
  std::vector<std::string> children;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) children.push_back(child());
  if (in.ConsumeIntegralInRange(0, 15) == 0)  // a huge list of one object
    children.resize(children.size() + in.ConsumeIntegralInRange(0, 3000), child());
  return children;
}

Node node_from(FuzzedDataProvider& in, const std::vector<std::string>& paths) {
  Node node;
  const uint8_t role = in.ConsumeIntegral<uint8_t>();
  node.role = role < 240 ? ROLES[role % ROLES.size()] : in.ConsumeIntegral<uint32_t>();
  node.states = states_from(in);
  node.children = children_from(in, paths);
  const uint8_t flags = in.ConsumeIntegral<uint8_t>();
  node.children_by_index_only = (flags & 1) != 0;
  node.left_behind = (flags & 2) != 0;
  if (flags & 4) node.attributes = attributes_from(in);
  if (flags & 8) node.document_attributes = attributes_from(in);
  if (flags & 16) node.text = any_text(in);
  return node;
}

// Whether `address` is what the reader makes of one of the tree's texts: a
// document's address attribute, a field's text, with the scheme it adds.
bool taken_from_tree(const std::string& address, const FakeTree& tree) {
  const auto made_of = [&](const std::string& text) {
    const std::string valid =
        common::sanitize_utf8(std::string_view(text).substr(0, MAX_ADDRESS_BYTES));
    return !text.empty() && valid.compare(0, address.size(), address) == 0;
  };
  for (const auto& [path, node] : tree.nodes) {
    for (const char* name : {"DocURL", "URI"}) {
      const auto it = node.document_attributes.find(name);
      if (it != node.document_attributes.end() && made_of(it->second)) return true;
    }
    if (made_of(node.text) || (!node.text.empty() && made_of("http://" + node.text))) return true;
  }
  return false;
}

void check_reading(const BrowserReading& reading, const FakeTree& tree) {
  if (reading.kind != Kind::address) {
    FUZZ_CHECK(reading.address.empty(), "an address without its kind: " + hex(reading.address));
    return;
  }
  FUZZ_CHECK(!reading.address.empty(), "an empty address");
  FUZZ_CHECK(reading.address.size() <= MAX_ADDRESS_BYTES,
             "an address of " + std::to_string(reading.address.size()) + " bytes");
  FUZZ_CHECK(common::is_valid_utf8(reading.address), "not UTF-8: " + hex(reading.address));
  FUZZ_CHECK(taken_from_tree(reading.address, tree), "not the tree's: " + hex(reading.address));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const bool switch_on = in.ConsumeIntegralInRange(0, 7) != 0;
  const bool has_bus = in.ConsumeIntegralInRange(0, 7) != 0;
  const AddressFrom from = in.ConsumeIntegralInRange(0, 7) == 0 ? AddressFrom::field_only
                                                                : AddressFrom::document_then_field;

  auto owned = std::make_unique<FakeTree>();
  FakeTree& tree = *owned;
  const int applications = in.ConsumeIntegralInRange(0, MAX_APPLICATIONS);
  std::vector<std::string> paths;
  for (int i = 0; i < applications; ++i) {
    const std::string name = "a" + std::to_string(i);
    tree.pids[name] = FIRST_PID + in.ConsumeIntegralInRange(0, 3);
    paths.push_back("/" + name);
  }
  const int objects = in.ConsumeIntegralInRange(0, MAX_OBJECTS);
  for (int i = 0; i < objects; ++i) {
    const int application = in.ConsumeIntegralInRange(0, std::max(applications - 1, 0));
    paths.push_back("/a" + std::to_string(application) + "/" + std::to_string(i));
  }
  for (const std::string& path : paths) tree.nodes[path] = node_from(in, paths);

  // Objects whose states change on every call, the tree shifting as it is walked.
  std::vector<Node*> changing;
  const int changes = paths.empty() ? 0 : in.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < changes; ++i)
    changing.push_back(&tree.nodes[paths[in.ConsumeIntegralInRange<size_t>(0, paths.size() - 1)]]);
  const uint64_t flip = states_from(in);
  if (!changing.empty())
    tree.on_call = [&changing, flip] {
      for (Node* node : changing) node->states ^= flip;
    };

  int connects = 0;
  auto handed = std::make_shared<std::unique_ptr<FakeTree>>(std::move(owned));
  BrowserAddressReader reader(
      from, ReaderSeams{[&connects, handed, has_bus]() -> std::unique_ptr<AccessibleTree> {
                          ++connects;
                          if (!has_bus) return nullptr;
                          return std::move(*handed);
                        },
                        [switch_on] { return std::optional<bool>(switch_on); }});

  const int reads = in.ConsumeIntegralInRange(1, MAX_READS);
  for (int r = 0; r < reads; ++r) {
    // No process id, an application's (or none's), or one no application has.
    const int choice = in.ConsumeIntegralInRange(0, 5);
    const std::optional<int64_t> pid =
        choice == 0 ? std::nullopt : std::optional<int64_t>(FIRST_PID + choice - 1);
    const bool pid_has_application =
        pid && std::any_of(tree.pids.begin(), tree.pids.end(),
                           [&](const auto& entry) { return entry.second == *pid; });
    const int calls_before = tree.calls;

    const BrowserReading reading = reader.read(pid);

    const int visited = reader.last_objects_visited();
    FUZZ_CHECK(visited <= MAX_OBJECTS_PER_READ + OBJECTS_BESIDE,
               "objects looked at: " + std::to_string(visited));
    const int calls = tree.calls - calls_before;
    FUZZ_CHECK(
        calls <= QUESTIONS_PER_OBJECT * (MAX_OBJECTS_PER_READ + OBJECTS_BESIDE) + QUESTIONS_BESIDE,
        "questions asked: " + std::to_string(calls));
    if (!switch_on) {
      FUZZ_CHECK(reading.kind == Kind::accessibility_off && connects == 0,
                 "switch off: kind " + std::to_string(static_cast<int>(reading.kind)));
    } else if (!has_bus) {
      FUZZ_CHECK(reading.kind == Kind::no_tree,
                 "no bus: kind " + std::to_string(static_cast<int>(reading.kind)));
    } else if (pid && !pid_has_application) {
      FUZZ_CHECK(reading.kind == Kind::no_tree,
                 "no application: kind " + std::to_string(static_cast<int>(reading.kind)));
    }
    check_reading(reading, tree);

    // The tree after the read: an object's states and children change.
    if (!paths.empty() && in.ConsumeBool()) {
      Node& node = tree.nodes[paths[in.ConsumeIntegralInRange<size_t>(0, paths.size() - 1)]];
      node.states = states_from(in);
      if (in.ConsumeBool()) node.children = children_from(in, paths);
    }
  }
  return 0;
}
