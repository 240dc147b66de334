// One shelf of the library: a node of the shelf tree under one root shelf,
// owning its child shelves and holding (shared) the books placed on it, with
// the book and shelf searches over its subtree.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "library/InfoBook.h"
#include "library/LibraryValue.h"

class InfoCategory : public std::enable_shared_from_this<InfoCategory> {
 public:
  using BookList = std::vector<std::shared_ptr<InfoBook>>;
  using CategoryList = std::vector<std::shared_ptr<InfoCategory>>;

  InfoCategory() = default;
  ~InfoCategory();
  InfoCategory(const InfoCategory&) = delete;
  InfoCategory& operator=(const InfoCategory&) = delete;

  // A new root shelf (initWithName).
  static std::shared_ptr<InfoCategory> createRootCategory(const std::string& name);
  // A root shelf: the shelf counter restarts, the root takes id 0.
  static std::shared_ptr<InfoCategory> initWithName(const std::string& name);
  // An ordinary shelf with the next shelf id, placed below parent.
  static std::shared_ptr<InfoCategory> initWithName(const std::string& name, InfoCategory* parent);
  // A shelf rebuilt from the library file; id 0 makes a root.
  static std::shared_ptr<InfoCategory> initWithUUID(std::int32_t uuid);
  // The defaults: date now, no children or books, collapsed.
  void setAll();

  // The class-wide id counter.
  static std::int32_t categoryUUIDCount();
  static void setCategoryUUIDCount(std::int32_t count);

  bool isRoot() const { return m_isRoot; }
  std::optional<std::int32_t> uuid() const { return m_uuid; }
  const std::optional<std::string>& name() const { return m_name; }
  std::optional<lt::library::LibDate> date() const { return m_date; }
  std::optional<std::int32_t> state() const { return m_state; }
  bool isDefault() const { return m_isDefault; }
  const CategoryList& children() const { return m_children; }
  InfoCategory* parent() const { return m_parent; }
  const BookList& books() const { return m_books; }
  const std::vector<std::int32_t>& bookUUIDs() const { return m_bookUUIDs; }

  // Changes to what the library file holds count a change of the model
  // (see lt::library::NextRevision).
  void setName(std::optional<std::string> name) {
    if (name != m_name) lt::library::NextRevision();
    m_name = std::move(name);
  }
  void setDate(std::optional<lt::library::LibDate> date) {
    if (date != m_date) lt::library::NextRevision();
    m_date = date;
  }
  void setState(std::optional<std::int32_t> state) {
    if (state != m_state) lt::library::NextRevision();
    m_state = state;
  }
  void setIsDefault(bool on) { m_isDefault = on; }
  // Accepts every name.
  bool validateName(std::string* name, std::string* error) const;

  // Shelf tree.
  void setParent(InfoCategory* parent);
  void addSubCategory(const std::shared_ptr<InfoCategory>& category);
  void addCategory(const std::shared_ptr<InfoCategory>& category);
  void removeSubCategory(const InfoCategory* category);
  int indexOfSubCategory(const InfoCategory* category) const;
  int indexOfBook(const InfoBook* book) const;
  InfoCategory* searchCategoryWithID(std::int32_t uuid);

  // Books on shelves.
  void addBook(const std::shared_ptr<InfoBook>& book);
  void removeBook(const std::shared_ptr<InfoBook>& book);
  void removeBookFromLib(const std::shared_ptr<InfoBook>& book);
  void findAndRemove(const std::shared_ptr<InfoBook>& book, const std::vector<std::int32_t>* ids);
  void getOwnBook(BookList& list) const;
  BookList getAllBook() const;
  void addBookUUID(const std::vector<std::int32_t>& ids);
  void addOneBookUUID(std::int32_t id) {
    m_bookUUIDs.push_back(id);
    lt::library::NextRevision();
  }

  // Search: level 1 searches this shelf only, level n n levels, 0 the whole subtree.
  BookList searchBookLevel(int level, bool wholeWord, std::string_view attribute,
                           const lt::library::SearchValue& value) const;
  void searchBook(const lt::library::SearchValue& value, int level, bool wholeWord,
                  std::string_view attribute, int currentLevel, BookList& result) const;
  // The child shelves below this one that match (this shelf is not tested).
  CategoryList searchCategoryLevel(int level, bool wholeWord, std::string_view attribute,
                                   const lt::library::SearchValue& value) const;
  void searchCategory(const lt::library::SearchValue& value, int level, bool wholeWord,
                      std::string_view attribute, int currentLevel, CategoryList& result) const;
  bool hasValue(const lt::library::SearchValue& value, std::string_view attribute,
                bool wholeWord) const;

 private:
  void CollectBooks(BookList& list, std::unordered_set<const InfoBook*>& listed) const;

  bool m_isRoot = false;
  std::optional<std::int32_t> m_uuid;
  std::optional<std::string> m_name;
  std::optional<lt::library::LibDate> m_date;
  std::optional<std::int32_t> m_state;
  bool m_isDefault = false;
  CategoryList m_children;
  InfoCategory* m_parent = nullptr;
  BookList m_books;
  // The ids of the books in m_books, so that placing a book checks for it in
  // constant time (a shelf loaded from a file may hold very many).
  std::unordered_set<std::int32_t> m_bookIds;
  bool m_hasBookWithoutId = false;
  std::vector<std::int32_t> m_bookUUIDs;
};
