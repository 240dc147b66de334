/*
 * Maintains a tree of shelves with the books on each, and searches both. A shelf owns its children
 * through shared pointers, and a child points back with a plain pointer; a shelf holds its books,
 * and a book lists the shelf's id. setParent with removeSubCategory, and addBook with removeBook,
 * keep the two sides in step, so links should be changed through them. The tree operations tell
 * shelves apart by id, and the searches walk from a shelf down to its descendants.
 */
#include "library/InfoCategory.h"

#include <algorithm>

using lt::library::EqualsIgnoringCase;
using lt::library::LibDate;
using lt::library::SearchValue;

namespace {
std::int32_t g_categoryUUIDCount = 0;

bool Contains(const InfoCategory::BookList& list, const InfoBook* book) {
  return std::any_of(list.begin(), list.end(), [&](const auto& b) { return b.get() == book; });
}
}  // namespace

std::int32_t InfoCategory::categoryUUIDCount() { return g_categoryUUIDCount; }
void InfoCategory::setCategoryUUIDCount(std::int32_t count) { g_categoryUUIDCount = count; }

InfoCategory::~InfoCategory() {
  // The parent owns this shelf, so it is no longer among the parent's
  // children; children that others still hold lose their parent.
  for (const auto& child : m_children)
    if (child->m_parent == this) child->m_parent = nullptr;
}

std::shared_ptr<InfoCategory> InfoCategory::createRootCategory(const std::string& name) {
  return initWithName(name);
}

// Starts the numbering afresh: the root takes 0 and the next new shelf 1. Calling it while another
// tree is in use would hand out that tree's ids again.
std::shared_ptr<InfoCategory> InfoCategory::initWithName(const std::string& name) {
  auto shelf = std::make_shared<InfoCategory>();
  shelf->m_isRoot = true;
  g_categoryUUIDCount = 0;
  shelf->m_uuid = g_categoryUUIDCount++;
  shelf->m_name = name;
  shelf->setAll();
  return shelf;
}

// setParent comes before setAll, which clears children and books but leaves the parent link, so
// the shelf stays attached. With a null parent the shelf is returned unattached.
std::shared_ptr<InfoCategory> InfoCategory::initWithName(const std::string& name,
                                                         InfoCategory* parent) {
  auto shelf = std::make_shared<InfoCategory>();
  shelf->m_uuid = g_categoryUUIDCount++;
  shelf->m_name = name;
  shelf->setParent(parent);
  shelf->setAll();
  return shelf;
}

// Id 0 marks the root, matching the number initWithName gives it. The counter is not advanced
// here.
std::shared_ptr<InfoCategory> InfoCategory::initWithUUID(std::int32_t uuid) {
  auto shelf = std::make_shared<InfoCategory>();
  shelf->m_uuid = uuid;
  shelf->m_isRoot = uuid == 0;
  shelf->setAll();
  return shelf;
}

void InfoCategory::setAll() {
  m_date = lt::library::LibNow();
  m_children.clear();
  m_books.clear();
  m_bookIds.clear();
  m_hasBookWithoutId = false;
  m_bookUUIDs.clear();
  m_state = 0;
  lt::library::NextRevision();
}

bool InfoCategory::validateName(std::string*, std::string*) const { return true; }

// ---- shelf tree

void InfoCategory::setParent(InfoCategory* parent) {
  if (!parent || m_isRoot) return;
  if (m_parent && m_parent->m_uuid == parent->m_uuid) return;
  // A shelf is never placed below itself: that would make the tree a cycle.
  for (const InfoCategory* up = parent; up; up = up->m_parent)
    if (up == this) return;
  // Taken before the old parent lets go, since that parent may hold the last other reference and
  // the shelf would be destroyed in the middle of the move.
  std::shared_ptr<InfoCategory> self = weak_from_this().lock();
  if (!self) return;  // not owned by a shared pointer: cannot be a child
  if (m_parent) m_parent->removeSubCategory(this);
  m_parent = parent;
  parent->m_children.push_back(std::move(self));
  lt::library::NextRevision();
}

void InfoCategory::addSubCategory(const std::shared_ptr<InfoCategory>& category) {
  if (!category) return;
  if (std::any_of(m_children.begin(), m_children.end(),
                  [&](const auto& c) { return c->m_uuid == category->m_uuid; }))
    return;
  category->setParent(this);
}

// Adds a sibling: the category goes under this shelf's parent, and nothing happens on the root or
// an unattached shelf.
void InfoCategory::addCategory(const std::shared_ptr<InfoCategory>& category) {
  if (!m_isRoot && m_parent) m_parent->addSubCategory(category);
}

void InfoCategory::removeSubCategory(const InfoCategory* category) {
  if (!category) return;
  auto it = std::find_if(m_children.begin(), m_children.end(),
                         [&](const auto& c) { return c->m_uuid == category->m_uuid; });
  if (it == m_children.end()) return;
  // Holding the child here keeps it alive past the erase, so its parent link can still be cleared.
  std::shared_ptr<InfoCategory> child = std::move(*it);
  m_children.erase(it);
  if (child->m_parent == this) child->m_parent = nullptr;
  lt::library::NextRevision();
}

int InfoCategory::indexOfSubCategory(const InfoCategory* category) const {
  if (!category) return -1;
  for (std::size_t i = 0; i < m_children.size(); ++i)
    if (m_children[i]->m_uuid == category->m_uuid) return static_cast<int>(i);
  return -1;
}

// Matches by id, so another object with the same id is found too, and two absent ids count as
// equal.
int InfoCategory::indexOfBook(const InfoBook* book) const {
  if (!book) return -1;
  for (std::size_t i = 0; i < m_books.size(); ++i)
    if (m_books[i]->uuid() == book->uuid()) return static_cast<int>(i);
  return -1;
}

InfoCategory* InfoCategory::searchCategoryWithID(std::int32_t uuid) {
  if (m_uuid == uuid) return this;
  for (const auto& child : m_children)
    if (InfoCategory* found = child->searchCategoryWithID(uuid)) return found;
  return nullptr;
}

// ---- books on shelves

void InfoCategory::addBook(const std::shared_ptr<InfoBook>& book) {
  if (!book) return;
  // The insert both tests and records the id: a second book with id 5 fails to insert and is
  // turned away. Books without an id have no key, so a flag admits one of them at a time.
  if (book->uuid() ? !m_bookIds.insert(*book->uuid()).second : m_hasBookWithoutId) return;
  if (!book->uuid()) m_hasBookWithoutId = true;
  m_books.push_back(book);
  if (book->uuid()) m_bookUUIDs.push_back(*book->uuid());
  lt::library::NextRevision();
  // The book names each of its shelves once, also when its stored list
  // already named this one.
  if (m_uuid && !book->isBookBelongsToCategory(*m_uuid)) book->setOneCategory(*m_uuid);
}

// The argument must not refer to an element of m_books itself: the erase shifts or destroys that
// element, and book is still used afterwards.
void InfoCategory::removeBook(const std::shared_ptr<InfoBook>& book) {
  int index = indexOfBook(book.get());
  if (index < 0) return;
  m_books.erase(m_books.begin() + index);
  lt::library::NextRevision();
  if (book->uuid())
    m_bookIds.erase(*book->uuid());
  else
    m_hasBookWithoutId = false;
  // The saved id list follows the shelf, so that the book stays off it after a reload.
  if (book->uuid()) std::erase(m_bookUUIDs, *book->uuid());
  if (m_uuid) book->removeFromCategory(*m_uuid);
}

// Acts only on a shelf directly below the root, and takes the book off that shelf and its
// descendants, not its siblings. The book's own list is passed by address, so findAndRemove sees
// it shrink.
void InfoCategory::removeBookFromLib(const std::shared_ptr<InfoBook>& book) {
  if (book && m_parent && m_parent->m_isRoot) findAndRemove(book, &book->categories());
}

void InfoCategory::findAndRemove(const std::shared_ptr<InfoBook>& book,
                                 const std::vector<std::int32_t>* ids) {
  if (!ids || ids->empty()) return;
  if (m_uuid && std::find(ids->begin(), ids->end(), *m_uuid) != ids->end()) removeBook(book);
  // For a book on shelves 3 and 8, removing it from 3 leaves {8} and the walk goes on; removing it
  // from 8 empties the list and ends it.
  for (std::size_t i = 0; i < m_children.size() && !ids->empty(); ++i)
    m_children[i]->findAndRemove(book, ids);
}

void InfoCategory::getOwnBook(BookList& list) const {
  // The books already listed are looked up in a set: a library may hold
  // very many, and every save lists them all.
  std::unordered_set<const InfoBook*> listed;
  for (const auto& book : list) listed.insert(book.get());
  CollectBooks(list, listed);
}

void InfoCategory::CollectBooks(BookList& list, std::unordered_set<const InfoBook*>& listed) const {
  for (const auto& book : m_books)
    if (listed.insert(book.get()).second) list.push_back(book);
  for (const auto& child : m_children) child->CollectBooks(list, listed);
}

InfoCategory::BookList InfoCategory::getAllBook() const {
  BookList list;
  getOwnBook(list);
  return list;
}

void InfoCategory::addBookUUID(const std::vector<std::int32_t>& ids) {
  for (std::int32_t id : ids) addOneBookUUID(id);
}

// ---- search

InfoCategory::BookList InfoCategory::searchBookLevel(int level, bool wholeWord,
                                                     std::string_view attribute,
                                                     const SearchValue& value) const {
  BookList result;
  searchBook(value, level, wholeWord, attribute, 1, result);
  return result;
}

void InfoCategory::searchBook(const SearchValue& value, int level, bool wholeWord,
                              std::string_view attribute, int currentLevel,
                              BookList& result) const {
  for (const auto& book : m_books)
    if (!Contains(result, book.get()) && book->hasValue(value, attribute, wholeWord))
      result.push_back(book);
  // Counting starts at 1: level 1 stops at this shelf's books, level 2 adds those of its children.
  // Level 0 or below never equals the count, so the whole subtree is searched.
  if (level == currentLevel) return;
  for (const auto& child : m_children)
    child->searchBook(value, level, wholeWord, attribute, currentLevel + 1, result);
}

InfoCategory::CategoryList InfoCategory::searchCategoryLevel(int level, bool wholeWord,
                                                             std::string_view attribute,
                                                             const SearchValue& value) const {
  CategoryList result;
  searchCategory(value, level, wholeWord, attribute, 1, result);
  return result;
}

// Level 1 tests the direct children, and the starting shelf is never tested itself. All children
// of a shelf are tested before the descent into any of them.
void InfoCategory::searchCategory(const SearchValue& value, int level, bool wholeWord,
                                  std::string_view attribute, int currentLevel,
                                  CategoryList& result) const {
  for (const auto& child : m_children)
    if (child->hasValue(value, attribute, wholeWord)) result.push_back(child);
  if (level == currentLevel) return;
  for (const auto& child : m_children)
    child->searchCategory(value, level, wholeWord, attribute, currentLevel + 1, result);
}

bool InfoCategory::hasValue(const SearchValue& value, std::string_view attribute,
                            bool wholeWord) const {
  auto is = [&](const char* name) { return EqualsIgnoringCase(attribute, name); };
  // Stays empty when the property is absent, which the last line turns into no match. Flags become
  // 1 or 0, so a root is found with 1.0.
  std::optional<double> number;
  if (is("uuid")) {
    if (m_uuid) number = *m_uuid;
  } else if (is("state")) {
    if (m_state) number = *m_state;
  } else if (is("isRoot")) {
    number = m_isRoot ? 1 : 0;
  } else if (is("isDefault")) {
    number = m_isDefault ? 1 : 0;
  } else if (is("name")) {
    const std::string* text = std::get_if<std::string>(&value);
    return text && m_name && lt::library::TextMatches(*m_name, *text, wholeWord);
  } else if (is("date")) {
    const LibDate* date = std::get_if<LibDate>(&value);
    return date && m_date && *date == *m_date;
  } else {
    return false;  // lists and the parent never match
  }
  const double* wanted = std::get_if<double>(&value);
  return number && wanted && *number == *wanted;
}
