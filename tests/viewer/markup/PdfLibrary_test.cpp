// The PDF library is opened by the first document opened, not at start; a
// library that cannot be loaded makes every document fail to open, with a
// message that says why, and crashes nothing.
#include <dlfcn.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/PdfWriter.h"
#include "tests/support/TestEnv.h"
#include "viewer/markup/PDF.h"

namespace {

bool Loaded(const char* soname) {
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// How many of this process's descriptors are open on the file at path.
int OpenCount(const std::string& path) {
  int count = 0;
  GDir* dir = g_dir_open("/proc/self/fd", 0, nullptr);
  if (!dir) return -1;
  while (const char* name = g_dir_read_name(dir)) {
    gchar* target = g_file_read_link(("/proc/self/fd/" + std::string(name)).c_str(), nullptr);
    if (target && path == target) ++count;
    g_free(target);
  }
  g_dir_close(dir);
  return count;
}

bool AnyLoaded() { return Loaded("libpoppler-glib.so.8") || Loaded("libpoppler-cpp.so.0"); }

class PdfLibraryTest : public testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    lt::test::PdfPageLook page;
    page.rotate = 90;
    page.cropInset = 10;
    ASSERT_TRUE(lt::test::WritePdf(pdf, {page, lt::test::PdfPageLook{}}));
  }

  std::string folder = lt::test::MakeTempDir("pdflib");
  std::string pdf = folder + "/two.pdf";
};

// Runs in a freshly started copy of this program, so that no other test has
// opened a document first: the library is not linked into the program.
TEST_F(PdfLibraryTest, IsLoadedByTheFirstDocumentOpened) {
  EXPECT_EXIT(
      {
        if (AnyLoaded()) std::exit(1);
        auto* file = new CPDFFile(PPx::CFString::FromUtf8(pdf), PPx::CFString());
        if (!file->GetDocumentRef() || file->GetRefCount() != 1) std::exit(2);
        // The file is held open once, by the one document that draws; the
        // page's boxes and turn come from its check.
        if (poppler_document_get_n_pages(file->GetDocumentRef()) != 2) std::exit(3);
        if (OpenCount(pdf) != 1) std::exit(8);
        lt::pdf::PageGeometry page;
        if (!lt::pdf::PageBoxes(file, 1, page) || page.rotation != 90) std::exit(4);
        if (page.media.size.width != 300 || page.crop.size.width != 280 || page.crop.origin.x != 10)
          std::exit(5);
        if (lt::pdf::PageBoxes(file, 3, page)) std::exit(6);
        file->Release();
        std::exit(Loaded("libpoppler-glib.so.8") ? 0 : 7);
      },
      testing::ExitedWithCode(0), "");
}

// The copy of this program is started with a library path that holds files
// of the PDF library's names that are not libraries at all.
TEST_F(PdfLibraryTest, ALibraryThatCannotBeLoadedMakesDocumentsFailToOpen) {
  const std::string fake = lt::test::MakeTempDir("pdflib-fake");
  std::ofstream(fake + "/libpoppler-glib.so.8") << "not a library";
  std::ofstream(fake + "/libpoppler-cpp.so.0") << "not a library";
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  setenv("LD_LIBRARY_PATH", fake.c_str(), 1);
  EXPECT_EXIT(
      {
        // The loader kept the path at start; the PDF check's own helper
        // program is started without it.
        unsetenv("LD_LIBRARY_PATH");
        CPDFFile file(PPx::CFString::FromUtf8(pdf), PPx::CFString());
        if (file.GetDocumentRef() || file.GetRefCount() != 0) std::exit(1);
        GError* error = nullptr;
        if (poppler_document_new_from_file("file:///nowhere.pdf", nullptr, &error)) std::exit(2);
        const bool says = error && std::string(error->message)
                                           .find(
                                               "libpoppler-glib.so.8 cannot "
                                               "be loaded") != std::string::npos;
        if (error) g_error_free(error);
        std::exit(says ? 0 : 3);
      },
      testing::ExitedWithCode(0), "Cannot load libpoppler");
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
}

}  // namespace
