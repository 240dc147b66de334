// One subscription of the library: a publisher's list of books (or a single
// book package) that the subscription check looks at for new books.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class InfoSubscription {
 public:
  using Text = std::optional<std::string>;

  InfoSubscription() = default;

  // A new subscription with the next subscription id.
  static std::shared_ptr<InfoSubscription> initWithPublisherName(Text publisherName,
                                                                 Text subscriptionID,
                                                                 Text subscriptionURL);
  // A subscription rebuilt from the library file: the given id, texts absent.
  static std::shared_ptr<InfoSubscription> initWithUUID(std::optional<std::int32_t> uuid);

  static std::int32_t subscriptionUUIDCount();
  static void setSubscriptionUUIDCount(std::int32_t count);

  // Sets one of the three texts by its name, ignoring case; other keys are ignored.
  void setValue(Text value, std::string_view key);

  std::optional<std::int32_t> uuid() const { return m_uuid; }
  const Text& publisherName() const { return m_publisherName; }
  const Text& subscriptionID() const { return m_subscriptionID; }
  // The address of one book package ("opz") or of a comma-separated list ("csv").
  const Text& subscriptionURL() const { return m_subscriptionURL; }
  // Each counts a change of the model (see lt::library::NextRevision).
  void setPublisherName(Text v) { setValue(std::move(v), "publisherName"); }
  void setSubscriptionID(Text v) { setValue(std::move(v), "subscriptionID"); }
  void setSubscriptionURL(Text v) { setValue(std::move(v), "subscriptionURL"); }

 private:
  std::optional<std::int32_t> m_uuid;
  Text m_publisherName, m_subscriptionID, m_subscriptionURL;
};
