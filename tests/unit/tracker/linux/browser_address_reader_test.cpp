// The accessibility-tree walk over trees of the test's own, shaped as the
// real browsers serve them (Firefox, Chromium, GNOME Web's WebKitGTK), so
// that its faults show without a browser. The real browsers are in
// tests/browser.
#include "tracker/linux/atspi/browser_address_reader.hpp"

#include <atspi/atspi-constants.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "fake_accessible_tree.hpp"

namespace kelvora::tracker::linux_desktop {
namespace {

using Kind = BrowserReading::Kind;
using testing::bit;
using testing::FakeTree;
using testing::Node;

constexpr uint64_t SHOWING = bit(ATSPI_STATE_SHOWING);
constexpr uint64_t ACTIVE = bit(ATSPI_STATE_ACTIVE);
constexpr uint64_t FOCUSED = bit(ATSPI_STATE_FOCUSED);

Node frame(std::vector<std::string> children) {
  return {ATSPI_ROLE_FRAME, SHOWING | ACTIVE, std::move(children)};
}
Node document(std::string address, uint64_t states = SHOWING) {
  return {ATSPI_ROLE_DOCUMENT_WEB, states, {}, {}, {{"DocURL", std::move(address)}}};
}
Node panel(std::vector<std::string> children, uint64_t states = SHOWING) {
  return {ATSPI_ROLE_PANEL, states, std::move(children)};
}

struct Reader : ::testing::Test {
  FakeTree* tree = nullptr;
  bool switch_on = true;
  std::unique_ptr<BrowserAddressReader> reader;

  void SetUp() override {
    auto owned = std::make_unique<FakeTree>();
    tree = owned.get();
    auto handed = std::make_shared<std::unique_ptr<FakeTree>>(std::move(owned));
    reader = std::make_unique<BrowserAddressReader>(
        AddressFrom::document_then_field,
        ReaderSeams{[handed]() -> std::unique_ptr<AccessibleTree> { return std::move(*handed); },
                    [this] { return std::optional<bool>(switch_on); }});
  }

  BrowserReading read(int64_t pid) { return reader->read(pid); }
};

// Firefox: the front tab's document is SHOWING, the others are not.
TEST_F(Reader, FrontTabOfFirefoxThenReReadWithoutAWalk) {
  tree->pids = {{"ff", 100}};
  tree->nodes = {{"/ff", panel({"/ff/frame"})},
                 {"/ff/frame", frame({"/ff/back", "/ff/front"})},
                 {"/ff/back", document("https://www.youtube.com/shorts/x", 0)},
                 {"/ff/front", document("https://github.com/org/repo")}};
  EXPECT_EQ(read(100).address, "https://github.com/org/repo");
  const int first = reader->last_objects_visited();
  EXPECT_EQ(read(100).address, "https://github.com/org/repo");
  EXPECT_LT(reader->last_objects_visited(), first);
  EXPECT_LE(reader->last_objects_visited(), 3);
}

// GNOME Web: the page behind the web view's socket (reached by index only)
// under an unshown filler and scroll pane; after a tab switch the old page
// still says SHOWING, its web view's panel does not.
TEST_F(Reader, WebKitGtkPageUnderUnshownObjectsAndATabSwitch) {
  tree->pids = {{"ephy", 200}, {"web1", 201}, {"web2", 202}};
  tree->nodes = {
      {"/ephy", panel({"/ephy/frame"})},
      {"/ephy/frame", frame({"/ephy/tab1", "/ephy/tab2"})},
      {"/ephy/tab1", panel({"/ephy/socket1"})},
      {"/ephy/socket1", {ATSPI_ROLE_FILLER, 0, {"/web1/plug"}, {}, {}, {}, true}},
      {"/web1/plug", {ATSPI_ROLE_FILLER, 0, {"/web1/scroll"}}},
      {"/web1/scroll", {ATSPI_ROLE_SCROLL_PANE, 0, {"/web1/doc"}}},
      {"/web1/doc",
       {ATSPI_ROLE_DOCUMENT_WEB,
        SHOWING,
        {},
        {},
        {{"URI", "http://docs.google.com/document/d/1"}}}},
      {"/ephy/tab2", panel({"/ephy/socket2"}, 0)},
      {"/ephy/socket2", {ATSPI_ROLE_FILLER, 0, {"/web2/plug"}, {}, {}, {}, true}},
      {"/web2/plug", {ATSPI_ROLE_FILLER, 0, {"/web2/scroll"}}},
      {"/web2/scroll", {ATSPI_ROLE_SCROLL_PANE, 0, {"/web2/doc"}}},
      {"/web2/doc",
       {ATSPI_ROLE_DOCUMENT_WEB, SHOWING, {}, {}, {{"URI", "http://github.com/org/repo"}}}},
  };
  EXPECT_EQ(read(200).address, "http://docs.google.com/document/d/1");
  EXPECT_EQ(read(200).address, "http://docs.google.com/document/d/1");
  tree->nodes["/ephy/tab1"].states = 0;  // the second tab to the front
  tree->nodes["/ephy/tab2"].states = SHOWING;
  EXPECT_EQ(read(200).address, "http://github.com/org/repo");
}

// GNOME Web 48: a tab it left keeps saying SHOWING, and so do its page and
// the page's web view; only the tab's own object loses its children. A
// navigation in the front tab puts a new page behind the same objects.
TEST_F(Reader, WebKitGtkTabLeftShowingWithoutChildrenAndANavigation) {
  tree->pids = {{"ephy", 500}, {"web", 501}};
  tree->nodes = {
      {"/ephy", panel({"/ephy/frame"})},
      {"/ephy/frame", frame({"/ephy/tabs"})},
      {"/ephy/tabs", panel({"/ephy/tab1", "/ephy/tab2"})},
      {"/ephy/tab1", panel({"/ephy/view1"})},
      {"/ephy/view1", panel({"/ephy/socket1"})},
      {"/ephy/socket1", {ATSPI_ROLE_FILLER, 0, {"/web/plug1"}, {}, {}, {}, true}},
      {"/web/plug1", {ATSPI_ROLE_FILLER, 0, {"/web/scroll1"}}},
      {"/web/scroll1", {ATSPI_ROLE_SCROLL_PANE, 0, {"/web/doc1"}}},
      {"/web/doc1",
       {ATSPI_ROLE_DOCUMENT_WEB, SHOWING, {}, {}, {{"URI", "http://www.youtube.com/shorts/x"}}}},
      {"/ephy/tab2", panel({})},
      {"/ephy/view2", panel({"/ephy/socket2"})},
      {"/ephy/socket2", {ATSPI_ROLE_FILLER, 0, {"/web/plug2"}, {}, {}, {}, true}},
      {"/web/plug2", {ATSPI_ROLE_FILLER, 0, {"/web/scroll2"}}},
      {"/web/scroll2", {ATSPI_ROLE_SCROLL_PANE, 0, {"/web/doc2"}}},
      {"/web/doc2",
       {ATSPI_ROLE_DOCUMENT_WEB,
        SHOWING,
        {},
        {},
        {{"URI", "http://docs.google.com/document/d/1"}}}},
      {"/web/doc3",
       {ATSPI_ROLE_DOCUMENT_WEB, SHOWING, {}, {}, {{"URI", "http://github.com/org/repo"}}}},
  };
  EXPECT_EQ(read(500).address, "http://www.youtube.com/shorts/x");
  tree->nodes["/ephy/tab1"].children = {};  // the second tab to the front
  tree->nodes["/ephy/tab2"].children = {"/ephy/view2"};
  EXPECT_EQ(read(500).address, "http://docs.google.com/document/d/1");
  EXPECT_EQ(read(500).address, "http://docs.google.com/document/d/1");
  tree->nodes["/web/scroll2"].children = {"/web/doc3"};  // a navigation
  EXPECT_EQ(read(500).address, "http://github.com/org/repo");
  tree->nodes["/ephy/tab2"].children = {};  // back to the first tab
  tree->nodes["/ephy/tab1"].children = {"/ephy/view1"};
  EXPECT_EQ(read(500).address, "http://www.youtube.com/shorts/x");
}

// Unshown objects are entered only as far as a WebKitGTK page lies: a page
// deeper behind them, or behind an unshown panel (a background tab's
// view), is not found.
TEST_F(Reader, NoPageBehindMoreUnshownObjectsOrAnUnshownPanel) {
  tree->pids = {{"b", 300}};
  tree->nodes = {
      {"/b", panel({"/b/frame"})},
      {"/b/frame", frame({"/b/hidden-panel", "/b/f1"})},
      {"/b/hidden-panel", panel({"/b/doc1"}, 0)},
      {"/b/doc1", document("https://www.youtube.com/")},
      {"/b/f1", {ATSPI_ROLE_FILLER, 0, {"/b/f2"}}},
      {"/b/f2", {ATSPI_ROLE_FILLER, 0, {"/b/f3"}}},
      {"/b/f3", {ATSPI_ROLE_FILLER, 0, {"/b/f4"}}},
      {"/b/f4", {ATSPI_ROLE_FILLER, 0, {"/b/doc2"}}},
      {"/b/doc2", document("https://www.youtube.com/shorts/x")},
  };
  EXPECT_EQ(read(300).kind, Kind::no_address);
}

// Chromium keeps a page it left SHOWING but out of its parent's children.
TEST_F(Reader, APageLeftBehindIsLookedForAgain) {
  tree->pids = {{"cr", 400}};
  tree->nodes = {{"/cr", panel({"/cr/frame"})},
                 {"/cr/frame", frame({"/cr/old", "/cr/new"})},
                 {"/cr/old", document("https://github.com/")},
                 {"/cr/new", document("https://docs.google.com/document/d/1")}};
  EXPECT_EQ(read(400).address, "https://github.com/");
  tree->nodes["/cr/old"].left_behind = true;
  tree->nodes["/cr/frame"].children = {"/cr/new"};
  EXPECT_EQ(read(400).address, "https://docs.google.com/document/d/1");
}

// The address field is the fallback, and only while it has no focus.
TEST_F(Reader, AddressFieldWithoutFocusWhenNoDocumentIsShown) {
  tree->pids = {{"cr", 500}};
  tree->nodes = {
      {"/cr", panel({"/cr/frame"})},
      {"/cr/frame", frame({"/cr/field"})},
      {"/cr/field",
       {ATSPI_ROLE_ENTRY, SHOWING, {}, {{"class", "OmniboxViewViews"}}, {}, "github.com/org"}}};
  EXPECT_EQ(read(500).address, "http://github.com/org");
  tree->nodes["/cr/field"].states = SHOWING | FOCUSED;
  EXPECT_EQ(read(500).kind, Kind::no_address);
}

// A browser started before the switch was on has no application on the
// bus: asked again every time, at the cost of the applications' list alone
// while that stays the same; once it restarted (another process), read.
TEST_F(Reader, NoTreeCostsOneCallUntilTheApplicationsChange) {
  tree->pids = {{"other", 1}};
  tree->nodes = {{"/other", panel({})}};
  EXPECT_EQ(read(600).kind, Kind::no_tree);
  const int pid_calls = tree->pid_calls;
  tree->calls = 0;
  EXPECT_EQ(read(600).kind, Kind::no_tree);
  EXPECT_EQ(tree->pid_calls, pid_calls);
  EXPECT_EQ(tree->calls, 1);

  tree->pids["cr"] = 601;  // the restarted browser
  tree->nodes["/cr"] = panel({"/cr/frame"});
  tree->nodes["/cr/frame"] = frame({"/cr/doc"});
  tree->nodes["/cr/doc"] = document("https://github.com/");
  EXPECT_EQ(read(601).address, "https://github.com/");
  // The same process found later (Firefox picks the switch up as it runs).
  tree->pids["ff"] = 600;
  tree->nodes["/ff"] = panel({"/ff/frame"});
  tree->nodes["/ff/frame"] = frame({"/ff/doc"});
  tree->nodes["/ff/doc"] = document("https://docs.google.com/");
  EXPECT_EQ(read(600).address, "https://docs.google.com/");
}

// Found by fuzz_atspi_tree_walk (fuzz/findings/atspi_tree_walk/): a program
// on the bus with thousands of windows, or of children in its frame, costs a
// bounded number of objects; the browser behind it is still read.
TEST_F(Reader, ThousandsOfWindowsOrChildrenCostABoundedRead) {
  std::vector<std::string> many(20000, "/x/w");
  tree->pids = {{"x", 700}, {"ff", 701}};
  tree->nodes = {{"/x", panel(many)},
                 {"/x/w", panel(many)},
                 {"/ff", panel({"/ff/frame"})},
                 {"/ff/frame", frame({"/ff/doc"})},
                 {"/ff/doc", document("https://github.com/")}};
  EXPECT_EQ(read(700).kind, Kind::no_address);
  EXPECT_LE(reader->last_objects_visited(), MAX_OBJECTS_PER_READ);
  EXPECT_EQ(read(701).address, "https://github.com/");

  tree->nodes["/x/frame"] = frame(many);
  tree->nodes["/x"] = panel({"/x/frame"});
  EXPECT_EQ(read(700).kind, Kind::no_address);
  EXPECT_LE(reader->last_objects_visited(), MAX_OBJECTS_PER_READ);
}

// Found by fuzz_atspi_tree_walk: an address is valid UTF-8, cut at a
// character to MAX_ADDRESS_BYTES.
TEST_F(Reader, AddressIsValidUtf8OfBoundedLength) {
  const std::string origin = "https://a.example/";
  const std::string long_path = origin + std::string(MAX_ADDRESS_BYTES, 'p');
  std::string replaced = origin;  // each of the bytes as U+FFFD, as many as fit
  while (replaced.size() + 3 <= MAX_ADDRESS_BYTES) replaced += "\xef\xbf\xbd";
  const struct {
    std::string attribute;
    std::string address;
  } cases[] = {
      {"http://do\xff\xff"
       "cument/d/1",
       "http://do\xef\xbf\xbd\xef\xbf\xbd"
       "cument/d/1"},
      {long_path, long_path.substr(0, MAX_ADDRESS_BYTES)},
      {origin + std::string(MAX_ADDRESS_BYTES, '\xff'), replaced},
  };
  tree->pids = {{"ff", 800}};
  tree->nodes = {{"/ff", panel({"/ff/frame"})}, {"/ff/frame", frame({"/ff/doc"})}};
  for (const auto& c : cases) {
    tree->nodes["/ff/doc"] = document(c.attribute);
    const BrowserReading reading = read(800);
    EXPECT_EQ(reading.address.size(), c.address.size());
    EXPECT_TRUE(reading.address == c.address);  // too long to print
    EXPECT_TRUE(common::is_valid_utf8(reading.address));
  }
}

TEST_F(Reader, SwitchOffAndNoBus) {
  switch_on = false;
  EXPECT_EQ(read(1).kind, Kind::accessibility_off);
  BrowserAddressReader without_bus(AddressFrom::document_then_field,
                                   ReaderSeams{[] { return std::unique_ptr<AccessibleTree>(); },
                                               [] { return std::optional<bool>(true); }});
  EXPECT_EQ(without_bus.read(1).kind, Kind::no_tree);
}

}  // namespace
}  // namespace kelvora::tracker::linux_desktop
