/*
 * Serves localised message texts and the version string from files in the program's bundle, shows
 * GTK alerts, opens media and reaches book-window properties. A text request turns the
 * localisation folder into a language, the language into a folder name, and that into a table
 * parsed once and then kept in a cache. Texts fetched with their number can go straight to an
 * alert, which moves the number out of the heading. Modal alerts share one flag, one semaphore and
 * one counter, which decide who waits and who may show at once. Data in memory is wrapped with a
 * file name in a short-lived reference handle, which supplies the name as a type hint.
 */
#include "viewer/core/SystemUtils.h"

#include <gtk/gtk.h>
#include <plist/plist.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/PlistNumbers.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "platform/ui/Window.h"
#include "viewer/core/BookWindow.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/StringFunc.h"

namespace {

// One row per language; its position in the table is its CurrentOSLanguage value, so the rows must
// stay in the order of the enum. The functions below test against the literal 10, which has to
// change along with the number of rows.
struct LanguageRow {
  const char* folder;
  const char* code;
};
constexpr LanguageRow kLanguages[] = {{"English.lproj", "ENG"}, {"Japanese.lproj", "JPN"},
                                      {"German.lproj", "DEU"},  {"ko.lproj", "KOR"},
                                      {"zh_CN.lproj", "CHS"},   {"zh_TW.lproj", "CHT"},
                                      {"French.lproj", "FRA"},  {"Spanish.lproj", "SPA"},
                                      {"Italian.lproj", "ITA"}, {"Dutch.lproj", "NLD"}};

// Reads the whole file as raw bytes. On false, out keeps its former content. The test for a
// regular file comes first because a directory can also be opened as a stream on Linux.
bool ReadFile(const std::string& path, std::string& out) {
  if (!lt::io::IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

// Carriage return counts as blank here, so files with CR LF line ends parse like those with LF
// alone.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The table of one language, read once.
const std::map<int, PPx::CFString>& Table(const std::string& language, int resource) {
  // An unreadable or missing file is cached as an empty table too, so it is not looked for again
  // while the program runs. References handed out stay valid, because inserting into a std::map
  // does not move its other elements.
  static std::map<std::pair<std::string, int>, std::map<int, PPx::CFString>> cache;
  auto key = std::make_pair(language, resource);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::string root = StringFunc::GetCurrentBundlePath().GetUtf8();
  std::string bytes;
  std::map<int, PPx::CFString> table;
  if (!root.empty() &&
      ReadFile(root + "strings/" + language + "/" + std::to_string(resource) + ".strings", bytes))
    table = ParseStringTable(bytes);
  return cache.emplace(key, std::move(table)).first->second;
}

}  // namespace

int OSVersionLevel(long v) {
  // Tested from the newest level down, so the first match is the highest: 0x1028 fails the first
  // two tests and gives 2.
  if (v >= 0x1040) return 4;
  if (v >= 0x1030) return 3;
  if (v >= 0x1020) return 2;
  return 0;
}

int GetCurrentOSVersion() { return 4; }

CurrentOSLanguage LanguageFromLocalizationPath(const PPx::CFString& path) {
  CFAString p(path);
  // The search must succeed at an index above 0, so a path that begins with the folder name does
  // not match. "/app/ko.lproj/" matches row 3 and gives Korean.
  for (int i = 0; i < 10; ++i)
    if (p.Find(PPx::CFString(kLanguages[i].folder), 0, true) > 0) return CurrentOSLanguage(i);
  return kLanguageEnglish;
}

CurrentOSLanguage GetCurrentOSLanguage() {
  return LanguageFromLocalizationPath(StringFunc::GetCurrentLocalizationResourcePath());
}

PPx::CFString GetCurrentOSLanguageString(CurrentOSLanguage language) {
  int i = int(language);
  return PPx::CFString(i >= 0 && i < 10 ? kLanguages[i].code : "Unknown");
}

const char* LanguageFolderName(CurrentOSLanguage language) {
  int i = int(language);
  // An index out of range falls back to row 0, so callers get a valid pointer to static text,
  // never null.
  return kLanguages[i >= 0 && i < 10 ? i : 0].folder;
}

PPx::CFString VersionFromInfoPlist(const std::string& path) {
  std::string bytes;
  // Only a missing file gives an empty text; from here on the "." is there even if nothing can be
  // read. The values "1.2" and "345" give "1.2.345".
  if (!CFileInfo(CFAString(PPx::CFString::FromUtf8(path))).Exists()) return PPx::CFString();
  std::string shortVersion, version;
  // The size limit keeps the conversion to the parser's 32-bit length exact.
  if (ReadFile(path, bytes) && !bytes.empty() && bytes.size() < 0x7fffffff) {
    plist_t root = nullptr;
    {
      // Lives only for the duration of the parse, hence the extra block.
      lt::plist::PlainNumbers numbers;
      plist_from_xml(bytes.data(), uint32_t(bytes.size()), &root);
    }
    if (root && plist_get_node_type(root) == PLIST_DICT) {
      // Copies one string value out of the dictionary; a missing key or a value of another type
      // gives "". The node belongs to the tree and is not freed here, while the string from
      // plist_get_string_val is the caller's to free.
      auto get = [&](const char* key) {
        std::string out;
        plist_t node = plist_dict_get_item(root, key);
        if (node && plist_get_node_type(node) == PLIST_STRING) {
          char* s = nullptr;
          plist_get_string_val(node, &s);
          if (s) out = s;
          free(s);
        }
        return out;
      };
      shortVersion = get("CFBundleShortVersionString");
      version = get("CFBundleVersion");
    }
    // Frees the whole tree, which is possible now because both values have been copied into
    // std::string.
    if (root) plist_free(root);
  }
  return PPx::CFString::FromUtf8(shortVersion + "." + version);
}

PPx::CFString GetCurrentLTVersion() {
  std::string bundle = StringFunc::GetCurrentBundlePath().GetUtf8();
  if (bundle.empty()) return PPx::CFString();
  // The bundle path already ends in "/", so the relative name is appended directly.
  return VersionFromInfoPlist(bundle + "Contents/Info.plist");
}

std::map<int, PPx::CFString> ParseStringTable(const std::string& bytes) {
  std::map<int, PPx::CFString> table;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first "=" separates number and text, so the text itself may contain more of them.
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string num = Trim(t.substr(0, eq));
    // Digits only and at most six of them: std::stoi below can then neither throw nor overflow,
    // and signs are refused.
    if (num.empty() || num.size() > 6 || num.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::string raw = t.substr(eq + 1);
    // Drops just the one blank that belongs to the "= " form; further leading blanks are part of
    // the text. Trailing blanks went with the trimming of the line.
    if (!raw.empty() && raw[0] == ' ') raw.erase(0, 1);
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
      // A backslash before any character other than n or t yields that character itself. One at
      // the very end of the line has no partner and is kept as it stands.
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char c = raw[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        text += raw[i];
      }
    }
    table[std::stoi(num)] = PPx::CFString(lt::text::DecodeSystem(text));
  }
  return table;
}

PPx::CFString GetStringFromResource(int resource, int item, bool withNumber) {
  PPx::CFString text;
  const char* language = LanguageFolderName(GetCurrentOSLanguage());
  // An item found with an empty text still counts as found and stops the fallback. When the
  // language is English the second round merely asks the cached table again.
  for (const char* lang : {language, "English.lproj"}) {
    const auto& table = Table(lang, resource);
    auto it = table.find(item);
    if (it != table.end()) {
      text = it->second;
      break;
    }
  }
  if (!withNumber) return text;
  // Resource 2305 with item 7 gives "5007" and a line feed, item 42 gives "5042", item 120 gives
  // "5120". The number is added even when no text was found, so the result is then the number line
  // alone.
  std::string prefix = std::to_string(resource - 2300);
  if (item <= 9)
    prefix += "00";
  else if (item <= 99)
    prefix += "0";
  prefix += std::to_string(item) + "\n";
  PPx::CFString out(prefix.c_str());
  out.AppendString(text);
  return out;
}

// ---- alerts ----

namespace {
// True from the moment an alert is admitted until the outermost one has closed; other alerts wait
// for it to fall.
bool g_alertUp = false;
// Created at the first alert and kept for later ones.
LEventSemaphore* g_alertDone = nullptr;  // signalled when an alert closes
int g_mainAlerts = 0;                    // alerts the main thread is waiting on

// State of one modal alert, living on the stack of MessageDlg. The response handler fills it in,
// and the waiting loop watches closed.
struct AlertRun {
  short result = -1;
  bool closed = false;
  LEventSemaphore done;
};

void OnResponse(GtkDialog*, gint response, gpointer data) {
  auto* run = static_cast<AlertRun*>(data);
  // Only the first response counts; a later one must not overwrite the result.
  if (run->closed) return;
  // Ids 1 to 3 are those MessageDlg gives its buttons. Closing the window by its frame counts as
  // cancel, 2, even if no cancel button is shown.
  run->result = (response == 1 || response == 2 || response == 3) ? short(response)
                : (response == GTK_RESPONSE_DELETE_EVENT)         ? 2
                                                                  : -1;
  run->closed = true;
  run->done.Signal();
}

// A message taken with its number (GetStringFromResource's first line, all
// digits) shows its words as the alert's heading: the number moves to the
// end of the detail, in parentheses. A message of no words keeps it.
void SplitMessageNumber(std::string& message, std::string& detail) {
  const std::size_t end = message.find('\n');
  // Leaves the message alone unless digits fill the whole first line and words follow: the first
  // non-digit must be the line feed itself. "5007\nDisk full" with detail "Try again" becomes the
  // heading "Disk full" and the detail "Try again\n\n(5007)".
  if (end == 0 || end == std::string::npos || end + 1 == message.size() ||
      message.find_first_not_of("0123456789") != end)
    return;
  const std::string number = message.substr(0, end);
  message.erase(0, end + 1);
  detail += (detail.empty() ? "(" : "\n\n(") + number + ")";
}

// Waits until `flag` holds: the main thread keeps the event loop turning,
// another thread sleeps on the semaphore.
template <class Pred>
void WaitFor(Pred pred, LEventSemaphore& sem) {
  while (!pred()) {
    if (LThread::InMainThread()) {
      // With other threads ready the turn is given 0 and followed by a yield, so that they are not
      // held up by an idle event loop.
      lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 100);
      if (LThread::AnyThreadReady()) LThread::Yield();
    } else {
      // The reset comes before the second test. A signal that arrives after that test is then
      // still set when the wait begins; resetting later could erase it and lose the wake-up.
      sem.Reset();
      if (!pred()) sem.Wait(100);
    }
  }
}
}  // namespace

short MessageDlg(short alertType, PPx::CFString message, PPx::CFString detail,
                 PPx::CFString defaultButton, PPx::CFString cancelButton,
                 PPx::CFString otherButton) {
  // Without a display this returns before any shared alert state is touched.
  if (!gtk_init_check(nullptr, nullptr)) return -1;
  if (!g_alertDone) g_alertDone = new LEventSemaphore(false);
  // One alert at a time; later ones wait for it. An alert wanted by the main
  // thread from inside the loop of one it shows (an event handled meanwhile)
  // could never see that one close: it is shown over it at once.
  const bool onMain = LThread::InMainThread();
  const bool nested = onMain && g_mainAlerts > 0;
  // Waiting on the main thread still turns the event loop, so an alert shown by another thread can
  // be answered and closed meanwhile.
  if (!nested) WaitFor([] { return !g_alertUp; }, *g_alertDone);
  g_alertUp = true;
  if (onMain) ++g_mainAlerts;
  // Undoes the bookkeeping on every way out, including the early return when no dialog could be
  // made. Only an alert that is not nested lowers the flag and wakes the waiters.
  struct Done {
    bool onMain, nested;
    ~Done() {
      if (onMain) --g_mainAlerts;
      if (nested) return;  // the alert under it is still up
      g_alertUp = false;
      g_alertDone->Signal();
    }
  } done{onMain, nested};

  GtkMessageType type = alertType == 0   ? GTK_MESSAGE_ERROR
                        : alertType == 2 ? GTK_MESSAGE_WARNING
                        : alertType == 3 ? GTK_MESSAGE_OTHER
                                         : GTK_MESSAGE_INFO;
  std::string heading = message.GetUtf8(), more = detail.GetUtf8();
  SplitMessageNumber(heading, more);
  // The text goes through "%s" because GTK treats this argument as a printf format, and a message
  // may contain percent signs.
  GtkWidget* dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                          heading.c_str());
  if (!dlg) return -1;
  if (!more.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dlg), "%s", more.c_str());
  if (!otherButton.IsEmpty())
    gtk_dialog_add_button(GTK_DIALOG(dlg), otherButton.GetUtf8().c_str(), 3);
  if (!cancelButton.IsEmpty())
    gtk_dialog_add_button(GTK_DIALOG(dlg), cancelButton.GetUtf8().c_str(), 2);
  std::string ok = defaultButton.IsEmpty() ? "OK" : defaultButton.GetUtf8();
  gtk_dialog_add_button(GTK_DIALOG(dlg), ok.c_str(), 1);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), 1);
  // Centred on the window the user works in, when there is one.
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (l->data != dlg && gtk_window_is_active(GTK_WINDOW(l->data))) {
      gtk_window_set_transient_for(GTK_WINDOW(dlg), GTK_WINDOW(l->data));
      break;
    }
  // Frees the list cells only; the windows in it are not owned here.
  g_list_free(tops);
  gtk_window_set_position(GTK_WINDOW(dlg), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_window_set_title(GTK_WINDOW(dlg), "");

  AlertRun run;
  g_signal_connect(dlg, "response", G_CALLBACK(OnResponse), &run);
  gtk_widget_show_all(dlg);
  WaitFor([&run] { return run.closed; }, run.done);
  // The handler holds a pointer to run, which is about to go out of scope, so it is disconnected
  // before the dialog is destroyed.
  g_signal_handlers_disconnect_by_data(dlg, &run);
  gtk_widget_destroy(dlg);
  return run.result;
}

// Unlike MessageDlg this neither waits for an alert that is up nor marks itself as one. With a
// parent, the dialog is destroyed along with it.
void ShowSheetAlert(WindowRef parent, short alertType, PPx::CFString message) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  GtkMessageType type = alertType == 0   ? GTK_MESSAGE_ERROR
                        : alertType == 2 ? GTK_MESSAGE_WARNING
                        : alertType == 3 ? GTK_MESSAGE_OTHER
                                         : GTK_MESSAGE_INFO;
  std::string heading = message.GetUtf8(), more;
  SplitMessageNumber(heading, more);
  GtkWidget* dlg =
      gtk_message_dialog_new(parent, parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags(0),
                             type, GTK_BUTTONS_OK, "%s", heading.c_str());
  if (!dlg) return;
  if (!more.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dlg), "%s", more.c_str());
  // In front of its parent and taking the input until it is closed, as a
  // sheet does; the caller goes on at once.
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_window_set_title(GTK_WINDOW(dlg), "");
  // The signal passes the dialog as its first argument, so gtk_widget_destroy can serve as the
  // handler directly and the dialog disposes of itself.
  g_signal_connect(dlg, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show_all(dlg);
}

void CenterDialog(GtkWindow* window) {
  if (!window) return;
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkScreen* screen = gtk_window_get_screen(window);
  int w = 0, h = 0;
  gtk_window_get_size(window, &w, &h);
  if (screen) {
    GdkRectangle area{};
    GdkDisplay* display = gdk_screen_get_display(screen);
    GdkMonitor* mon = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays name no primary monitor; the first one is used then. With no monitor at all,
    // the position hint set above is all that is applied.
    if (!mon && display) mon = gdk_display_get_monitor(display, 0);
    if (mon) {
      gdk_monitor_get_geometry(mon, &area);
      // The monitor's own origin is added, since it need not be 0. A 400 by 300 window on a 1920
      // by 1080 monitor at (1920, 0) goes to (2680, 390).
      gtk_window_move(window, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
    }
  }
}

// ---- sounds and movies ----

Movie getMovieFromFile(const unsigned char* path) {
  if (!path) return nullptr;
  return MediaPlayer::Open(reinterpret_cast<const char*>(path));
}

void PlaySound(const unsigned char* path) {
  Movie m = getMovieFromFile(path);
  if (!m) return;
  m->SetVolume(256);
  m->GoToBeginning();
  // Hands the movie over to its own clean-up before it starts, as nobody here keeps the pointer to
  // delete it later.
  m->DeleteWhenDone();
  m->Start();
}

// ---- data held in memory ----

namespace {

// The data handle and file name a handle data reference holds; false when
// it is too short to be one.
bool ReadHandleDataRef(Handle ref, Handle* data, std::string* name) {
  // Layout: the bytes of the Handle value, one length byte, then the name. With 8-byte handles and
  // the name "a.png" that is 8 + 1 + 5 = 14 bytes.
  const long size = GetHandleSize(ref);
  if (size < long(sizeof(Handle)) + 1) return false;
  std::memcpy(data, *ref, sizeof(Handle));
  const auto length = static_cast<unsigned char>((*ref)[sizeof(Handle)]);
  // The length byte is checked against the real size before the name is read, so a cut-off
  // reference is refused instead of read past its end.
  if (size < long(sizeof(Handle)) + 1 + length) return false;
  name->assign(*ref + sizeof(Handle) + 1, length);
  return true;
}

// The text after the last '.' of a file name; "" without one.
std::string ExtensionOf(const std::string& name) {
  // The last dot decides: "a.b.mp3" gives "mp3", and a name ending in a dot gives "".
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

// Stores the handle's value, not the bytes it refers to, so data must stay alive as long as the
// reference is used.
Handle CreateHandleDataRef(Handle data, const unsigned char* fileName) {
  // The first byte of fileName is its length, so the name takes that many bytes plus one; without
  // a name a single zero length byte is stored.
  const long nameBytes = fileName ? 1 + fileName[0] : 1;
  Handle ref = NewHandle(long(sizeof(Handle)) + nameBytes);
  if (!ref) return nullptr;
  std::memcpy(*ref, &data, sizeof(Handle));
  if (fileName)
    std::memcpy(*ref + sizeof(Handle), fileName, size_t(nameBytes));
  else
    (*ref)[sizeof(Handle)] = 0;
  return ref;
}

OSErr GetGraphicsImporterForDataHandle(Handle data, const unsigned char* fileName,
                                       GraphicsImportComponent* importer) {
  if (!importer) return paramErr;
  Handle ref = CreateHandleDataRef(data, fileName);
  if (!ref) return memFullErr;
  Handle held = nullptr;
  std::string name;
  GraphicsImportComponent made = nullptr;
  if (ReadHandleDataRef(ref, &held, &name) && held)
    made = GraphicsImporter::FromBytes(*held, GetHandleSize(held), name);
  // Disposes of the reference only; data remains the caller's.
  DisposeHandle(ref);
  *importer = made;
  return made ? OSErr(noErr) : OSErr(cantFindHandler);
}

Movie NewMovieAndImportData(Handle data, PPx::CFString extension) {
  // The sound importers: WAVE, MIDI and MP3.
  const std::string ext = extension.GetUtf8();
  // The comparison is case-sensitive, so "MP3" is refused.
  if (ext != "wav" && ext != "mid" && ext != "mp3") return nullptr;
  if (!data) return nullptr;
  return MediaPlayer::OpenBytes(*data, GetHandleSize(data), ext);
}

OSErr GetMovieForDataHandle(Handle data, const unsigned char* fileName, PPx::CFString extension,
                            Movie* movie) {
  if (!movie) return paramErr;
  Movie made = nullptr;
  // First try, with the extension taken from the file name. A reference that cannot be made is no
  // error here: made stays null and the second try still runs.
  if (Handle ref = CreateHandleDataRef(data, fileName)) {
    Handle held = nullptr;
    std::string name;
    if (ReadHandleDataRef(ref, &held, &name) && held)
      made = MediaPlayer::OpenBytes(*held, GetHandleSize(held), ExtensionOf(name));
    DisposeHandle(ref);
  }
  // Second try, with the extension passed in, which may differ from the one in the file name.
  if (!made) made = NewMovieAndImportData(data, extension);
  *movie = made;
  return made ? OSErr(noErr) : OSErr(cantFindHandler);
}

// ---- book-window properties ----

IBookWindow* IBookWindow::FromWindow(WindowRef window) {
  // The cast gives null both for a null object and for a window object that is no book window, and
  // the three functions below rely on that one test.
  return dynamic_cast<IBookWindow*>(PPx::Window::GetWindowObject(window));
}

void SetCurrentBookProxyProperty(WindowRef window, bool flag) {
  if (IBookWindow* book = IBookWindow::FromWindow(window)) book->SetProxyOrAuth(flag);
}

bool GetCurrentBookProxyProperty(WindowRef window) {
  IBookWindow* book = IBookWindow::FromWindow(window);
  return book && book->IsProxyOrAuth();
}

PPx::CFString GetCurrentOpenBookUrl(WindowRef window) {
  IBookWindow* book = IBookWindow::FromWindow(window);
  return book ? book->GetCurrentBookUrl() : PPx::CFString();
}
