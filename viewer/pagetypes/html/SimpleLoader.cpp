#include "viewer/pagetypes/html/SimpleLoader.h"

#include <webkit2/webkit2.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "viewer/core/Application.h"
#include "viewer/core/events/DialogEvents.h"
#include "viewer/flip/WebExtensions.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

namespace {

// The page's text, from a script world of our own: the page's scripts never
// see it, and nothing of the searched text ever goes into it.
constexpr const char* kTextScript =
    "(function(){var b=document.body;return b?String(b.innerText).substring(0,4194304):'';})()";
constexpr const char* kScriptWorld = "leafturner-search";
static_assert(SimpleLoader::kMaxTextLength == 4194304);

// Idle off-screen views, kept for the next loads: making a web view costs
// more than loading a page.
constexpr size_t kIdleViews = 2;

struct OffscreenView {
  GtkWidget* window = nullptr;
  WebKitWebView* web = nullptr;
};

std::vector<OffscreenView>& IdleViews() {
  static std::vector<OffscreenView> views;
  return views;
}

OffscreenView TakeView() {
  auto& idle = IdleViews();
  if (!idle.empty()) {
    OffscreenView v = idle.back();
    idle.pop_back();
    return v;
  }
  OffscreenView v;
  lt::web::UseWebExtensions();
  v.web = reinterpret_cast<WebKitWebView*>(webkit_web_view_new());
  if (!v.web) return v;
  g_object_ref_sink(v.web);
  // The same rules as the book's live pages: no local file but the book's,
  // no window opening by itself, no inspector.
  g_object_set(webkit_web_view_get_settings(v.web), "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE,
               "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
               "enable-media", FALSE, "enable-webaudio", FALSE, "enable-webgl", FALSE, nullptr);
  // A page read for its text prints nothing: no print dialog comes up.
  g_signal_connect(v.web, "print", G_CALLBACK(+[](WebKitWebView*, gpointer) { return TRUE; }),
                   nullptr);
  // Nor does it ask the reader anything: its script's alerts, confirms and
  // prompts are answered as cancelled, with no dialog.
  g_signal_connect(v.web, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) { return TRUE; }),
                   nullptr);
  v.window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(v.window), 100, 100);
  gtk_widget_set_size_request(GTK_WIDGET(v.web), 100, 100);
  gtk_container_add(GTK_CONTAINER(v.window), GTK_WIDGET(v.web));
  gtk_widget_show_all(v.window);
  return v;
}

// A view whose load was dropped, or whose engine left a request unanswered
// (a page's script may hold it), is not kept: its engine is ended, or it
// could spin on for the life of the program, and any later page loaded in
// it would wait on it too.
void GiveBack(OffscreenView v, bool endEngine = false) {
  if (!v.web) return;
  if (endEngine) webkit_web_view_terminate_web_process(v.web);
  webkit_web_view_stop_loading(v.web);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(v.web);
  lt::html::ForgetRules(content);
  webkit_user_content_manager_remove_all_filters(content);
  auto& idle = IdleViews();
  if (!endEngine && idle.size() < kIdleViews) {
    idle.push_back(v);
    return;
  }
  if (v.window) gtk_widget_destroy(v.window);
  g_object_unref(v.web);
}

std::u16string Utf16(const char* utf8) {
  if (!utf8) return {};
  glong n = 0;
  gunichar2* units = g_utf8_to_utf16(utf8, -1, nullptr, &n, nullptr);
  if (!units) {
    // Not valid UTF-8 (cannot come from the engine): read what is.
    gchar* valid = g_utf8_make_valid(utf8, -1);
    units = g_utf8_to_utf16(valid, -1, nullptr, &n, nullptr);
    g_free(valid);
  }
  std::u16string out(reinterpret_cast<const char16_t*>(units), units ? size_t(n) : 0);
  g_free(units);
  return out;
}

void PostEndModal() {
  PPx::SysCarbonEvent e(kEventClassQLDB, kEventQLDBEndModal);
  e.SetParameter(kEventParamPostTarget, typeEventTargetRef,
                 PPx::GetApplicationEventTarget().GetRef());
  lt::event::PostEvent(e, kEventPriorityStandard);
}

using TextDone = std::function<void(std::optional<std::u16string>)>;

// Asks web for its page text; done gets it (nothing when the page gave none).
void StartTextRead(WebKitWebView* web, TextDone done) {
  webkit_web_view_evaluate_javascript(
      web, kTextScript, -1, kScriptWorld, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<TextDone> done(static_cast<TextDone*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(
            reinterpret_cast<WebKitWebView*>(source), result, &error);
        std::optional<std::u16string> text;
        if (value && jsc_value_is_string(value)) {
          gchar* utf8 = jsc_value_to_string(value);
          text = Utf16(utf8);
          g_free(utf8);
          if (text->size() > size_t(SimpleLoader::kMaxTextLength))
            text->resize(size_t(SimpleLoader::kMaxTextLength));
        } else if (error) {
          g_debug("web page: no text: %s", error->message);
        }
        g_clear_error(&error);
        if (value) g_object_unref(value);
        (*done)(std::move(text));
      },
      new TextDone(std::move(done)));
}

}  // namespace

struct SimpleLoader::State : std::enable_shared_from_this<SimpleLoader::State> {
  bool loadFinish = true;
  bool hasError = false;
  bool waiting = false;
  bool loading = false;
  // The page was asked of the view, and its document has replaced the one
  // the view held before (a view taken from the idle ones still shows the
  // page it read last; a new one shows a blank document).
  bool requested = false;
  bool committed = false;
  int generation = 0;
  OffscreenView view;
  gulong changed = 0, failed = 0;
  std::optional<std::u16string> allString;
  guint timeLimit = 0;

  // (Re)starts the load's time limit: seconds from now.
  void ArmTimeLimit(double seconds);
  // The load's time is up: the text the page shows so far is read, within
  // kTextReadLimit; the load then ends either way.
  void ReadSoFar();

  // The load has ended: the view goes back for the next load (the text
  // stays), and a waiting pump is told; endEngine: its engine did not
  // answer in time, or the load was dropped unfinished.
  void SendFinishMsg(bool error, bool endEngine = false) {
    if (timeLimit) g_source_remove(timeLimit);
    timeLimit = 0;
    loading = false;
    requested = committed = false;
    hasError = error;
    loadFinish = true;
    if (view.web) {
      g_signal_handler_disconnect(view.web, changed);
      g_signal_handler_disconnect(view.web, failed);
    }
    changed = failed = 0;
    GiveBack(view, endEngine);
    view = OffscreenView{};
    if (waiting) PostEndModal();
  }
};

namespace {

using WeakState = std::weak_ptr<SimpleLoader::State>;

void FreeWeak(gpointer data) { delete static_cast<WeakState*>(data); }
void FreeWeakClosure(gpointer data, GClosure*) { FreeWeak(data); }

void OnLoadChanged(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto st = static_cast<WeakState*>(data)->lock();
  // What the view reports before the page was asked of it is its last
  // load's.
  if (!st || !st->loading || !st->requested || st->view.web != web) return;
  if (event == WEBKIT_LOAD_COMMITTED) st->committed = true;
  // The engine has begun the load: the page's own time starts now.
  if (event == WEBKIT_LOAD_STARTED && st->timeLimit) st->ArmTimeLimit(SimpleLoader::kLoadTimeLimit);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (st->hasError || !st->committed) {
    st->SendFinishMsg(true);
    return;
  }
  WeakState weak = st;
  const int generation = st->generation;
  StartTextRead(web, [weak, generation](std::optional<std::u16string> text) {
    auto state = weak.lock();
    if (!state || state->generation != generation || !state->loading) return;
    if (text) {
      SimpleLoader::CleanText(*text);
      state->allString = std::move(text);
    }
    state->SendFinishMsg(!state->allString);
  });
}

gboolean OnLoadFailed(WebKitWebView* web, WebKitLoadEvent, gchar* uri, GError* error,
                      gpointer data) {
  auto st = static_cast<WeakState*>(data)->lock();
  if (st && st->loading && st->requested && st->view.web == web) {
    g_debug("web page: off-screen load of %s failed: %s", uri ? uri : "",
            error ? error->message : "");
    st->hasError = true;
  }
  // No error page: a later load in the view would read it as its page.
  return TRUE;
}

}  // namespace

void SimpleLoader::State::ArmTimeLimit(double seconds) {
  if (timeLimit) g_source_remove(timeLimit);
  timeLimit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(seconds * 1000),
      [](gpointer data) -> gboolean {
        if (auto st = static_cast<WeakState*>(data)->lock()) {
          st->timeLimit = 0;
          g_debug("web page: the off-screen load took too long; read as far as it got");
          st->ReadSoFar();
        }
        return G_SOURCE_REMOVE;
      },
      new WeakState(weak_from_this()), FreeWeak);
}

void SimpleLoader::State::ReadSoFar() {
  if (!loading || !view.web) {
    SendFinishMsg(true);
    return;
  }
  // The page's document never came: what the view shows is another's, or
  // blank. Nothing is read, and the load is dropped unfinished.
  if (!committed) {
    g_debug("web page: the off-screen load never began showing its page");
    SendFinishMsg(true, true);
    return;
  }
  webkit_web_view_stop_loading(view.web);
  const WeakState weak = shared_from_this();
  const int current = generation;
  auto settle = [weak, current](std::optional<std::u16string> text) {
    auto state = weak.lock();
    if (!state || state->generation != current || !state->loading) return;
    if (text) {
      SimpleLoader::CleanText(*text);
      state->allString = std::move(text);
    }
    state->SendFinishMsg(!state->allString);
  };
  // No answer in time (the page's script holds its engine): nothing.
  timeLimit = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(SimpleLoader::kTextReadLimit * 1000),
      [](gpointer data) -> gboolean {
        if (auto st = static_cast<WeakState*>(data)->lock()) {
          st->timeLimit = 0;
          st->SendFinishMsg(true, true);
        }
        return G_SOURCE_REMOVE;
      },
      new WeakState(weak), FreeWeak);
  StartTextRead(view.web, settle);
}

SimpleLoader::SimpleLoader() : m_State(std::make_shared<State>()) {}

SimpleLoader::~SimpleLoader() { StopLoading(); }

void SimpleLoader::CleanText(std::u16string& text) {
  size_t out = 0;
  for (char16_t c : text)
    if ((c >= 9 && c <= 13) || (c >= 32 && (c < 127 || c > 159))) text[out++] = c;
  text.resize(out);
}

void SimpleLoader::StartLoad(const PPx::CFString& url, const lt::BookScope& scope) {
  State& s = *m_State;
  StopLoading();
  s.allString.reset();
  s.hasError = false;
  s.loadFinish = false;
  s.loading = true;
  const int generation = ++s.generation;
  const std::string target = url.GetUtf8();
  const bool local = g_ascii_strncasecmp(target.c_str(), "file:", 5) == 0;
  // A local page outside any book folder is not read.
  if (target.empty() || (local && scope.folder.empty())) {
    s.SendFinishMsg(true);
    return;
  }
  s.view = TakeView();
  if (!s.view.web) {
    s.SendFinishMsg(true);
    return;
  }
  ++m_LoadCount;
  const WeakState weak = m_State;
  s.ArmTimeLimit(kStartTimeLimit);
  s.changed = g_signal_connect_data(s.view.web, "load-changed", G_CALLBACK(OnLoadChanged),
                                    new WeakState(weak), FreeWeakClosure, GConnectFlags(0));
  s.failed = g_signal_connect_data(s.view.web, "load-failed", G_CALLBACK(OnLoadFailed),
                                   new WeakState(weak), FreeWeakClosure, GConnectFlags(0));

  // The request goes once both sets of rules are in place; without them
  // nothing is loaded.
  // filters[0]: the documents-only rules; filters[1]: the book's.
  // Each holds a reference until the page's content manager has both.
  auto filters = std::shared_ptr<std::array<WebKitUserContentFilter*, 2>>(
      new std::array<WebKitUserContentFilter*, 2>{},
      [](std::array<WebKitUserContentFilter*, 2>* a) {
        for (WebKitUserContentFilter* f : *a)
          if (f) webkit_user_content_filter_unref(f);
        delete a;
      });
  auto pending = std::make_shared<int>(2);
  auto ready = [weak, generation, target, filters, pending, scope]() {
    if (--*pending > 0) return;
    auto st = weak.lock();
    if (!st || st->generation != generation || !st->loading || !st->view.web) return;
    for (WebKitUserContentFilter* f : *filters) {
      if (!f) {
        g_warning("web page: %s not read: no content rules", target.c_str());
        st->SendFinishMsg(true);
        return;
      }
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(st->view.web);
    for (WebKitUserContentFilter* f : *filters) webkit_user_content_manager_add_filter(content, f);
    lt::html::KeepRulesCurrent(content, scope, (*filters)[1]);
    st->requested = true;
    webkit_web_view_load_uri(st->view.web, target.c_str());
  };
  lt::html::WhenDocumentFilterReady([filters, ready](WebKitUserContentFilter* filter) {
    (*filters)[0] = filter ? webkit_user_content_filter_ref(filter) : nullptr;
    ready();
  });
  lt::html::WhenFilterReady(scope, [filters, ready](WebKitUserContentFilter* filter) {
    (*filters)[1] = filter ? webkit_user_content_filter_ref(filter) : nullptr;
    ready();
  });
}

void SimpleLoader::StopLoading() {
  State& s = *m_State;
  if (!s.loading) return;
  ++s.generation;
  // What the page still runs in the engine is not waited for: the engine
  // goes with the load.
  s.SendFinishMsg(true, true);
}

void SimpleLoader::Wait(bool* cancel) {
  CApplication* app = CApplication::getApp();
  if (!app) return;
  const std::shared_ptr<State> keep = m_State;
  while (!keep->loadFinish && !(cancel && *cancel)) {
    keep->waiting = true;
    app->ProcessDialogEvents(cancel);
    keep->waiting = false;
  }
}

std::optional<std::u16string> SimpleLoader::GetAllStrinig() const {
  const State& s = *m_State;
  if (!s.loadFinish || s.hasError) return std::nullopt;
  return s.allString;
}

bool SimpleLoader::IsLoadFinished() const { return m_State->loadFinish; }
bool SimpleLoader::HasError() const { return m_State->hasError; }

std::optional<std::u16string> ReadPageText(WebKitWebView* web, bool* cancel, bool* unanswered) {
  CApplication* app = CApplication::getApp();
  if (!web || !app) return std::nullopt;
  struct Read {
    bool done = false;
    bool waiting = false;
    std::optional<std::u16string> text;
  };
  auto read = std::make_shared<Read>();
  StartTextRead(web, [read](std::optional<std::u16string> text) {
    read->text = std::move(text);
    read->done = true;
    if (read->waiting) PostEndModal();
  });
  // The wait ends at the limit: a page whose script never ends never
  // answers.
  bool late = false;
  const guint limit = g_timeout_add(
      guint(SimpleLoader::kTextReadLimit * 1000),
      [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        PostEndModal();
        return G_SOURCE_REMOVE;
      },
      &late);
  while (!read->done && !late && !(cancel && *cancel)) {
    read->waiting = true;
    app->ProcessDialogEvents(cancel);
    read->waiting = false;
  }
  if (!late) g_source_remove(limit);
  if (unanswered) *unanswered = late && !read->done;
  if (!read->done) {
    if (late) g_debug("web page: no text within %.0f s", SimpleLoader::kTextReadLimit);
    return std::nullopt;
  }
  return std::move(read->text);
}
