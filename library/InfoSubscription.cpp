/*
 * Creates subscriptions and numbers them from one process-wide counter, which a library load sets
 * past the highest id it read and a snapshot copies for the file.
 */
#include "library/InfoSubscription.h"

#include "library/LibraryValue.h"

namespace {
std::int32_t g_subscriptionUUIDCount = 0;
}

std::int32_t InfoSubscription::subscriptionUUIDCount() { return g_subscriptionUUIDCount; }
void InfoSubscription::setSubscriptionUUIDCount(std::int32_t count) {
  g_subscriptionUUIDCount = count;
}

std::shared_ptr<InfoSubscription> InfoSubscription::initWithPublisherName(Text publisherName,
                                                                          Text subscriptionID,
                                                                          Text subscriptionURL) {
  auto sub = std::make_shared<InfoSubscription>();
  lt::library::NextRevision();
  // The id is the count before the increment: at 8, this subscription gets 8 and the next 9.
  sub->m_uuid = g_subscriptionUUIDCount++;
  sub->m_publisherName = std::move(publisherName);
  sub->m_subscriptionID = std::move(subscriptionID);
  sub->m_subscriptionURL = std::move(subscriptionURL);
  return sub;
}

// Leaves the counter alone, so a caller must then set it above the highest id, or new
// subscriptions could repeat one.
std::shared_ptr<InfoSubscription> InfoSubscription::initWithUUID(std::optional<std::int32_t> uuid) {
  auto sub = std::make_shared<InfoSubscription>();
  sub->m_uuid = uuid;
  return sub;
}

void InfoSubscription::setValue(Text value, std::string_view key) {
  using lt::library::EqualsIgnoringCase;
  Text* field = EqualsIgnoringCase(key, "publisherName")     ? &m_publisherName
                : EqualsIgnoringCase(key, "subscriptionID")  ? &m_subscriptionID
                : EqualsIgnoringCase(key, "subscriptionURL") ? &m_subscriptionURL
                                                             : nullptr;
  // An unknown key or equal text counts no change, as a new revision makes a snapshot walk under
  // way start again.
  if (!field || *field == value) return;
  *field = std::move(value);
  lt::library::NextRevision();
}
