// CFlip: one leaf (or a bundle of leaves) in flight across the open book, with
// the page records of its two faces; CFlipList: the animator's two side lists
// seen as one sequence ordered from the left edge of the book to the right.
// IFlipHost is what flips and the flip animator need of the book view.
#pragma once
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/PageParameters.h"

class CFlip;
class CFlipGL;
class CPage;

// Direction of a flip: 0 the right-hand page turns over to the left (position
// decreasing), 1 the left-hand page turns over to the right; 2 answers "no
// flip runs, or flips run both ways".
enum EFlipDir : int { eFlipToLeft = 0, eFlipToRight = 1, eFlipBothWays = 2 };

// The book view as its flips and its flip animator see it. The book view
// provides it; tests provide a small fake.
class IFlipHost {
 public:
  virtual ~IFlipHost() = default;

  // The renderer (null before it exists).
  virtual CFlipGL* GetHostFlipGL() = 0;
  // Geometry in view coordinates.
  virtual int GetSpineX() = 0;
  virtual int GetPageBottom() = 0;
  virtual int GetHostPageWidth() = 0;
  virtual int GetHostPageHeight() = 0;
  // Left edge of the rectangle of the two pages.
  virtual int GetBookLeft() = 0;
  // The right page carries the even page number.
  virtual bool IsStandardDirection() = 0;
  // The speed a flip made with speed -1 takes.
  virtual int GetDefaultFlipSpeed() { return 1840; }

  // Redraws the static book under the flips into back buffer 0.
  virtual void DrawBaseUnderFlips() = 0;
  // The flip observer's notices.
  virtual void FlipLifting(CFlip* flip, ESide side) = 0;
  virtual void FlipLanding(CFlip* flip, ESide side) = 0;
  // Fills a flip face for a page number (widget and image held, usage 1).
  virtual void PrepareFlipFace(PageParameters* record, int pageNo) = 0;
  // Starts or stops listening to the image of a face's page.
  virtual void ListenToFace(PageParameters* record) = 0;
  virtual void StopListeningToFace(PageParameters* record) = 0;
  // Gives back what a face holds: its widget hold, its own image, and its
  // page image hold (handed to the flip observer's flip cache). The record is
  // left empty.
  virtual void ReleaseFlipFace(PageParameters* record) = 0;
};

class CFlip : public CObject {
 public:
  static constexpr int kMaxPagesCarried = 8;

  // held is normalised to 0 or 1, pagesCarried clamped to 0 .. 8; speed -1
  // stands for the host's default speed. The creator fills the two records.
  CFlip(IFlipHost* host, unsigned char held, EFlipDir direction, int position, int pagesCarried,
        int speed);
  // Releases both records, the right face first.
  ~CFlip() override;
  CFlip(const CFlip&) = delete;
  CFlip& operator=(const CFlip&) = delete;

  // The page corner relative to (spine x, page bottom y); h < 0 left of the
  // spine.
  Point RelTipPosition() const;
  // Right when the relative tip's h is at least 1.
  ESide CurrentSide() const;

  IFlipHost* getHost() const { return m_Host; }
  int getPosition() const { return m_Position; }
  void setPosition(int position) { m_Position = position; }
  int getPagesCarried() const { return m_PagesCarried; }
  void setPagesCarried(int pages);
  EFlipDir getDirection() const { return m_Direction; }
  void setDirection(EFlipDir direction) { m_Direction = direction; }
  int getSpeed() const { return m_Speed; }
  void setSpeed(int speed) { m_Speed = speed > 0 ? speed : 1; }
  bool IsHeld() const { return m_Held; }
  void setHeld(bool held) { m_Held = held; }

  // Face up while the leaf lies on the right half (the right-hand page when
  // the flip lands on the right), and the face up on the left half.
  PageParameters& getLeftFace() { return m_LeftFace; }
  PageParameters& getRightFace() { return m_RightFace; }

  // Moves the flip by range x elapsed / speed (at least 1) in its direction,
  // carrying the remainder of the division to the next frame so that the
  // flip keeps to its speed however the frames fall; clamps to 0 .. range.
  void Advance(int range, long long elapsed);

 private:
  IFlipHost* m_Host;
  int m_Position;
  int m_PagesCarried;
  PageParameters m_LeftFace;
  PageParameters m_RightFace;
  EFlipDir m_Direction;
  int m_Speed;
  bool m_Held;
  // Part of a position unit left over by the last step, in 1/speed.
  long long m_Carry = 0;
};

// The two side lists (not owned) as one sequence: index i below the left
// list's count is the i-th flip of the left list from its head; a larger i
// is the flip (count - i - 1) from the head of the right list.
class CFlipList : public CObject {
 public:
  void SetLists(CObList* left, CObList* right) {
    m_Left = left;
    m_Right = right;
  }
  CObList* getLeftList() const { return m_Left; }
  CObList* getRightList() const { return m_Right; }

  int GetCount() const;
  // Null outside 0 .. count - 1.
  CFlip* Get(int index) const;
  // Takes the flip out of its list without deleting it.
  void Delete(int index);
  // True when the flip at index is in the left list.
  bool InLeftList(int index) const { return m_Left && index >= 0 && index < m_Left->GetCount(); }

 private:
  // The list and position of index, or false.
  bool Locate(int index, CObList*& list, POSITION& pos) const;

  CObList* m_Left = nullptr;
  CObList* m_Right = nullptr;
};
