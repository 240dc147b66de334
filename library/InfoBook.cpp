/*
 * Gives books their ids and default values, keeps the list of shelf ids each one carries, and
 * tests a property chosen by name against a search value. New books take their id from a counter
 * shared by the whole process, while rebuilt books bring their own. Changes to the defaults and
 * shelf ids end in Touch, which moves the revision on so that the saved text no longer counts as
 * current.
 */
#include "library/InfoBook.h"

#include <algorithm>

using lt::library::BoxedFlag;
using lt::library::EqualsIgnoringCase;
using lt::library::LibDate;
using lt::library::SearchValue;

namespace {
// The id the next new book gets.
std::int32_t g_bookUUIDCount = 0;

// The comparison is exact, and a value of another type or an absent property is no match.
bool NumberMatches(const SearchValue& value, std::optional<double> property) {
  const double* number = std::get_if<double>(&value);
  return number && property && *number == *property;
}

std::optional<double> FlagNumber(const InfoBook::Flag& flag) {
  if (!flag) return std::nullopt;
  return flag->value;
}
}  // namespace

std::int32_t InfoBook::bookUUIDCount() { return g_bookUUIDCount; }
void InfoBook::setBookUUIDCount(std::int32_t count) { g_bookUUIDCount = count; }

// With the counter at 7 the book gets 7 and the counter becomes 8; an absent shelf id returns
// before an id is used up.
std::shared_ptr<InfoBook> InfoBook::initWithCategoryUUID(std::optional<std::int32_t> categoryId) {
  if (!categoryId) return nullptr;
  auto book = std::make_shared<InfoBook>();
  book->m_uuid = g_bookUUIDCount++;
  book->m_categoryUUIDs = {*categoryId};
  book->setAll();
  return book;
}

// The counter stays where it is, so it has to be set past the rebuilt ids with setBookUUIDCount,
// or a new book could repeat one of them.
std::shared_ptr<InfoBook> InfoBook::initWithUUID(std::int32_t uuid) {
  auto book = std::make_shared<InfoBook>();
  book->m_uuid = uuid;
  book->setAll();
  return book;
}

// The id, the shelf ids, opfName and thumbnailURL are left alone, which lets the factories set the
// first two before calling this.
void InfoBook::setAll() {
  m_size = 0;
  m_xPosition = 0;
  m_yPosition = 0;
  m_useThumb = 0;
  m_readStatus = m_willResume = m_downloadInProgress = m_isFileFound = m_isSelected =
      BoxedFlag::Bool(false);
  m_willRead = m_isOnline = BoxedFlag::Bool(true);
  m_bookID = m_coverPath = m_fileName = m_infoURL = m_paramData = m_path = m_publisher =
      m_subscriptionID = m_title = m_url = std::nullopt;
  m_tempThumbnail = m_thumbnail = nullptr;
  m_thumbnailFile = std::nullopt;
  m_addDate = std::nullopt;
  m_downloadData = nullptr;
  m_progressIndicator = nullptr;
  Touch();
}

// Ids are appended without a look for duplicates, and a null list changes nothing.
void InfoBook::setCategories(const std::vector<std::int32_t>* ids) {
  if (!ids) return;
  for (std::int32_t id : *ids) m_categoryUUIDs.push_back(id);
  Touch();
}

void InfoBook::removeFromCategory(std::int32_t categoryId) {
  auto it = std::find(m_categoryUUIDs.begin(), m_categoryUUIDs.end(), categoryId);
  if (it == m_categoryUUIDs.end()) return;
  m_categoryUUIDs.erase(it);
  Touch();
}

bool InfoBook::isBookBelongsToCategory(std::int32_t categoryId) const {
  return std::find(m_categoryUUIDs.begin(), m_categoryUUIDs.end(), categoryId) !=
         m_categoryUUIDs.end();
}

bool InfoBook::hasValue(const SearchValue& value, std::string_view attribute,
                        bool wholeWord) const {
  auto is = [&](const char* name) { return EqualsIgnoringCase(attribute, name); };

  // Numbers and flags.
  const std::pair<const char*, std::optional<double>> numbers[] = {
      {"uuid", m_uuid ? std::optional<double>(*m_uuid) : std::nullopt},
      {"size", m_size ? std::optional<double>(static_cast<double>(*m_size)) : std::nullopt},
      {"xPosition", m_xPosition},
      {"yPosition", m_yPosition},
      {"readStatus", FlagNumber(m_readStatus)},
      {"willRead", FlagNumber(m_willRead)},
      {"willResume", FlagNumber(m_willResume)},
      {"downloadInProgress", FlagNumber(m_downloadInProgress)},
      {"isFileFound", FlagNumber(m_isFileFound)},
      {"isOnline", FlagNumber(m_isOnline)},
      {"isSelected", FlagNumber(m_isSelected)},
      {"useThumb", m_useThumb ? std::optional<double>(*m_useThumb) : std::nullopt},
  };
  // The first name that fits decides the answer, even when its property is absent or the value has
  // the wrong type.
  for (const auto& [name, number] : numbers)
    if (is(name)) return NumberMatches(value, number);

  if (is("addDate")) {
    const LibDate* date = std::get_if<LibDate>(&value);
    return date && m_addDate && *date == *m_addDate;
  }

  const std::pair<const char*, const Text*> texts[] = {
      {"bookID", &m_bookID},
      {"coverPath", &m_coverPath},
      {"fileName", &m_fileName},
      {"infoURL", &m_infoURL},
      {"paramData", &m_paramData},
      {"path", &m_path},
      {"publisher", &m_publisher},
      {"subscriptionID", &m_subscriptionID},
      {"title", &m_title},
      {"url", &m_url},
      {"opfName", &m_opfName},
      {"thumbnailURL", &m_thumbnailURL},
      {"thumbnailFile", &m_thumbnailFile},
  };
  for (const auto& [name, text] : texts) {
    if (!is(name)) continue;
    const std::string* wanted = std::get_if<std::string>(&value);
    return wanted && *text && lt::library::TextMatches(**text, *wanted, wholeWord);
  }

  // Objects match only themselves.
  const void* object = nullptr;
  // Compares addresses, not contents, so equal image bytes in another buffer do not match. An
  // absent object is null and never matches.
  if (is("thumbnail"))
    object = m_thumbnail.get();
  else if (is("tempThumbnail"))
    object = m_tempThumbnail.get();
  else if (is("downloadData"))
    object = m_downloadData.get();
  else if (is("progressIndicator"))
    object = m_progressIndicator.get();
  else if (is("categories"))
    object = &m_categoryUUIDs;
  else
    return false;  // no getter of that name
  const void* const* wanted = std::get_if<const void*>(&value);
  return object && wanted && *wanted == object;
}
