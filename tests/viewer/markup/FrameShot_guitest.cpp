// A generated markup page with a picture in a flat round-cornered frame,
// one with a drop shadow and one with a 3-D edge, drawn into a window and
// compared with its reference picture (a share of differing pixels, each
// with a tolerance). LT_UPDATE_FRAMES_GOLDEN=1 writes the reference anew.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ImageBook.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Image.h"
#include "viewer/markup/wFlp.h"

namespace {

// The page names its pictures without a folder, so both are written beside it. They are 60 x 40,
// so the two framed and shadowed ones are stretched threefold to 180 x 120, and the third is 260
// wide because an edge of 5 needs a picture that wide: the cap is 2 % of the width.
std::string FramedPage(const std::string& folder) {
  lt::test::WriteSolidPicture(folder + "/sky.bmp", 60, 40, 0x3070C0);
  lt::test::WriteSolidPicture(folder + "/sand.bmp", 60, 40, 0xC0A060);
  const std::string path = folder + "/framed.flp";
  // The stream is a temporary, closed at the end of this statement, so the page is whole on disk
  // before its path is returned.
  std::ofstream(path)
      << "<HEAD>WIDTH: 600; HEIGHT: 400;</HEAD>\n"
         "<IMG SRC=\"sky.bmp\" STYLE=\"LEFT: 40; TOP: 30; WIDTH: 180; HEIGHT: 120\" "
         "FRAME FRMSTYLE=\"flat\" FRMCORNER=\"round\" FRMWIDTH=\"6\" FRMRADIUS=\"14\" "
         "FRMCOLOR=\"#5A3A1A\" TOPSCOLOR=\"#F0E0C0\" BOTTOMSCOLOR=\"#604020\">\n"
         "<IMG SRC=\"sky.bmp\" STYLE=\"LEFT: 40; TOP: 220; WIDTH: 180; HEIGHT: 120\" "
         "SHADOW-WIDTH=\"8\">\n"
         "<IMG SRC=\"sand.bmp\" STYLE=\"LEFT: 300; TOP: 80; WIDTH: 260; HEIGHT: 200\" "
         "3D-WIDTH=\"5\">\n";
  return path;
}

// The handler gets a bare pointer to the page image, so the image must outlive the window.
// Returning TRUE ends the handling of the draw signal here.
gboolean DrawPage(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* page = static_cast<CImage*>(data);
  cairo_surface_t* surface = page->GetMacGWorld()->surface;
  cairo_surface_flush(surface);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

TEST(FrameShot, FramedShadowedAndEdgedPicturesMatchTheirReference) {
  const std::string folder = lt::test::MakeTempDir("frameshot");
  CpwFlp widget(nullptr);
  CFAString path(FramedPage(folder).c_str());
  widget.OpenFlpFile(path, true);
  // Stopping here keeps an incomplete page from being written as the new reference further down.
  ASSERT_EQ(widget.GetObjList()->GetCount(), 3);
  CImage page(600, 400, 0);
  widget.DrawOnto(page.Canvas(), Point{0, 0});

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_size_request(area, 600, 400);
  g_signal_connect(area, "draw", G_CALLBACK(DrawPage), &page);
  gtk_container_add(GTK_CONTAINER(window), area);
  // A window that can't be resized takes the size its child requests, which gives the area its 600
  // x 400.
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_widget_show_all(window);

  const std::string out = std::string(LT_BINARY_DIR) + "/frame_shots";
  std::filesystem::create_directories(out);
  const std::string shot = out + "/framed_page.png";
  const std::string reference = std::string(LT_TEST_DATA) + "/frames/framed_page.png";
  const bool update = std::getenv("LT_UPDATE_FRAMES_GOLDEN") != nullptr;
  // The size is tested first, so no shot is taken before layout is done; a failed shot is tried
  // again.
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    return gtk_widget_get_allocated_width(area) == 600 &&
           lt::test::Screenshot(GTK_WINDOW(window), shot);
  }));
  // Setting the variable to any value counts, even 0. The fresh shot then becomes the reference,
  // so the comparison below compares it with its own copy.
  if (update) {
    std::filesystem::create_directories(std::string(LT_TEST_DATA) + "/frames");
    std::filesystem::copy_file(shot, reference, std::filesystem::copy_options::overwrite_existing);
  }
  const double d = lt::test::PngDifference(shot, reference);
  EXPECT_GE(d, 0.0) << "reference missing or of another size";
  EXPECT_LE(d, 0.01) << "differs from its reference in " << d * 100 << "% of the pixels";
  // Destroyed while the page image still exists, since the draw handler points to it.
  gtk_widget_destroy(window);
}

}  // namespace
