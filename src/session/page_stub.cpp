// Stand-in page thread until the controller lands: draws one fixed tree.
#include "session/page.hpp"

namespace kelvora::session {
namespace {

class StubPage final : public Page {
 public:
  explicit StubPage(DrawTree draw) {
    tree_ = R"({"tag":"p","attrs":{"class":"muted"},"children":["Starting..."]})";
    draw(tree_);
  }
  void post_action(std::string_view) override {}
  void set_visible(bool) override {}
  std::string current_tree() const override { return tree_; }

 private:
  std::string tree_;
};

}  // namespace

std::unique_ptr<Page> start_page(std::shared_ptr<common::HostBridge>, DrawTree draw) {
  return std::make_unique<StubPage>(std::move(draw));
}

}  // namespace kelvora::session
