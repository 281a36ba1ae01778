#pragma once
// An accessibility tree of the test's own, for the address reader's walk:
// objects by path, one application per bus name, each question counted.
// The reader's unit tests shape it as the real browsers serve their trees;
// the fuzz target fuzz/atspi_tree_walk_fuzzer.cpp builds hostile ones.
#include <atspi/atspi-constants.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tracker/linux/atspi/accessibility_bus.hpp"

namespace kelvora::tracker::linux_desktop::testing {

constexpr uint64_t bit(AtspiStateType state) { return uint64_t{1} << static_cast<unsigned>(state); }
struct Node {
  uint32_t role = ATSPI_ROLE_PANEL;
  uint64_t states = bit(ATSPI_STATE_SHOWING);
  std::vector<std::string> children = {};
  AttributeMap attributes = {};
  AttributeMap document_attributes = {};
  std::string text = {};
  bool children_by_index_only = false;  // GetChildren answers none (a WebKitGTK socket)
  bool left_behind = false;             // no longer among its parent's children
};

// One application per bus name; objects by path. Counts the calls.
class FakeTree final : public AccessibleTree {
 public:
  std::map<std::string, int64_t> pids;  // bus name -> process id; the applications
  std::map<std::string, Node> nodes;    // path -> object, the bus name is the path's first part
  int calls = 0;
  int pid_calls = 0;
  // Run before each question that reads an object, the applications' list
  // or a process id: a tree that changes while it is walked. It may change
  // the nodes' members, but neither add nor remove nodes.
  std::function<void()> on_call = {};

  bool closed() const override { return false; }
  std::vector<AccessibleRef> applications() override {
    count_call();
    std::vector<AccessibleRef> apps;
    for (const auto& [name, pid] : pids) apps.push_back({name, "/" + name});
    return apps;
  }
  std::optional<int64_t> process_id(const std::string& bus_name) override {
    count_call();
    ++pid_calls;
    const auto it = pids.find(bus_name);
    return it == pids.end() ? std::nullopt : std::optional<int64_t>(it->second);
  }
  std::vector<AccessibleRef> children(const AccessibleRef& object) override {
    const Node* node = find(object);
    if (!node || node->children_by_index_only) return {};
    std::vector<AccessibleRef> refs;
    for (const std::string& child : node->children) refs.push_back(ref(child));
    return refs;
  }
  std::optional<AccessibleRef> child_at_index(const AccessibleRef& object, int32_t index) override {
    const Node* node = find(object);
    if (!node || index < 0 || static_cast<size_t>(index) >= node->children.size())
      return std::nullopt;
    return ref(node->children[static_cast<size_t>(index)]);
  }
  std::optional<uint32_t> role(const AccessibleRef& object) override {
    const Node* node = find(object);
    return node ? std::optional<uint32_t>(node->role) : std::nullopt;
  }
  std::optional<int32_t> index_in_parent(const AccessibleRef& object) override {
    const Node* node = find(object);
    if (!node) return std::nullopt;
    return node->left_behind ? -1 : 0;
  }
  std::optional<uint64_t> states(const AccessibleRef& object) override {
    const Node* node = find(object);
    return node ? std::optional<uint64_t>(node->states) : std::nullopt;
  }
  std::optional<AttributeMap> attributes(const AccessibleRef& object) override {
    const Node* node = find(object);
    return node ? std::optional<AttributeMap>(node->attributes) : std::nullopt;
  }
  std::optional<AttributeMap> document_attributes(const AccessibleRef& object) override {
    const Node* node = find(object);
    return node ? std::optional<AttributeMap>(node->document_attributes) : std::nullopt;
  }
  std::optional<std::string> text(const AccessibleRef& object) override {
    const Node* node = find(object);
    return node ? std::optional<std::string>(node->text) : std::nullopt;
  }

 private:
  static AccessibleRef ref(const std::string& path) {
    return {path.substr(1, path.find('/', 1) - 1), path};
  }
  void count_call() {
    ++calls;
    if (on_call) on_call();
  }
  const Node* find(const AccessibleRef& object) {
    count_call();
    const auto it = nodes.find(object.path);
    return it == nodes.end() ? nullptr : &it->second;
  }
};

}  // namespace kelvora::tracker::linux_desktop::testing
