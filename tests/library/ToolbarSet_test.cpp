// The toolbar's saved set read back: unknown and repeated items dropped,
// spaces and separators kept however often they stand.
#include "library/app/ToolbarSet.h"

#include <gtest/gtest.h>

namespace tb = lt::library::toolbar;

namespace {

TEST(ToolbarSetTest, SavedSetsReadBackIntoSetsTheToolbarCanShow) {
  using Ids = std::vector<std::string>;
  const std::string sep = tb::kSeparator, home = tb::kHome, search = tb::kSearch;
  struct Case {
    std::string saved;
    Ids items;
  };
  const Case cases[] = {
      {"", tb::DefaultItems()},
      {tb::Joined(tb::DefaultItems()), tb::DefaultItems()},
      // Nothing left after a user's removals is a set of its own.
      {tb::Joined({}), {}},
      {home + "," + sep + "," + sep + "," + home, {home, sep, sep}},
      {"Unknown Item," + search + ",," + search, {search}},
  };
  for (const Case& c : cases) EXPECT_EQ(tb::Parsed(c.saved), c.items) << c.saved;
  // Every allowed item has a label for the dialog's lists.
  for (const std::string& id : tb::AllowedItems()) EXPECT_STRNE(tb::PaletteLabel(id), "") << id;
}

}  // namespace
