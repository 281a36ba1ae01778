// The lines on standard error: their one form, the KELVORA_DEBUG switch and
// what a trace that is off costs.
#include "common/diag.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelvora::common {
namespace {

// Restores the traced categories the test found.
class DiagTest : public ::testing::Test {
 protected:
  void TearDown() override { set_traced_categories(before_); }

  static std::string written(const std::function<void()>& write) {
    ::testing::internal::CaptureStderr();
    write();
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  DiagCategories before_ = traced_categories();
};

TEST(DiagCategories, TheSwitchNamesCategoriesOrAll) {
  const DiagCategories atspi = diag_bit(DiagCategory::atspi);
  const DiagCategories wayland = diag_bit(DiagCategory::wayland);
  const DiagCategories link = diag_bit(DiagCategory::link);
  const struct {
    const char* text;
    DiagCategories categories;
    const char* unknown;
  } cases[] = {
      {"", 0, ""},
      {"atspi", atspi, ""},
      {"atspi,wayland,link", atspi | wayland | link, ""},
      {" atspi , link ,", atspi | link, ""},
      {",,", 0, ""},
      {"all", ALL_DIAG_CATEGORIES, ""},
      {"link,all", ALL_DIAG_CATEGORIES, ""},
      {"atspi,bogus,Link,link", atspi | link, "bogus,Link"},
      {"atspix", 0, "atspix"},
      {"atspi wayland", 0, "atspi wayland"},
  };
  for (const auto& c : cases) {
    std::string unknown;
    EXPECT_EQ(parse_diag_categories(c.text, &unknown), c.categories) << c.text;
    EXPECT_EQ(unknown, c.unknown) << c.text;
  }
  EXPECT_EQ(parse_diag_categories("bogus"), 0u) << "unknown names may go unreported";
}

TEST(DiagCategories, EveryCategoryIsNamedOnceAndSwitchedByItsName) {
  DiagCategories seen = 0;
  for (int i = 0; i < DIAG_CATEGORY_COUNT; ++i) {
    const auto category = static_cast<DiagCategory>(i);
    const std::string name(diag_category_name(category));
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(parse_diag_categories(name), diag_bit(category)) << name;
    EXPECT_EQ(seen & diag_bit(category), 0u) << name;
    seen |= diag_bit(category);
  }
  EXPECT_EQ(seen, ALL_DIAG_CATEGORIES);
}

TEST_F(DiagTest, EveryLineHasTheOnePrefixItsCategoryAndItsLevel) {
  set_traced_categories(ALL_DIAG_CATEGORIES);
  EXPECT_EQ(written([] { diag_error(DiagCategory::window, "cannot show the window: gone"); }),
            "kelvora: window: error: cannot show the window: gone\n");
  EXPECT_EQ(written([] { diag_warning(DiagCategory::journal, "full"); }),
            "kelvora: journal: warning: full\n");
  EXPECT_EQ(written([] { diag_info(DiagCategory::store, "kept in memory"); }),
            "kelvora: store: info: kept in memory\n");
  EXPECT_EQ(written([] { trace(DiagCategory::atspi, [] { return std::string("walked 3"); }); }),
            "kelvora: atspi: debug: walked 3\n");
  EXPECT_EQ(written([] { diag_info(DiagCategory::tray, ""); }), "kelvora: tray: info\n");
}

TEST_F(DiagTest, ATraceThatIsOffBuildsNoTextAndWritesNothing) {
  set_traced_categories(diag_bit(DiagCategory::link));
  int made = 0;
  auto text = [&made] {
    ++made;
    return std::string("GET /auth/v1/user 200");
  };
  EXPECT_EQ(written([&] {
              trace(DiagCategory::atspi, text);
              trace(DiagCategory::journal, text);
            }),
            "");
  EXPECT_EQ(made, 0);
  EXPECT_FALSE(tracing(DiagCategory::atspi));

  EXPECT_EQ(written([&] { trace(DiagCategory::link, text); }),
            "kelvora: link: debug: GET /auth/v1/user 200\n");
  EXPECT_EQ(made, 1);

  set_traced_categories(0);
  EXPECT_EQ(written([&] { trace(DiagCategory::link, text); }), "");
  EXPECT_EQ(made, 1);
  // Errors, warnings and notices do not depend on the switch.
  EXPECT_EQ(written([] { diag_warning(DiagCategory::link, "x"); }), "kelvora: link: warning: x\n");
}

}  // namespace
}  // namespace kelvora::common
