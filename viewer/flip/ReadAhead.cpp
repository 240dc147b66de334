/*
 * Chooses which pages to fetch ahead and in what order, without knowing how they are held. Step
 * fixes the frontiers and limits of a fresh walk, then tries the primary range and turns to the
 * secondary one only when the primary finds nothing to do. Both indices persist between calls.
 */
#include "viewer/flip/ReadAhead.h"

void CReadAhead::Frontiers(ESide landing, int leftPage, int rightPage, bool standard, int& a,
                           int& b, int& step) {
  // Landing left on pages 10 and 11 in the standard direction gives a = 11, b = 10, step = 1.
  if (landing == eRightSide) {
    a = leftPage;
    b = rightPage;
    step = standard ? -1 : 1;
  } else {
    a = rightPage;
    b = leftPage;
    step = standard ? 1 : -1;
  }
}

bool CReadAhead::Step(IReadAheadPages& pages, int a, int b, int step) {
  if (!m_Started) {
    m_PrimaryIndex = m_SecondaryIndex = 1;
    if (pages.PrimaryEnabled()) {
      // Capacities 4 and 20 give halves of 2 and 12 and a total of 24.
      m_PrimaryHalf = (pages.PrimaryCapacity() + 1) / 2;
      m_Total = pages.PrimaryCapacity() + pages.SecondaryCapacity();
    } else {
      // Below every index, so the secondary walk skips nothing.
      m_PrimaryHalf = -1;
      m_Total = pages.SecondaryCapacity();
    }
    m_SecondaryHalf = (m_Total + 1) / 2;
    m_FrontierA = a;
    m_FrontierB = b;
    m_Step = step;
    m_Started = true;
  }
  bool worked = false;
  if (pages.PrimaryEnabled()) worked = PrimaryStep(pages);
  if (!worked && pages.SecondaryEnabled()) worked = SecondaryStep(pages);
  return worked;
}

bool CReadAhead::PrimaryStep(IReadAheadPages& pages) {
  const int capacity = pages.PrimaryCapacity();
  while (m_PrimaryIndex <= capacity) {
    // From frontiers 11 and 10 with step 1, the order is 12, 13, then behind the reader 9, 8.
    const int page = m_PrimaryIndex <= m_PrimaryHalf
                         ? m_FrontierA + m_Step * m_PrimaryIndex
                         : m_FrontierB + m_Step * (m_PrimaryHalf - m_PrimaryIndex);
    if (pages.PageExists(page)) {
      if (!pages.PrimaryHolds(page)) {
        pages.PrimaryHold(page);
        // The index stays, so the next call checks the same page's widget.
        return true;
      }
      if (!pages.WidgetLoaded(page) && !pages.Unloadable(page)) {
        pages.LoadWidget(page);
        return true;
      }
    }
    ++m_PrimaryIndex;
  }
  return false;
}

bool CReadAhead::SecondaryStep(IReadAheadPages& pages) {
  while (m_SecondaryIndex <= m_Total) {
    int page = 0;
    bool used;
    if (m_SecondaryIndex <= m_SecondaryHalf) {
      page = m_FrontierA + m_Step * m_SecondaryIndex;
      // Skips the pages nearest each frontier, which the primary range covers: 14 to 23 come
      // first, then 7 downwards.
      used = m_SecondaryIndex > m_PrimaryHalf;
    } else {
      page = m_FrontierB + m_Step * (m_SecondaryHalf - m_SecondaryIndex);
      used = m_SecondaryIndex - m_SecondaryHalf > m_PrimaryHalf;
    }
    if (used && pages.PageExists(page)) {
      if (!pages.SecondaryHolds(page)) {
        pages.SecondaryHold(page);
        return true;
      }
      if (!pages.ImageLoaded(page) && !pages.Unloadable(page)) {
        pages.LoadImage(page);
        return true;
      }
    }
    ++m_SecondaryIndex;
  }
  return false;
}
