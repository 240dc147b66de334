// CMainframe: the book's appearance (its own button bar and skin archive)
// and the command that shows or hides the window toolbar.
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Thread.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/ExtractBook.h"

namespace fs = std::filesystem;

namespace {

long g_SkinConnectMs = 10000, g_SkinTotalMs = 60000;

// How long a skin archive's unpack is waited for without turning the main
// loop: a skin of a few pictures ends well within it.
constexpr std::chrono::milliseconds kSkinUnpackQuietWait{100};

// The file name of a skin path or URL; empty when it is not a plain name.
std::string SkinFileName(const std::string& skin) {
  std::string name = skin;
  if (auto q = name.find_first_of("?#"); q != std::string::npos && name.find("://") != name.npos)
    name.resize(q);
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\\') != name.npos ||
      name.find('\0') != name.npos)
    return "";
  return name;
}

// True when path lies inside folder (both made absolute, links resolved as
// far as they exist).
bool LiesInside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path f = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end() || (fi->empty() && std::next(fi) == f.end());
}

// Moves the regular files of from (kept relative) into to, replacing files
// of the same name; links are skipped.
void MergeInto(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  std::vector<fs::path> files;  // listed first: the moves change the folders
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_symlink(ec) && it->is_regular_file(ec)) files.push_back(it->path());
  for (const fs::path& file : files) {
    fs::path target = to / fs::relative(file, from, ec);
    if (ec) continue;
    fs::create_directories(target.parent_path(), ec);
    fs::rename(file, target, ec);
    if (ec) g_debug("skin file %s: %s", target.c_str(), ec.message().c_str());
  }
}

// Fetches a skin archive on its own cooperative thread, so that the window
// keeps painting, then hands the result back to the main loop.
class SkinDownload : public LThread {
 public:
  SkinDownload(PPx::CFString url, PPx::CFString path, PPx::TargetRef window, unsigned request,
               lt::net::HttpStream::HopCheck mayGo)
      : LThread(false),
        m_Url(std::move(url)),
        m_Path(std::move(path)),
        m_Window(std::move(window)),
        m_Request(request),
        m_MayGo(std::move(mayGo)) {}
  ~SkinDownload() override { DeleteThread(); }

 protected:
  void* Run() override {
    try {
      m_Ok = CFlpUtil::DownloadRemoteFileToCache(m_Url, m_Path, nullptr, g_SkinConnectMs,
                                                 g_SkinTotalMs, 0, m_MayGo);
    } catch (const std::exception& e) {
      g_warning("skin archive %s: %s", m_Url.GetUtf8().c_str(), e.what());
      m_Ok = false;
    }
    if (!m_Ok) g_debug("skin archive %s was not fetched", m_Url.GetUtf8().c_str());
    g_idle_add(&SkinDownload::Finish, this);
    return nullptr;
  }

 private:
  static gboolean Finish(gpointer data) {
    auto* self = static_cast<SkinDownload*>(data);
    if (!self->IsDone()) return G_SOURCE_CONTINUE;  // Run has not quite returned
    auto* main = dynamic_cast<CMainframe*>(self->m_Window.Get());
    PPx::CFString path = self->m_Path;
    const unsigned request = self->m_Request;
    delete self;
    if (main) main->CompleteSkinDownload(request, path);
    return G_SOURCE_REMOVE;
  }

  PPx::CFString m_Url, m_Path;
  PPx::TargetRef m_Window;
  unsigned m_Request;
  lt::net::HttpStream::HopCheck m_MayGo;
  bool m_Ok = false;
};

}  // namespace

void CMainframe::SetSkinDownloadTimeouts(long connectMs, long totalMs) {
  g_SkinConnectMs = connectMs;
  g_SkinTotalMs = totalMs;
}

bool CMainframe::ChangeAppearance() {
  ++m_AppearanceRequest;
  CBookCustomization* customisation = GetCurrentBookCustomization(GetSysWindow());
  // Every open book has a record; a package that names neither a publisher
  // nor a customised section has no customisation.
  if (!customisation || !customisation->HasPublisherCustomization()) {
    delete m_FloatingToolbar;
    m_FloatingToolbar = nullptr;
    return false;
  }
  if (!customisation->getToolBarGraphics()) {
    LoadToolbarBtnSkin();
    PostBookViewRedraw();
    return true;
  }
  const PPx::CFString skin = customisation->getToolBarSkin();
  const PPx::CFString skinsDir = customisation->GetSkinsDir(false);
  const std::string name = SkinFileName(skin.GetUtf8());
  const fs::path local = fs::path(skinsDir.GetUtf8()) / name;
  // The archive is read only where its book may reach, and its copy lives
  // only inside the cache folder.
  const lt::BookScope scope = lt::BookScope::OfBase(customisation->getPackageLocation().GetUtf8());
  if (name.empty() || !LiesInside(local, StringFunc::GetCacheDir().GetUtf8()) ||
      !scope.MayRead(skin.GetUtf8())) {
    g_warning("skin archive %s refused", skin.GetUtf8().c_str());
    FinishAppearance(PPx::CFString());
    return true;
  }
  VerifyFilePath(CFAString(skinsDir));
  PPx::CFString archive = PPx::CFString::FromUtf8(local.string());
  std::error_code ec;
  if (!fs::exists(local, ec)) {
    if (CFileInfo(CFAString(skin)).IsRemoteFile()) {
      auto* download =
          new SkinDownload(skin, archive, GetRef(), m_AppearanceRequest, scope.MayGo());
      download->Resume();
      return true;
    }
    archive = skin;
  }
  FinishAppearance(archive);
  return true;
}

void CMainframe::CompleteSkinDownload(unsigned request, const PPx::CFString& archive) {
  // A later book's appearance has been asked for meanwhile.
  if (request != m_AppearanceRequest) return;
  FinishAppearance(archive);
}

void CMainframe::FinishAppearance(const PPx::CFString& archive) {
  CBookCustomization* customisation = GetCurrentBookCustomization(GetSysWindow());
  if (customisation && !archive.IsEmpty()) {
    // The archive unpacks beside its own copy: the folder named in its header
    // goes into the book's folder of customised files, replacing what is
    // there file by file.
    fs::path skins = fs::path(customisation->GetSkinsDir(false).GetUtf8()).parent_path();
    fs::path folder = skins.parent_path();
    // Only a book folder inside the cache takes merged files: the program's
    // own default skins folder never does.
    if (!LiesInside(folder, StringFunc::GetCacheDir().GetUtf8())) {
      g_warning("skins folder %s lies outside the cache", folder.c_str());
      LoadToolbarBtnSkin();
      PostBookViewRedraw();
      return;
    }
    std::string temp = (folder / ".skin-unpack-XXXXXX").string();
    if (::mkdtemp(temp.data())) {
      // The archive comes with the book and may unpack to the limits of
      // any: the unpack, the merge and the clean-up run on a thread of
      // their own. A short one is waited for as it is; a longer one turns
      // the main loop meanwhile, so that the windows answer, and a quit or
      // the window's close stops the unpack.
      ExtractBook unpacker;
      std::mutex lock;
      std::condition_variable ended;
      std::atomic<bool> done{false};
      std::thread worker([&unpacker, &lock, &ended, &done, archive, temp, folder] {
        std::error_code ec;
        int rc = unpacker.DoExtract(archive, PPx::CFString::FromUtf8(temp));
        if (rc == ExtractBook::kExtracted) {
          for (const auto& entry : fs::directory_iterator(temp, ec))
            if (entry.is_directory(ec) && !entry.is_symlink(ec))
              MergeInto(entry.path(), folder / entry.path().filename());
        } else {
          g_debug("skin archive %s not unpacked (%d)", archive.GetUtf8().c_str(), rc);
        }
        fs::remove_all(temp, ec);
        {
          std::lock_guard<std::mutex> hold(lock);
          done = true;
        }
        ended.notify_all();
        g_main_context_wakeup(nullptr);
      });
      {
        std::unique_lock<std::mutex> hold(lock);
        ended.wait_for(hold, kSkinUnpackQuietWait, [&done] { return done.load(); });
      }
      if (!done) {
        lt::event::ModalLoop modal([&unpacker] { unpacker.StopExtracting(); });
        HeldWindowCloses closes([&unpacker] { unpacker.StopExtracting(); });
        while (!done) {
          lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 40);
          if (LThread::AnyThreadReady()) LThread::Yield();
        }
      }
      worker.join();
    }
  }
  LoadToolbarBtnSkin();
  PostBookViewRedraw();
}

void CMainframe::LoadToolbarBtnSkin() {
  CBookCustomization* customisation = GetCurrentBookCustomization(GetSysWindow());
  if (!customisation || !customisation->getHideEBook()) return;
  delete m_FloatingToolbar;
  m_FloatingToolbar = CCustomBtnWin::GetANewWindow();
  if (!m_FloatingToolbar) return;
  m_FloatingToolbar->SetupButtons(customisation, GetSysWindow());
  m_FloatingToolbar->Show();
}

void CMainframe::PostBookViewRedraw() {
  if (!m_FlipView) return;
  PPx::SysCarbonEvent redraw(kEventClassFlipview, kFlipviewRedraw);
  redraw.SetParameter(kEventParamPostTarget, typeEventTargetRef, m_FlipView->GetRef());
  lt::event::PostEvent(redraw, kEventPriorityStandard);
}

// ---- HdTb ----

void CMainframe::InstallToolbarCommand() {
  const OSType command = FourCC("HdTb");
  m_Handlers.push_back(PPx::InstallCommandHandler(*this, command, [this](PPx::SysCarbonEvent&) {
    GtkToolbar* toolbar = GetWindowToolbar(GetSysWindow());
    if (m_FloatingToolbar || !toolbar) return;
    gtk_widget_set_visible(GTK_WIDGET(toolbar), !gtk_widget_get_visible(GTK_WIDGET(toolbar)));
    PostViewUpdate();
  }));
  // The menu item reads "Hide Toolbar" or "Show Toolbar" as the toolbar is;
  // both texts carry the item's mnemonic.
  m_Handlers.push_back(InstallHandler(
      {{kEventClassCommand, kEventCommandUpdateStatus}},
      [this, command](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) -> OSStatus {
        if (PPx::GetCommandID(e) != command) return eventNotHandledErr;
        GtkToolbar* toolbar = GetWindowToolbar(GetSysWindow());
        const bool enabled = !m_FloatingToolbar && toolbar;
        if (GtkWidget* item = PPx::GetCommandMenuItem(e)) {
          gtk_widget_set_sensitive(item, enabled);
          if (toolbar) {
            gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), TRUE);
            gtk_menu_item_set_label(
                GTK_MENU_ITEM(item),
                GetStringFromResource(2344, gtk_widget_get_visible(GTK_WIDGET(toolbar)) ? 19 : 20,
                                      false)
                    .GetUtf8()
                    .c_str());
          }
        }
        return noErr;
      }));
}
