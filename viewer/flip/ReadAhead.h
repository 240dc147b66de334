// The read-ahead walk of the prestreamer: from the two frontier pages outwards
// in the reading direction, first pages to hold with widget and image, then
// pages to hold by image only, at most one page started per call.
#pragma once
#include "viewer/package/ContentAttribute.h"

// What the walk needs of the book and the two caches.
class IReadAheadPages {
 public:
  virtual ~IReadAheadPages() = default;
  // The view's page range holds the number and the book has that page.
  virtual bool PageExists(int page) = 0;
  virtual bool PrimaryEnabled() = 0;
  virtual int PrimaryCapacity() = 0;
  virtual bool PrimaryHolds(int page) = 0;
  // Holds widget and image and gives the page to the primary cache.
  virtual void PrimaryHold(int page) = 0;
  virtual bool WidgetLoaded(int page) = 0;
  // Asks the page's widget to load.
  virtual void LoadWidget(int page) = 0;
  virtual bool SecondaryEnabled() = 0;
  virtual int SecondaryCapacity() = 0;
  virtual bool SecondaryHolds(int page) = 0;
  // Holds the image and gives the page to the secondary cache.
  virtual void SecondaryHold(int page) = 0;
  virtual bool ImageLoaded(int page) = 0;
  // Queues the image's load.
  virtual void LoadImage(int page) = 0;
  // Marked as not loadable: not asked again.
  virtual bool Unloadable(int page) = 0;
};

class CReadAhead {
 public:
  // The frontiers after the last landing: a is the page beyond which reading
  // is expected to continue, step the direction of reading.
  static void Frontiers(ESide landing, int leftPage, int rightPage, bool standard, int& a, int& b,
                        int& step);

  // Next call starts a fresh walk from the given frontiers.
  void Restart() { m_Started = false; }
  bool Started() const { return m_Started; }
  // One idle call: starts work on at most one page; true when it did.
  // Frontiers are read only when a fresh walk begins.
  bool Step(IReadAheadPages& pages, int a, int b, int step);

 private:
  bool PrimaryStep(IReadAheadPages& pages);
  bool SecondaryStep(IReadAheadPages& pages);

  bool m_Started = false;
  int m_PrimaryIndex = 1;
  int m_PrimaryHalf = 0;
  int m_SecondaryIndex = 1;
  int m_SecondaryHalf = 0;
  int m_Total = 0;
  int m_FrontierA = 0;
  int m_FrontierB = 0;
  int m_Step = 1;
};
