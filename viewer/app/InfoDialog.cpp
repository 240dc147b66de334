#include "viewer/app/InfoDialog.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>

#include "platform/events/EventQueue.h"
#include "viewer/core/Application.h"
#include "viewer/core/Paths.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/pages/ContentUrl.h"

CInfoDialog* CInfoDialog::mCInfoDialog = nullptr;
bool CInfoDialog::m_Small = false;

namespace {

// The styles of the dialog's texts: labels bold and right-aligned, values
// left-aligned, both 2 points smaller than the standard size.
void ApplyStyle(PPx::Control* control, bool label) {
  if (!control || !GTK_IS_LABEL(control->GetSysView())) return;
  GtkWidget* widget = control->GetSysView();
  PangoFontDescription* font = nullptr;
  GtkStyleContext* style = gtk_widget_get_style_context(widget);
  gtk_style_context_get(style, gtk_style_context_get_state(style), "font", &font, nullptr);
  int size = font ? pango_font_description_get_size(font) : 10 * PANGO_SCALE;
  if (font) pango_font_description_free(font);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes,
                         pango_attr_size_new(std::max(size - 2 * PANGO_SCALE, PANGO_SCALE)));
  if (label) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(widget), attributes);
  pango_attr_list_unref(attributes);
  gtk_label_set_xalign(GTK_LABEL(widget), label ? 1.0f : 0.0f);
  gtk_label_set_justify(GTK_LABEL(widget), label ? GTK_JUSTIFY_RIGHT : GTK_JUSTIFY_LEFT);
}

int TextWidth(GtkWidget* widget, const std::string& text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  if (GTK_IS_LABEL(widget))
    if (PangoAttrList* a = gtk_label_get_attributes(GTK_LABEL(widget)))
      pango_layout_set_attributes(layout, a);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return w;
}

int FrameWidth(GtkWidget* widget) {
  int w = -1, h = -1;
  gtk_widget_get_size_request(widget, &w, &h);
  return w > 0 ? w : gtk_widget_get_allocated_width(widget);
}

bool BeginsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

std::string LongDate(time_t when) {
  GDateTime* date = g_date_time_new_from_unix_local(when);
  if (!date) return "";
  gchar* text = g_date_time_format(date, "%A, %-d %B %Y");
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(date);
  return out;
}

}  // namespace

PPx::CFString TruncateMiddle(GtkWidget* widget, const PPx::CFString& text, int width) {
  const std::string full = text.GetUtf8();
  if (!widget || TextWidth(widget, full) <= width) return text;
  // Characters, not bytes, are taken out around the middle; the front keeps
  // half of what stays, the back the other half and the odd one.
  const glong count = g_utf8_strlen(full.c_str(), -1);
  auto Cut = [&](glong keep) {
    const glong front = keep / 2, back = keep - front;
    const char* front_end = g_utf8_offset_to_pointer(full.c_str(), front);
    const char* back_start = g_utf8_offset_to_pointer(full.c_str(), count - back);
    return std::string(full.c_str(), front_end) + "…" + std::string(back_start);
  };
  // The most characters that fit, found by halving: a location can be long
  // (a web page's address), and measuring one cut per character taken out
  // would take a time growing with its square. No character is narrower
  // than a pixel, so no more than width of them can fit.
  glong fits = 0, tooMany = std::min<glong>(count, std::max(width, 0) + 1);
  while (tooMany - fits > 1) {
    const glong keep = fits + (tooMany - fits) / 2;
    if (TextWidth(widget, Cut(keep)) <= width)
      fits = keep;
    else
      tooMany = keep;
  }
  return PPx::CFString::FromUtf8(Cut(fits));
}

CInfoDialog::~CInfoDialog() {
  if (m_KeyObserver) lt::event::RemoveEventObserver(m_KeyObserver);
  if (mCInfoDialog == this) mCInfoDialog = nullptr;
}

CInfoDialog* CInfoDialog::GetCInfoDialog() {
  if (!mCInfoDialog) {
    mCInfoDialog = CreateFromDescription<CInfoDialog>("CInfoDialog");
    m_Small = false;  // a new window has the description's own layout
    mCInfoDialog->InstallAttachments();
  }
  return mCInfoDialog;
}

void CInfoDialog::ResetCInfoDialog() {
  delete mCInfoDialog;
  mCInfoDialog = nullptr;
}

void CInfoDialog::InitState() {
  for (int i = 0; i < 14; ++i)
    m_Texts[i] = FindControl(("StaticText" + std::to_string(i + 1)).c_str());
  for (int i = 0; i < 4; ++i)
    m_Lines[i] = FindControl(("SeparatorLine" + std::to_string(i + 1)).c_str());
  m_Texts[14] = FindControl("StaticText15");
  m_OK = FindControl("PushButton1");
  m_Texts[15] = FindControl("StaticText16");
}

void CInfoDialog::FinishInit() {
  // The presses a held key repeats into the window are not the reader's
  // answer to it: they are dropped until the key comes up.
  GtkWidget* window = GTK_WIDGET(GetSysWindow());
  g_signal_connect(window, "show", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     static_cast<CInfoDialog*>(self)->m_HeldKeys = lt::event::KeysDown();
                   }),
                   this);
  g_signal_connect(
      window, "key-press-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
        return static_cast<CInfoDialog*>(self)->m_HeldKeys.count(key->hardware_keycode) > 0;
      }),
      this);
  // A key comes up wherever the program has the keyboard then: over the
  // book window as well as over this one.
  m_KeyObserver = lt::event::AddEventObserver([this](GdkEvent* event) {
    if (event->type == GDK_KEY_RELEASE) m_HeldKeys.erase(event->key.hardware_keycode);
  });
  g_signal_connect(window, "key-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) -> gboolean {
                     static_cast<CInfoDialog*>(self)->m_HeldKeys.erase(key->hardware_keycode);
                     return FALSE;
                   }),
                   this);
}

void CInfoDialog::InstallAttachments() {
  if (!m_OK) return;
  auto* ok = new CBtnOKAttachment;
  ok->Initialize(m_OK);
  m_OK->AddAttachment(ok);
  SetDefaultButton(m_OK);
}

void CInfoDialog::SetContent(IContent* content) {
  auto* plain = content ? dynamic_cast<CContent*>(content) : nullptr;
  CContentUrl* url = plain ? plain->GetContentUrl() : nullptr;
  if (!url) return;
  SetLocation(FormFullPath(url->getDocBase(), url->GetUrl()));
}

void CInfoDialog::SetLocation(const PPx::CFString& location) {
  for (int n = 2; n <= 16; n += 2)
    if (PPx::Control* label = GetText(n)) {
      PPx::CFString text = label->GetText();
      ApplyStyle(label, true);
      label->SetText(text);
    }
  if (PPx::Control* where = GetText(15)) {
    ApplyStyle(where, false);
    GtkWidget* widget = where->GetSysView();
    PPx::CFString shown = TruncateMiddle(widget, location, FrameWidth(widget));
    where->SetText(shown);
    // The whole location as a tool tip, only when it had to be shortened.
    if (shown == location)
      gtk_widget_set_has_tooltip(widget, FALSE);
    else
      gtk_widget_set_tooltip_text(widget, location.GetUtf8().c_str());
  }
  if (PPx::Control* name = GetText(13)) {
    ApplyStyle(name, false);
    name->SetText(GetFileName(location, true));
  }
  PPx::Control* size = GetText(11);
  PPx::Control* date = GetText(9);
  ApplyStyle(size, false);
  ApplyStyle(date, false);
  if (size) size->SetText(PPx::CFString());
  if (date) date->SetText(PPx::CFString());
  const std::string path = location.GetUtf8();
  const bool remote =
      BeginsWith(path, "https://") || BeginsWith(path, "http://") || BeginsWith(path, "ftp://");
  if (!remote) {
    std::string file = path;
    if (BeginsWith(path, "file://")) {
      gchar* local = g_filename_from_uri(path.c_str(), nullptr, nullptr);
      file = local ? local : "";
      g_free(local);
    }
    GStatBuf facts;
    if (!file.empty() && g_stat(file.c_str(), &facts) == 0) {
      std::string bytes = std::to_string(static_cast<long long>(facts.st_size)) +
                          GetStringFromResource(2344, 8, false).GetUtf8() +
                          std::to_string(static_cast<long long>(facts.st_blocks) * 512) +
                          GetStringFromResource(2344, 9, false).GetUtf8();
      if (size) size->SetText(PPx::CFString::FromUtf8(bytes));
      std::string when =
          GetStringFromResource(2344, 10, false).GetUtf8() + " " + LongDate(facts.st_mtime);
      if (date) date->SetText(PPx::CFString::FromUtf8(when));
    } else {
      g_debug("no file facts for %s", file.c_str());
    }
  }
  std::string extension = GetExtension(GetFileName(location, true)).GetUtf8();
  for (char& c : extension) c = g_ascii_tolower(c);
  const bool small =
      extension == ".flp" || extension == ".html" || extension == ".htm" || extension == ".pdf";
  if (small && !m_Small) {
    ResizeDialog(-96);
    m_Small = true;
  } else if (!small) {
    if (m_Small) {
      ResizeDialog(96);
      m_Small = false;
    }
    for (int n : {1, 3, 5, 7}) ApplyStyle(GetText(n), false);
  }
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
}

void CInfoDialog::ResizeDialog(int dy) {
  for (int n = 1; n <= 8; ++n)
    if (PPx::Control* text = GetText(n)) gtk_widget_set_visible(text->GetSysView(), dy >= 0);
  auto Grow = [dy](PPx::Control* c) {
    if (!c) return;
    int w = -1, h = -1;
    gtk_widget_get_size_request(c->GetSysView(), &w, &h);
    gtk_widget_set_size_request(c->GetSysView(), w, std::max(1, h + dy));
  };
  auto Move = [dy](PPx::Control* c) {
    if (!c) return;
    GtkWidget* w = c->GetSysView();
    GtkWidget* fixed = gtk_widget_get_parent(w);
    if (!GTK_IS_FIXED(fixed)) return;
    int y = 0, x = 0;
    gtk_container_child_get(GTK_CONTAINER(fixed), w, "x", &x, "y", &y, nullptr);
    gtk_fixed_move(GTK_FIXED(fixed), w, x, y + dy);
  };
  Grow(m_Lines[1]);
  Grow(m_Lines[3]);
  Move(m_Lines[0]);
  Move(m_OK);
  if (WindowRef window = GetSysWindow()) {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    gtk_window_resize(window, w, std::max(1, h + dy));
  }
}

void CInfoDialog::BtnOKClicked() {
  Hide();
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
}

void CInfoDialog::DoWindowClose() {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
  Hide();
  // Forgotten at once, so that a request before the deletion builds a new
  // dialog instead of showing this one; deleted once the signal has
  // returned (the window is not destroyed inside its own signal).
  if (mCInfoDialog != this) return;
  mCInfoDialog = nullptr;
  g_idle_add(
      [](gpointer self) -> gboolean {
        delete static_cast<CInfoDialog*>(self);
        return G_SOURCE_REMOVE;
      },
      this);
}
