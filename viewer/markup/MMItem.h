// CMMItem and its kinds CVideoItem (3) and CAudioItem (4): a clip on a
// markup page. Each finds its clip (a local file, a stream, or a copy in
// the cache when the book's server wants a proxy or a login) and fits
// itself like every item. CAudioItem shows a note icon and plays its sound
// under a mask until the sound ends or the mask is clicked. CVideoItem
// shows its movie's first picture in the page and plays the movie in its
// mask, over the page, with a bar of its own below it.
#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/events/Timer.h"
#include "platform/media/AudioStream.h"
#include "platform/media/VideoStream.h"
#include "viewer/core/Image.h"
#include "viewer/markup/Item.h"
#include "viewer/markup/MediaMask.h"

class CMMItem : public CPlainItem {
 public:
  CMMItem(CFAString path, Rect& bound, CView* parent, int kind)
      : CPlainItem(bound, false, false, CFAString(), parent), m_Path(path) {
    m_Type = kind;
  }
  CFAString getPath() const { return m_Path; }
  CFAString GetMMUrl() const { return m_Path; }
  // Whether the clip opened; a click on a clip without one does nothing.
  virtual bool HasMovie() const { return false; }
  // Puts the clip's mask over the book window; RemoveMask takes it away.
  virtual void SetMask() {}
  virtual void RemoveMask() {}
  // Audio starts at once; video waits for its bar's play button.
  virtual void StartToPlay() {}

 protected:
  // The file or address the clip plays from: the cached copy when the
  // book's server wants a proxy or a login (fetched now, with the page
  // load's cancel flag); empty when it cannot be had.
  std::string RetrieveMovieUri();
  // The window that shows the item's page.
  WindowRef ParentWindow() const;

  CFAString m_Path;
};

class CVideoItem : public CMMItem {
 public:
  CVideoItem(CFAString path, Rect& bound, CView* parent) : CMMItem(path, bound, parent, kVideo) {}
  ~CVideoItem() override;

  void Load() { RetrieveMovie(); }
  // Opens the movie and waits (at most kFirstFrameSeconds) until it is
  // paused at its first picture, keeps that picture (at most the item's
  // size) for the poster, and closes the movie again: a page of many movies
  // holds no player until one is played. A movie that fails, or has neither
  // a picture nor sound, is not playable.
  void RetrieveMovie();
  // False too once the movie failed while playing: it cannot play again.
  bool HasMovie() const override { return m_Playable && !m_Failed; }
  // The player, which exists only while the movie is played in its mask.
  VideoStream* GetMovie() const { return m_Movie.get(); }
  // Opens the movie anew and puts it and its bar over the item's place in
  // the book window, under a mask; the bar's play button starts it.
  void SetMask() override;
  // Stops the movie, takes the mask away and closes the player.
  void RemoveMask() override;
  CVideoMask* GetMask() const { return m_Mask.get(); }
  // Asks the page, through its event queue, to end the playing (the page
  // then calls RemoveMask).
  void PostEndOfPlay();
  // The item's place in the window's layer coordinates; false while the
  // page is not in a window.
  bool GetMovieRect(GdkRectangle& rect);

  // The poster, made at the first draw from the movie's first picture,
  // stretched to the bounds; nothing while the movie plays in its mask.
  void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) override;
  // The poster, when there is one.
  void Print(CCanvas* canvas, Point point, double scale) override;
  bool HasPoster() const { return m_Poster != nullptr; }

  static constexpr double kFirstFrameSeconds = 10;

 private:
  std::string m_Uri;
  bool m_Playable = false;
  bool m_Failed = false;
  std::unique_ptr<VideoStream> m_Movie;
  // The first picture, kept from loading until the poster is made.
  std::unique_ptr<CImage> m_FirstFrame;
  std::unique_ptr<CImage> m_Poster;
  std::unique_ptr<CVideoMask> m_Mask;
};

class CAudioItem : public CMMItem, private PPx::Timer {
 public:
  CAudioItem(CFAString path, Rect& bound, CView* parent) : CMMItem(path, bound, parent, kAudio) {}
  ~CAudioItem() override;

  void Load() { RetrieveMovie(); }
  void RetrieveMovie();
  bool HasMovie() const override { return m_Movie != nullptr; }
  // From the beginning at full volume; watched every 0.3 s after 0.1 s.
  void StartToPlay() override;
  // Halts the sound for good: the next tick ends the playing.
  void Stop();
  void SetMask() override;
  void RemoveMask() override;
  CAudioMask* GetMask() const { return m_Mask.get(); }
  bool IsPlaying() const { return IsInstalled(); }

  // The note icon, white left see-through, at the current bounds (the
  // original ones with useOriginal).
  void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) override;
  void Print(CCanvas* canvas, Point point, double scale) override;

 private:
  void DoTimer() override;

  std::unique_ptr<AudioStream> m_Movie;
  std::unique_ptr<CAudioMask> m_Mask;
};
