// One book of the library: its file, download and shelf-view properties, each
// absent until set, and the ids of the shelves it is placed on. Books are
// shared between the shelves that hold them.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/LibraryValue.h"

class InfoBook {
 public:
  using Flag = std::optional<lt::library::BoxedFlag>;
  using Text = std::optional<std::string>;
  using Bytes = std::shared_ptr<std::string>;

  // Every property absent; the file's loader gives it an id with initWithUUID.
  InfoBook() = default;

  // A new book placed (by id) on the given shelf, with the next book id and
  // the defaults; none when the shelf id is absent.
  static std::shared_ptr<InfoBook> initWithCategoryUUID(std::optional<std::int32_t> categoryId);
  // A book rebuilt from the library file: the given id, no shelves, the defaults.
  static std::shared_ptr<InfoBook> initWithUUID(std::int32_t uuid);
  // The defaults: numbers 0, flags false except willRead and isOnline, the
  // texts from bookID to progressIndicator absent.
  void setAll();

  // The class-wide id counter.
  static std::int32_t bookUUIDCount();
  static void setBookUUIDCount(std::int32_t count);

  // Whether the property named by attribute (a getter name, ignoring case)
  // matches value; see the search of InfoCategory.
  bool hasValue(const lt::library::SearchValue& value, std::string_view attribute,
                bool wholeWord) const;

  // Shelf ids.
  const std::vector<std::int32_t>& categories() const { return m_categoryUUIDs; }
  void setOneCategory(std::int32_t categoryId) {
    m_categoryUUIDs.push_back(categoryId);
    Touch();
  }
  void setCategories(const std::vector<std::int32_t>* ids);
  void removeFromCategory(std::int32_t categoryId);
  bool isBookBelongsToCategory(std::int32_t categoryId) const;

  std::optional<std::int32_t> uuid() const { return m_uuid; }
  std::optional<std::int64_t> size() const { return m_size; }
  std::optional<double> xPosition() const { return m_xPosition; }
  std::optional<double> yPosition() const { return m_yPosition; }
  Flag readStatus() const { return m_readStatus; }
  Flag willRead() const { return m_willRead; }
  Flag willResume() const { return m_willResume; }
  Flag downloadInProgress() const { return m_downloadInProgress; }
  Flag isFileFound() const { return m_isFileFound; }
  Flag isOnline() const { return m_isOnline; }
  Flag isSelected() const { return m_isSelected; }
  const Text& bookID() const { return m_bookID; }
  const Text& coverPath() const { return m_coverPath; }
  const Text& fileName() const { return m_fileName; }
  const Text& infoURL() const { return m_infoURL; }
  const Text& paramData() const { return m_paramData; }
  const Text& path() const { return m_path; }
  const Text& publisher() const { return m_publisher; }
  const Text& subscriptionID() const { return m_subscriptionID; }
  const Text& title() const { return m_title; }
  const Text& url() const { return m_url; }
  // Cover image file bytes fetched from thumbnailURL while downloading; never saved.
  const Bytes& tempThumbnail() const { return m_tempThumbnail; }
  // Cover image file bytes set in this run or read from an older library
  // file, which held them inline; saved in a file of their own.
  const Bytes& thumbnail() const { return m_thumbnail; }
  // The file in the library's cover folder that holds the thumbnail; saved.
  const Text& thumbnailFile() const { return m_thumbnailFile; }
  // Whether the book has a thumbnail, in memory or in its file.
  bool hasThumbnail() const { return m_thumbnail || m_thumbnailFile; }
  std::optional<lt::library::LibDate> addDate() const { return m_addDate; }
  // The bytes received by the running download; never saved.
  const Bytes& downloadData() const { return m_downloadData; }
  // The view's progress bar for the download; the model only holds it.
  const std::shared_ptr<void>& progressIndicator() const { return m_progressIndicator; }
  std::optional<int> useThumb() const { return m_useThumb; }
  const Text& opfName() const { return m_opfName; }
  const Text& thumbnailURL() const { return m_thumbnailURL; }

  // Each setter of a saved property counts a change of the model (see
  // lt::library::NextRevision) when the value differs.
  void setUuid(std::optional<std::int32_t> v) { Change(m_uuid, v); }
  void setSize(std::optional<std::int64_t> v) { Change(m_size, v); }
  void setXPosition(std::optional<double> v) { Change(m_xPosition, v); }
  void setYPosition(std::optional<double> v) { Change(m_yPosition, v); }
  void setReadStatus(Flag v) { Change(m_readStatus, v); }
  void setWillRead(Flag v) { Change(m_willRead, v); }
  void setWillResume(Flag v) { Change(m_willResume, v); }
  void setDownloadInProgress(Flag v) { Change(m_downloadInProgress, v); }
  void setIsFileFound(Flag v) { Change(m_isFileFound, v); }
  void setIsOnline(Flag v) { Change(m_isOnline, v); }
  void setIsSelected(Flag v) { Change(m_isSelected, v); }
  void setBookID(Text v) { Change(m_bookID, std::move(v)); }
  void setCoverPath(Text v) { Change(m_coverPath, std::move(v)); }
  void setFileName(Text v) { Change(m_fileName, std::move(v)); }
  void setInfoURL(Text v) { Change(m_infoURL, std::move(v)); }
  void setParamData(Text v) { Change(m_paramData, std::move(v)); }
  void setPath(Text v) { Change(m_path, std::move(v)); }
  void setPublisher(Text v) { Change(m_publisher, std::move(v)); }
  void setSubscriptionID(Text v) { Change(m_subscriptionID, std::move(v)); }
  void setTitle(Text v) { Change(m_title, std::move(v)); }
  void setUrl(Text v) { Change(m_url, std::move(v)); }
  void setTempThumbnail(Bytes v) { m_tempThumbnail = std::move(v); }
  // New cover bytes have no file yet: thumbnailFile goes with the old ones.
  void setThumbnail(Bytes v) {
    if (v != m_thumbnail) m_thumbnailFile.reset();
    Change(m_thumbnail, std::move(v));
  }
  void setThumbnailFile(Text v) { Change(m_thumbnailFile, std::move(v)); }
  void setAddDate(std::optional<lt::library::LibDate> v) { Change(m_addDate, v); }
  void setDownloadData(Bytes v) { m_downloadData = std::move(v); }
  void setProgressIndicator(std::shared_ptr<void> v) { m_progressIndicator = std::move(v); }
  void setUseThumb(std::optional<int> v) { Change(m_useThumb, v); }
  void setOpfName(Text v) { Change(m_opfName, std::move(v)); }
  void setThumbnailURL(Text v) { Change(m_thumbnailURL, std::move(v)); }

  // The revision of the last change to a saved property (see
  // lt::library::NextRevision).
  std::uint64_t revision() const { return m_revision; }
  // The book's text in the library file as the file's writer last made it,
  // with the revision it was made at; the writer makes it again only after
  // a change.
  struct SavedText {
    std::uint64_t revision = 0;
    std::shared_ptr<const std::string> text;
  };
  SavedText& savedText() const { return m_savedText; }

 private:
  void Touch() { m_revision = lt::library::NextRevision(); }
  template <typename T, typename V>
  void Change(T& field, V&& value) {
    if (Same(field, value)) return;
    field = std::forward<V>(value);
    Touch();
  }
  template <typename T>
  static bool Same(const T& a, const T& b) {
    return a == b;
  }
  // A flag's form is saved too.
  static bool Same(const Flag& a, const Flag& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->value == b->value && a->boolean == b->boolean));
  }

  std::uint64_t m_revision = lt::library::NextRevision();
  mutable SavedText m_savedText;
  std::optional<std::int32_t> m_uuid;
  std::optional<std::int64_t> m_size;
  std::optional<double> m_xPosition, m_yPosition;
  Flag m_readStatus, m_willRead, m_willResume, m_downloadInProgress, m_isFileFound, m_isOnline,
      m_isSelected;
  Text m_bookID, m_coverPath, m_fileName, m_infoURL, m_paramData, m_path, m_publisher,
      m_subscriptionID, m_title, m_url;
  Bytes m_tempThumbnail, m_thumbnail;
  std::optional<lt::library::LibDate> m_addDate;
  Bytes m_downloadData;
  std::shared_ptr<void> m_progressIndicator;
  std::optional<int> m_useThumb;
  Text m_opfName, m_thumbnailURL, m_thumbnailFile;
  std::vector<std::int32_t> m_categoryUUIDs;
};
