// The library model: id counters, the shelf tree, books on shelves and the searches.
#include "library/InfoCategory.h"

#include <gtest/gtest.h>

#include "library/InfoBook.h"
#include "library/InfoSubscription.h"

namespace {

using lt::library::SearchValue;

std::shared_ptr<InfoBook> Book(const InfoCategory& shelf, const char* title = nullptr) {
  auto book = InfoBook::initWithCategoryUUID(shelf.uuid());
  if (title) book->setTitle(std::string(title));
  return book;
}

TEST(InfoCategoryTest, RootRestartsTheShelfCounter) {
  InfoCategory::setCategoryUUIDCount(17);
  auto root = InfoCategory::createRootCategory("");
  EXPECT_TRUE(root->isRoot());
  EXPECT_EQ(0, root->uuid());
  auto shelf = InfoCategory::initWithName("a", root.get());
  EXPECT_EQ(1, shelf->uuid());
  EXPECT_FALSE(shelf->isRoot());
  EXPECT_EQ(root.get(), shelf->parent());
  EXPECT_EQ(2, InfoCategory::categoryUUIDCount());

  // Rebuilt shelves keep their ids and leave the counter alone.
  EXPECT_TRUE(InfoCategory::initWithUUID(0)->isRoot());
  EXPECT_FALSE(InfoCategory::initWithUUID(3)->isRoot());
  EXPECT_EQ(2, InfoCategory::categoryUUIDCount());

  // Books and subscriptions count on their own.
  InfoBook::setBookUUIDCount(5);
  EXPECT_EQ(5, InfoBook::initWithCategoryUUID(1)->uuid());
  EXPECT_EQ(nullptr, InfoBook::initWithCategoryUUID(std::nullopt));
  EXPECT_EQ(6, InfoBook::bookUUIDCount());
  InfoSubscription::setSubscriptionUUIDCount(9);
  EXPECT_EQ(9, InfoSubscription::initWithPublisherName("p", "s", "u")->uuid());
}

TEST(InfoCategoryTest, NewBookHasTheDefaults) {
  auto book = InfoBook::initWithCategoryUUID(4);
  EXPECT_EQ(std::vector<std::int32_t>{4}, book->categories());
  EXPECT_EQ(0, book->size());
  EXPECT_EQ(0, book->useThumb());
  ASSERT_TRUE(book->willRead() && book->isOnline() && book->readStatus());
  EXPECT_EQ(1, book->willRead()->value);
  EXPECT_EQ(1, book->isOnline()->value);
  EXPECT_EQ(0, book->readStatus()->value);
  EXPECT_TRUE(book->readStatus()->boolean);
  EXPECT_FALSE(book->title());
  EXPECT_FALSE(book->addDate());
  EXPECT_FALSE(InfoBook().willRead());  // a bare book has nothing set
}

TEST(InfoCategoryTest, ShelfTreeMovesAndRefusesCycles) {
  auto root = InfoCategory::createRootCategory("");
  auto a = InfoCategory::initWithName("a", root.get());
  auto b = InfoCategory::initWithName("b", root.get());
  auto c = InfoCategory::initWithName("c", a.get());

  // Moving leaves the old parent.
  c->setParent(b.get());
  EXPECT_EQ(-1, a->indexOfSubCategory(c.get()));
  EXPECT_EQ(0, b->indexOfSubCategory(c.get()));
  EXPECT_EQ(b.get(), c->parent());

  // The root never gets a parent; a shelf never goes below itself.
  root->setParent(a.get());
  EXPECT_EQ(nullptr, root->parent());
  b->setParent(c.get());
  EXPECT_EQ(root.get(), b->parent());
  EXPECT_EQ(0, b->indexOfSubCategory(c.get()));

  // A second child with a taken id is not added; addCategory adds a sibling.
  auto twin = InfoCategory::initWithUUID(*c->uuid());
  b->addSubCategory(twin);
  EXPECT_EQ(1u, b->children().size());
  auto d = InfoCategory::initWithUUID(40);
  c->addCategory(d);
  EXPECT_EQ(b.get(), d->parent());
  EXPECT_EQ(d.get(), root->searchCategoryWithID(40));
  EXPECT_EQ(nullptr, root->searchCategoryWithID(41));

  b->removeSubCategory(d.get());
  EXPECT_EQ(nullptr, d->parent());
  EXPECT_EQ(nullptr, root->searchCategoryWithID(40));
}

TEST(InfoCategoryTest, BooksOnShelves) {
  auto root = InfoCategory::createRootCategory("");
  auto shelf = InfoCategory::initWithName("My Pagefolds", root.get());
  auto child = InfoCategory::initWithName("child", shelf.get());
  auto book = Book(*shelf);

  shelf->addBook(book);
  shelf->addBook(book);
  EXPECT_EQ(1u, shelf->books().size());
  EXPECT_EQ(std::vector<std::int32_t>{*book->uuid()}, shelf->bookUUIDs());
  // The book already named the shelf: it is named once.
  EXPECT_EQ(std::vector<std::int32_t>{*shelf->uuid()}, book->categories());

  child->addBook(book);
  EXPECT_EQ((std::vector<std::int32_t>{*shelf->uuid(), *child->uuid()}), book->categories());

  // Removing takes the book off the shelf, out of the saved id list and the
  // shelf out of the book's list.
  child->removeBook(book);
  EXPECT_TRUE(child->books().empty());
  EXPECT_TRUE(child->bookUUIDs().empty());
  EXPECT_EQ(std::vector<std::int32_t>{*shelf->uuid()}, book->categories());

  // Out of the library: off every shelf below the default shelf.
  child->addBook(book);
  EXPECT_EQ(1u, child->books().size());  // a removed book can be placed again
  shelf->removeBookFromLib(book);
  EXPECT_TRUE(shelf->books().empty());
  EXPECT_TRUE(child->books().empty());
  EXPECT_TRUE(book->categories().empty());
  EXPECT_TRUE(root->getAllBook().empty());
}

TEST(InfoCategoryTest, BookSearchLevelsAndMatching) {
  auto root = InfoCategory::createRootCategory("");
  auto top = InfoCategory::initWithName("top", root.get());
  auto mid = InfoCategory::initWithName("mid", top.get());
  auto low = InfoCategory::initWithName("low", mid.get());
  auto onTop = Book(*top, "Moby Dick");
  auto onBoth = Book(*mid, "moby dick");
  auto deep = Book(*low, "Moby Dick, the sequel");
  top->addBook(onTop);
  mid->addBook(onBoth);
  low->addBook(onBoth);
  low->addBook(deep);

  auto titles = [](const InfoCategory::BookList& list) {
    std::vector<std::string> out;
    for (const auto& b : list) out.push_back(*b->title());
    return out;
  };
  const SearchValue moby = std::string("MOBY DICK");
  // Whole word: equal ignoring case, no extra text.
  EXPECT_EQ((std::vector<std::string>{"Moby Dick"}),
            titles(top->searchBookLevel(1, true, "title", moby)));
  EXPECT_EQ((std::vector<std::string>{"Moby Dick", "moby dick"}),
            titles(top->searchBookLevel(0, true, "title", moby)));
  // Not whole word: anywhere, each book once although it stands on two shelves.
  EXPECT_EQ((std::vector<std::string>{"Moby Dick", "moby dick", "Moby Dick, the sequel"}),
            titles(top->searchBookLevel(0, false, "TITLE", std::string("dick"))));
  EXPECT_EQ(2u, top->searchBookLevel(2, false, "title", std::string("dick")).size());

  // Numbers, flags, objects and unknown attributes.
  onBoth->setDownloadInProgress(lt::library::BoxedFlag::Int(1));
  EXPECT_EQ(1u, top->searchBookLevel(0, true, "downloadInProgress", SearchValue(1.0)).size());
  EXPECT_EQ(1u, top->searchBookLevel(0, true, "uuid", SearchValue(double(*deep->uuid()))).size());
  auto buffer = std::make_shared<std::string>();
  deep->setDownloadData(buffer);
  EXPECT_EQ(deep, top->searchBookLevel(0, true, "downloadData",
                                       SearchValue(static_cast<const void*>(buffer.get())))
                      .at(0));
  EXPECT_TRUE(
      top->searchBookLevel(0, true, "downloadData", SearchValue(static_cast<const void*>(&buffer)))
          .empty());
  EXPECT_TRUE(top->searchBookLevel(0, true, "title", SearchValue(1.0)).empty());
  EXPECT_TRUE(top->searchBookLevel(0, true, "noSuchGetter", moby).empty());
}

TEST(InfoCategoryTest, ShelfSearchComparesKindsAndSkipsTheStart) {
  auto root = InfoCategory::createRootCategory("Library");
  auto a = InfoCategory::initWithName("Novels", root.get());
  auto b = InfoCategory::initWithName("Old novels", a.get());
  EXPECT_EQ(2u, root->searchCategoryLevel(0, false, "name", std::string("novel")).size());
  EXPECT_EQ(1u, root->searchCategoryLevel(1, false, "name", std::string("novel")).size());
  EXPECT_EQ(1u, root->searchCategoryLevel(0, true, "name", std::string("novels")).size());
  EXPECT_TRUE(root->searchCategoryLevel(0, true, "name", std::string("Library")).empty());
  // A number never matches a text attribute, nor a text a number one.
  EXPECT_TRUE(root->searchCategoryLevel(0, true, "name", SearchValue(1.0)).empty());
  EXPECT_TRUE(root->searchCategoryLevel(0, true, "uuid", std::string("1")).empty());
  EXPECT_EQ(b, root->searchCategoryLevel(0, true, "uuid", SearchValue(double(*b->uuid()))).at(0));
}

TEST(InfoCategoryTest, SubscriptionSetsTextsByName) {
  auto sub = InfoSubscription::initWithUUID(3);
  sub->setValue("http://h/list.csv", "SUBSCRIPTIONurl");
  sub->setValue("ignored", "title");
  EXPECT_EQ("http://h/list.csv", sub->subscriptionURL());
  EXPECT_FALSE(sub->publisherName());
}

}  // namespace
