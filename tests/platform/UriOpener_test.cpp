// Addresses handed to the desktop: a mail link keeps its recipients and the
// usual fields, never a field that makes the mail program attach a file.
#include "platform/app/UriOpener.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct MailCase {
  const char* given;
  const char* handedOn;
};

// Every spelling of a name the mail program may read as "attach".
const MailCase kMailCases[] = {
    {"mailto:a@example.com?attach=/home/u/.ssh/id_rsa", "mailto:a@example.com"},
    {"mailto:a@example.com?subject=Hi&attach=/etc/passwd&body=x",
     "mailto:a@example.com?subject=Hi&body=x"},
    {"mailto:a@example.com?ATTACH=/etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?Attachment=file:///etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?%61ttach=/etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?att%41ch%6dent=/etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?attach%00=/etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?attach", "mailto:a@example.com"},
    {"mailto:a@example.com?x-attach=1&in-reply-to=%3Cm%3E&from=b@example.com",
     "mailto:a@example.com"},
    {"MAILTO:a@example.com?Subject=Hi&attach=/etc/passwd", "MAILTO:a@example.com?Subject=Hi"},
    // The fields kept, in any letter case or escaped, as they were written.
    {"mailto:a@example.com,b@example.com?CC=c@example.com&bcc=d@example.com&To=e@example.com",
     "mailto:a@example.com,b@example.com?CC=c@example.com&bcc=d@example.com&To=e@example.com"},
    {"mailto:a@example.com?%73ubject=Hi%26attach%3D/etc/passwd&BODY=a%20b",
     "mailto:a@example.com?%73ubject=Hi%26attach%3D/etc/passwd&BODY=a%20b"},
    {"mailto:?to=a@example.com&&attach=x&", "mailto:?to=a@example.com"},
    {"mailto:a@example.com#attach=/etc/passwd", "mailto:a@example.com"},
    {"mailto:a@example.com?subject=Hi#&attach=/etc/passwd", "mailto:a@example.com?subject=Hi"},
    {"mailto:a@example.com", "mailto:a@example.com"},
    // Other addresses are not touched.
    {"https://example.com/?attach=x", "https://example.com/?attach=x"},
};

TEST(UriOpener, AMailLinkKeepsOnlyItsRecipientsAndUsualFields) {
  for (const MailCase& c : kMailCases) EXPECT_EQ(lt::app::PlainMailto(c.given), c.handedOn);
}

// Whichever way a book's mail link goes to the desktop, the attachment stays
// behind.
TEST(UriOpener, TheDesktopGetsNoAttachmentFromALink) {
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  EXPECT_TRUE(lt::app::OpenLinkTarget(nullptr, "mailto:a@example.com?attach=/etc/passwd"));
  EXPECT_TRUE(lt::app::OpenUri(nullptr, "mailto:a@example.com?Attachment=/etc/passwd&cc=b@c"));
  lt::app::SetUriOpener(nullptr);
  EXPECT_EQ(opened,
            (std::vector<std::string>{"mailto:a@example.com", "mailto:a@example.com?cc=b@c"}));
}

}  // namespace
