// The panels at the screen's lower right that announce new books, one at a
// time: an offer "is available for download", a book "is available for
// viewing". Each closes 10 s after it opened unless the pointer rests on it,
// and the next waiting item follows.
#pragma once
#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/InfoBook.h"
#include "library/app/SubscriptionCheck.h"

namespace lt::library {

inline constexpr const char* kPanelTitle = "Mac Leafturner Library";
// The panel's smallest size; it grows to hold its buttons' texts.
inline constexpr int kPanelWidth = 220, kPanelHeight = 120;
inline constexpr unsigned kPanelSeconds = 10;

class DownloadNotification {
 public:
  // What the panels ask of the application controller.
  struct Host {
    std::function<void(const Downloadable&)> downloadBook;
    // Automatic downloads: offers nobody asked for one by one, queued at
    // once without alerts about those already downloading.
    std::function<void(const std::vector<Downloadable>&)> downloadInBackground;
    // Opens the book in the viewer, which marks it read once it has taken it.
    std::function<void(const std::string& target, bool online, const std::string& param,
                       const std::shared_ptr<InfoBook>& book)>
        launchViewer;
    std::function<void(const std::string& url)> openUrl;
    std::function<int(const std::string& title, const std::string& message,
                      const std::vector<std::string>& buttons)>
        alert;
    // Fetches an http or https image; done gets its bytes, null on failure.
    std::function<void(const std::string& url, std::function<void(InfoBook::Bytes)> done)>
        fetchImage;
  };

  explicit DownloadNotification(Host host);
  ~DownloadNotification();
  DownloadNotification(const DownloadNotification&) = delete;
  DownloadNotification& operator=(const DownloadNotification&) = delete;

  void showDownloadable(const std::vector<Downloadable>& offers);
  void displayDownloadableBook(const Downloadable& offer);
  void showReadable(const std::vector<std::shared_ptr<InfoBook>>& books);
  void showReadableBook(const std::shared_ptr<InfoBook>& book);
  bool finishNotify() const;
  void removeNotificationFor(const std::shared_ptr<InfoBook>& book);
  static bool downloadNotifyOption();
  static bool downloadAutoOption();

  // Actions of the open panel's buttons and tick box.
  void downloadBook();
  void downloadableInfo();
  void setAutoDownload(bool on);
  void readBook();
  void readableInfo();
  void setNotifyOption(bool on);
  void closePanel();

  void tryOpenNextNotification();

  // The open panel and its parts, for the views' tests.
  GtkWidget* notificationPanel() const { return m_notificationPanel; }
  GtkWidget* readButton() const { return m_readButton; }
  GtkWidget* infoButton() const { return m_infoButton; }
  GtkWidget* stopPrompt() const { return m_stopPrompt; }
  GtkWidget* message() const { return m_message; }
  bool clearToDisplay() const { return m_clearToDisplay; }
  std::size_t waitingDownloads() const { return m_bookToDownload.size(); }
  std::size_t waitingReadable() const { return m_bookToRead.size(); }

 private:
  void displayDownloadPanel(const Downloadable& offer);
  void displayReadPanel(const std::shared_ptr<InfoBook>& book);
  GtkWidget* BuildPanel(const std::string& text, const char* button, int buttonWidth, int buttonX,
                        bool withInfo, const char* tick);
  void SetCover(InfoBook::Bytes bytes);
  void CloseCurrent();
  void StartTimer();
  static gboolean closePanelAuto(gpointer self);

  Host m_host;
  std::deque<Downloadable> m_bookToDownload;
  std::deque<std::shared_ptr<InfoBook>> m_bookToRead;
  GtkWidget* m_notificationPanel = nullptr;
  GtkWidget* m_panelView = nullptr;
  GtkWidget* m_message = nullptr;
  GtkWidget* m_readButton = nullptr;
  GtkWidget* m_infoButton = nullptr;
  GtkWidget* m_stopPrompt = nullptr;
  GtkWidget* m_thumb = nullptr;
  GdkPixbuf* m_tempThumbnail = nullptr;
  GdkPixbuf* m_defaultImage = nullptr;
  std::shared_ptr<InfoBook> m_book;
  Downloadable m_downloadable;
  guint m_timer = 0;
  bool m_clearToDisplay = true;
  bool m_isClosedAuto = false;
  // Pending cover fetches drop their result once the panel they were for is gone.
  std::shared_ptr<int> m_panelToken;
};

}  // namespace lt::library
