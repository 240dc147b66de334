// The property panel's values: the dash for absent texts, the size in
// thousands of bytes, online and offline locations, the date form.
#include "library/app/BookProperty.h"

#include <gtest/gtest.h>

#include <regex>

using lt::library::BoxedFlag;
using lt::library::PropertyValuesOf;

TEST(BookProperty, ValuesOfOneBook) {
  InfoBook book;
  book.setAll();
  // An absent size gives an empty text, not the dash that an absent author or title gives.
  book.setSize(std::nullopt);
  // Both locations are set, so this flag alone picks the one shown: 0 the path, 1 the address.
  book.setIsOnline(BoxedFlag::Int(0));
  book.setPath(std::string("/books/a.opz"));
  book.setUrl(std::string("http://h/a.opz"));
  auto v = PropertyValuesOf(book);
  EXPECT_EQ(v.author, "-");
  EXPECT_EQ(v.title, "-");
  EXPECT_EQ(v.type, "Offline");
  EXPECT_EQ(v.location, "/books/a.opz");
  EXPECT_EQ(v.size, "");

  // The publisher is what the panel shows as author.
  book.setPublisher(std::string("Pub"));
  book.setTitle(std::string("T"));
  book.setIsOnline(BoxedFlag::Int(1));
  book.setAddDate(lt::library::LibNow());
  // Units are 1000 bytes and the remainder is dropped, not rounded: 999 gives 0 KB, while 1000
  // already gives 1 KB.
  for (auto [bytes, shown] :
       {std::pair<std::int64_t, const char*>{1500000, "1500 KB"}, {999, "0 KB"}, {1000, "1 KB"}}) {
    book.setSize(bytes);
    EXPECT_EQ(PropertyValuesOf(book).size, shown);
  }
  v = PropertyValuesOf(book);
  EXPECT_EQ(v.author, "Pub");
  EXPECT_EQ(v.type, "Online");
  EXPECT_EQ(v.location, "http://h/a.opz");
  // regex_match must fit the whole text, so the zone offset is required.
  EXPECT_TRUE(
      std::regex_match(v.received, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4})")))
      << v.received;
}
