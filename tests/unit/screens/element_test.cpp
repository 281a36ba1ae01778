#include "screens/element.hpp"

#include <gtest/gtest.h>

namespace kelvora::screens {
namespace {

TEST(El, KeepsAttributeOrderAndSkipsAbsentFalseAndEmptyChildren) {
  const Json node = el("p", {{"style", "x"}, {"class", "muted small"}, {"aria-label", ""}},
                       {nullptr, "a", false, "", el("span"), true, "b"});
  EXPECT_EQ(node.dump(),
            R"({"tag":"p","attrs":{"style":"x","class":"muted small","aria-label":""},)"
            R"("children":["a",{"tag":"span","attrs":{},"children":[]},true,"b"]})");
}

TEST(El, MakesEveryTextValidUtf8SoTheTreeAlwaysSerialises) {
  const Json node = el("p", {{"title", "bad\xC3"}},
                       {"x\xff"
                        "y"});
  EXPECT_EQ(node["attrs"]["title"], "bad\xEF\xBF\xBD");
  EXPECT_EQ(node["children"][0], "x\xEF\xBF\xBDy");
  EXPECT_NO_THROW((void)node.dump());
}

TEST(NodeList, DropsSkippedNodesLikeElChildren) {
  EXPECT_EQ(node_list({nullptr, "t", "", el("br"), false}).dump(),
            R"(["t",{"tag":"br","attrs":{},"children":[]}])");
}

TEST(Button, HasTypeClassAndActionInThatOrder) {
  EXPECT_EQ(button("", "unlink", "Unlink this computer").dump(),
            R"({"tag":"button","attrs":{"type":"button","class":"","data-action":"unlink"},)"
            R"("children":["Unlink this computer"]})");
}

}  // namespace
}  // namespace kelvora::screens
