// The PDF window: page 12 of the document its setting names, four times at
// half size from the view's bottom-left corner; documents with fewer pages,
// missing or damaged ones draw nothing; closing only hides the window.
#include <cairo-pdf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Preferences.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/PDFWin.h"
#include "viewer/markup/PDFCheck.h"

namespace {

// In points. At half size a copy is 100 x 150, so the four copies, two by two, cover 200 x 300 of
// the view.
constexpr double kPageW = 200, kPageH = 300;
// The colour Draw paints beneath the view. A pixel that still has it was not touched by the
// window, so the tests compare it exactly.
constexpr std::uint32_t kBlank = 0x123456;

// A colour of its own for each page from 1 to 12.
std::uint32_t PageColour(int n) {
  // Red, green and blue from the high byte down: page 12 gives 216, 80, 184, or 0xD850B8.
  // Neighbouring pages differ by 18, 10 and 12, more than the tolerance of 4 used below. Past n =
  // 14 the red would no longer fit its byte.
  return std::uint32_t(n * 18) << 16 | std::uint32_t(200 - n * 10) << 8 |
         std::uint32_t(40 + n * 12);
}

// A PDF of `pages` pages, page n (from 1) filled with PageColour(n + shift).
std::string WritePdf(const std::string& path, int pages, int shift = 0) {
  cairo_surface_t* s = cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
  cairo_t* cr = cairo_create(s);
  for (int n = 1; n <= pages; ++n) {
    const std::uint32_t c = PageColour(n + shift);
    cairo_set_source_rgb(cr, (c >> 16 & 0xFF) / 255.0, (c >> 8 & 0xFF) / 255.0, (c & 0xFF) / 255.0);
    cairo_paint(cr);
    // Ends the page, so the next paint starts a new one. Without it all colours would land on a
    // single page.
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // The context holds a reference to the surface, so it goes first. Dropping the last reference
  // finishes the PDF, and only then is the file complete.
  cairo_surface_destroy(s);
  return path;
}

// Gives the 16 raw bytes, not hex text, because the encryption keys are cut from them.
std::string Md5(const std::string& bytes) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_MD5);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(bytes.data()), gssize(bytes.size()));
  guint8 digest[16];
  // Goes in as the room in the buffer and comes back as the number of bytes written.
  gsize length = sizeof digest;
  g_checksum_get_digest(sum, digest, &length);
  g_checksum_free(sum);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// The same call encrypts and decrypts, and the length stays the same. The key must not be empty:
// its size is the divisor in the key setup.
std::string Rc4(const std::string& key, std::string data) {
  unsigned char box[256];
  for (int i = 0; i < 256; ++i) box[i] = static_cast<unsigned char>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    j = (j + box[i] + static_cast<unsigned char>(key[size_t(i) % key.size()])) & 0xFF;
    std::swap(box[i], box[j]);
  }
  int i = 0, j = 0;
  for (char& c : data) {
    i = (i + 1) & 0xFF;
    j = (j + box[i]) & 0xFF;
    std::swap(box[i], box[j]);
    // Each byte is XORed with one picked from the box after the swap, so the order of these steps
    // matters.
    c = static_cast<char>(c ^ box[(box[i] + box[j]) & 0xFF]);
  }
  return data;
}

// Writes bytes as a PDF hex string: 0x28 0xBF becomes <28BF>. This lets binary values stand in the
// file without escaping.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out = "<";
  // The unsigned type keeps bytes from 0x80 up from becoming negative indexes.
  for (unsigned char c : bytes) (out += digits[c >> 4]) += digits[c & 15];
  return out + ">";
}

// A 12-page document encrypted with the standard 40-bit scheme, an empty
// user password and only its permissions restricted: it opens without a
// password. Every page shows one blue content stream.
std::string WriteEncryptedPdf(const std::string& path) {
  static const unsigned char kPad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41,
                                         0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
                                         0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80,
                                         0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
  const std::string pad(reinterpret_cast<const char*>(kPad), 32);
  // Both are arbitrary, but they enter the key and are also written to the file. If the two uses
  // differed, a reader would derive another key and the empty password would fail.
  const std::string owner(32, 'o'), id = "0123456789abcdef";
  const std::int32_t permissions = -64;  // no printing, changing or copying
  std::string p(4, '\0');
  // Low byte first: -64 is 0xFFFFFFC0, so p holds C0 FF FF FF.
  for (int i = 0; i < 4; ++i) p[size_t(i)] = char(std::uint32_t(permissions) >> (8 * i) & 0xFF);
  // Five bytes are the 40 bits of the key. With an empty password the padding alone takes the
  // password's place at the front.
  const std::string key = Md5(pad + owner + p + id).substr(0, 5);
  // Must be the number the content stream gets below: the catalog is 1, the page tree 2, the pages
  // 3 to 14, so the stream is 15.
  const int contents = 15;
  // The key is extended by the object number in three bytes and the generation in two, low byte
  // first. Of the hash, 5 + 5 = 10 bytes are kept. The braces build the string from single
  // characters, so its zero bytes survive.
  const std::string objectKey =
      Md5(key + std::string{char(contents), '\0', '\0', '\0', '\0'}).substr(0, 10);
  const std::string stream = Rc4(objectKey, "0 0 1 rg 0 0 200 300 re f\n");

  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  // An object's number is its place in the order of these calls, and its offset is noted before it
  // is written. Moving a call would break the references, which are spelled out as numbers.
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int n = 3; n < 15; ++n) kids += std::to_string(n) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count 12 >>");
  for (int n = 3; n < 15; ++n)
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 15 0 R >>");
  // The length counts the encrypted bytes only, not the line break added before endstream.
  object("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  // The U entry is the padding encrypted with the file key. A reader repeats this with the empty
  // password and compares.
  object("<< /Filter /Standard /V 1 /R 2 /O " + Hex(owner) + " /U " + Hex(Rc4(key, pad)) + " /P " +
         std::to_string(permissions) + " >>");
  const std::size_t xref = pdf.size();
  // Entry 0 is the head of the free list, hence one entry more than there are objects.
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[24];
    // Each entry has to be exactly 20 bytes, including the space before the line break, since
    // readers find entries by multiplying.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R /Encrypt 16 0 R /ID [" + Hex(id) + " " + Hex(id) + "] >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  lt::test::WriteFileBytes(path, pdf);
  return path;
}

class PDFWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = lt::test::MakeTempDir("pdfwin");
    win = CPDFWin::GetCPDFWin();
  }
  void TearDown() override {
    CPDFWin::ResetCPDFWin();
    lt::prefs::RemoveKey(CPDFWin::kDomain, CPDFWin::kDocumentKey);
  }
  // The content view drawn over a blank picture of its frame, for a
  // document setting, once the document's check has ended unless told not
  // to wait for it.
  cairo_surface_t* Draw(const std::string& document, bool waitForCheck = true) {
    // Set before the window is shown, so that the first drawing already sees this document.
    lt::prefs::SetString(CPDFWin::kDomain, CPDFWin::kDocumentKey, document);
    win->Show();
    GtkWidget* view = win->GetContentView();
    // EXPECT rather than ASSERT, as ASSERT cannot be used in a function that returns a value.
    // After a timeout the test is marked failed but still gets a picture.
    EXPECT_TRUE(lt::test::WaitUntil([&] { return gtk_widget_get_mapped(view); }));
    if (waitForCheck) {
      EXPECT_TRUE(lt::test::WaitUntil([&] {
        return lt::pdf::VerdictNow(document, nullptr, CPDFWin::kPage) != lt::pdf::Verdict::Pending;
      }));
    }
    const CGRect frame = win->GetFrame();
    // The caller owns the picture and destroys it.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(frame.size.width),
                                                    int(frame.size.height));
    cairo_t* cr = cairo_create(s);
    // The three bytes of kBlank; the two must be changed together.
    cairo_set_source_rgb(cr, 0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0);
    cairo_paint(cr);
    gtk_widget_draw(view, cr);
    cairo_destroy(cr);
    // Needed before the pixels are read directly, as At does.
    cairo_surface_flush(s);
    return s;
  }
  // Counts y from the top. The stride is in bytes, so the row is found before the cast to pixels.
  // The top byte of an RGB24 pixel is undefined and is masked off.
  static std::uint32_t At(cairo_surface_t* s, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  std::string dir;
  CPDFWin* win = nullptr;
};

TEST_F(PDFWinTest, TwelvePagesShowPageTwelveFourTimesAtHalfSize) {
  cairo_surface_t* s = Draw(WritePdf(dir + "/twelve.pdf", 12));
  const int height = cairo_image_surface_get_height(s);
  // The points below count up from the bottom: with 792 rows the copies' centres lie at y = 567
  // and 717, and the copies start at row 492.
  ASSERT_EQ(height, 792);
  const std::uint32_t twelve = PageColour(12);
  // The four copies fill 200 x 300 from the bottom-left corner.
  for (int x : {50, 150})
    for (int y : {height - 225, height - 75})
      EXPECT_TRUE(lt::test::NearColour(At(s, x, y), twelve, 4))
          << x << "," << y << " " << std::hex << At(s, x, y);
  EXPECT_EQ(At(s, 250, height - 75), kBlank) << "right of the copies";
  EXPECT_EQ(At(s, 50, height - 305), kBlank) << "above the copies";
  cairo_surface_destroy(s);
}

TEST_F(PDFWinTest, FewerPagesMissingOrDamagedDocumentsDrawNothing) {
  lt::test::WriteFileBytes(dir + "/damaged.pdf", "%PDF-1.4\n1 0 obj << /Type /Catalog");
  for (std::string document : {WritePdf(dir + "/eleven.pdf", 11), dir + "/missing.pdf",
                               dir + "/damaged.pdf", dir, std::string()}) {
    cairo_surface_t* s = Draw(document);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // The steps are smaller than a 100 x 150 copy, so a copy drawn anywhere fully inside the view
    // would be hit.
    for (int y = 0; y < h; y += 37)
      for (int x = 0; x < w; x += 41)
        ASSERT_EQ(At(s, x, y), kBlank) << "'" << document << "' at " << x << "," << y;
    cairo_surface_destroy(s);
  }
}

TEST_F(PDFWinTest, EncryptedDocumentsDrawNothingEvenWithoutAPassword) {
  const std::string path = WriteEncryptedPdf(dir + "/encrypted.pdf");
  // Without the check the document opens and its blue pages draw.
  PopplerDocument* opened =
      poppler_document_new_from_file(("file://" + path).c_str(), nullptr, nullptr);
  ASSERT_NE(opened, nullptr) << "the fixture opens without a password";
  EXPECT_EQ(poppler_document_get_n_pages(opened), 12);
  g_object_unref(opened);

  cairo_surface_t* s = Draw(path);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  for (int y = 0; y < h; y += 37)
    for (int x = 0; x < w; x += 41) ASSERT_EQ(At(s, x, y), kBlank) << x << "," << y;
  cairo_surface_destroy(s);
}

TEST(PDFWinEncryption, OnlyTheWholeNameMarksADocument) {
  struct {
    const char* bytes;
    bool encrypted;
  } cases[] = {
      {"trailer << /Root 1 0 R /Encrypt 9 0 R >>", true},
      {"<</Encrypt<</Filter/Standard>>>>", true},
      {"<< /Encrypt/X >>", true},
      {"/Encrypt", true},
      {"<< /EncryptMetadata false >>", false},
      {"<< /Encrypted 1 >>", false},
      {"/Encryp", false},
      {"", false},
  };
  // A longer name that merely starts the same way must not count, while a delimiter or the end of
  // the data ends the name.
  for (const auto& c : cases)
    EXPECT_EQ(CPDFWin::NamesEncryption(c.bytes, std::strlen(c.bytes)), c.encrypted) << c.bytes;
}

TEST_F(PDFWinTest, TheDocumentIsOpenedOncePerVersionOfItsFile) {
  // Two documents of one size whose page 12 differs: the shorter one is
  // padded after its end with blanks.
  std::string first = lt::test::ReadFileBytes(WritePdf(dir + "/a.pdf", 12));
  // The shift of 1 gives page 12 the colour of PageColour(13), which tells the two documents
  // apart.
  std::string second = lt::test::ReadFileBytes(WritePdf(dir + "/b.pdf", 12, 1));
  const std::size_t size = std::max(first.size(), second.size());
  first.resize(size, ' ');
  second.resize(size, ' ');
  const std::string path = dir + "/shown.pdf";
  // Draws the document afresh and returns the colour at the centre of the lower left copy.
  auto probe = [&]() {
    cairo_surface_t* s = Draw(path);
    const std::uint32_t colour = At(s, 50, cairo_image_surface_get_height(s) - 75);
    cairo_surface_destroy(s);
    return colour;
  };
  // Each version replaces the file as a new one, as an editor saves it.
  auto replace = [&](const std::string& bytes) {
    // GLib writes a temporary file and renames it over the old one. That also resets the
    // modification time, so setModified has to follow.
    ASSERT_TRUE(g_file_set_contents(path.c_str(), bytes.data(), gssize(bytes.size()), nullptr));
  };
  auto setModified = [&](std::int64_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  replace(first);
  setModified(1000000000);
  EXPECT_TRUE(lt::test::NearColour(probe(), PageColour(12), 4));
  // Replaced by a file of the same size and time: the open document stays.
  replace(second);
  setModified(1000000000);
  EXPECT_TRUE(lt::test::NearColour(probe(), PageColour(12), 4));
  EXPECT_TRUE(lt::test::NearColour(probe(), PageColour(12), 4));
  // A new time opens the new file.
  setModified(1000000001);
  EXPECT_TRUE(lt::test::NearColour(probe(), PageColour(13), 4));
  // So does a new size at the old time; an unusable version draws nothing.
  replace("%PDF-1.4 damaged");
  // The time of the previous version again, so only the size tells the two apart.
  setModified(1000000001);
  EXPECT_EQ(probe(), kBlank);
}

TEST_F(PDFWinTest, TheViewStaysBlankWhileTheDocumentIsCheckedAndIsDrawnAfter) {
  const std::string path = WritePdf(dir + "/twelve.pdf", 12);
  // The helper starts the real one once the test opens the gate.
  const char* real = g_getenv(lt::pdf::kCheckerVariable);
  ASSERT_NE(real, nullptr);
  // Copied to a string because the pointer from g_getenv may not outlive the g_setenv below.
  const std::string checker = real, gated = dir + "/gated-checker", gate = dir + "/gate";
  // Polls for the gate file, then becomes the real checker with the same arguments, so the verdict
  // is merely delayed.
  lt::test::WriteFileBytes(gated, "#!/bin/sh\nwhile [ ! -e '" + gate +
                                      "' ]; do sleep 0.05; done\nexec '" + checker + "' \"$@\"\n");
  ASSERT_EQ(chmod(gated.c_str(), 0755), 0);
  g_setenv(lt::pdf::kCheckerVariable, gated.c_str(), TRUE);
  // Waiting here could not succeed: the gate is still closed and the verdict stays pending.
  cairo_surface_t* s = Draw(path, /*waitForCheck=*/false);
  g_setenv(lt::pdf::kCheckerVariable, checker.c_str(), TRUE);
  EXPECT_EQ(At(s, 50, cairo_image_surface_get_height(s) - 75), kBlank);
  cairo_surface_destroy(s);

  // Lets the waiting script go on; the next Draw then waits for its verdict.
  lt::test::WriteFileBytes(gate, "");
  s = Draw(path);
  EXPECT_TRUE(
      lt::test::NearColour(At(s, 50, cairo_image_surface_get_height(s) - 75), PageColour(12), 4));
  cairo_surface_destroy(s);
}

TEST_F(PDFWinTest, ClosingOnlyHidesTheWindow) {
  win->Show();
  win->DoWindowClose();
  EXPECT_FALSE(win->IsVisible());
  // The same object is still there after closing, so the window was not destroyed or replaced.
  EXPECT_EQ(CPDFWin::PeekCPDFWin(), win);
}

}  // namespace
