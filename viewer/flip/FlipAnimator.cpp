/*
 * Runs the page turns of the open book: flips are queued, moved frame by frame, merged when they
 * cross, landed and drawn. ActivateNewActors takes a flip from the queue into the side list that
 * matches its page corner, FrameAdvanced moves the free flips, MoveFlipsTo moves a held one, and
 * ComposeFrame draws both lists over the still book. The head of each side list is the outermost
 * flip and the tail the one nearest the spine; merging, landing and drawing rely on that order.
 * The flags m_Holding and m_Dirty and the count m_IdleFrames decide when to draw and when to
 * sleep.
 */
#include "viewer/flip/FlipAnimator.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/threads/Thread.h"
#include "viewer/flip/AnimationThread.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/pages/Cache.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"

namespace {

constexpr RGBColor kSpineColour{0x7DFF, 0x7DFF, 0x7DFF};
// The first step after a sleep covers this many ticks (1/30 s).
constexpr int kFirstStepTicks = 20;

CFlip* AsFlip(CObject* object) { return dynamic_cast<CFlip*>(object); }

// The book view as host of its animator's flips.
class CFlipviewHost : public IFlipHost {
 public:
  explicit CFlipviewHost(CCustomFlipview* view) : m_View(view) {}

  CFlipGL* GetHostFlipGL() override { return m_View->getFlipGL(); }
  int GetSpineX() override { return m_View->getGeometry().spineX; }
  int GetPageBottom() override { return m_View->getGeometry().pageBottom; }
  int GetHostPageWidth() override { return m_View->getGeometry().pageWidth; }
  int GetHostPageHeight() override { return m_View->getGeometry().pageHeight; }
  int GetBookLeft() override { return m_View->getGeometry().book.left; }
  bool IsStandardDirection() override { return m_View->getStandardDirection(); }
  int GetDefaultFlipSpeed() override { return CCustomFlipview::getDefaultSpeed(); }
  void DrawBaseUnderFlips() override { m_View->DrawBaseDuringFlip(nullptr); }
  void FlipLifting(CFlip* flip, ESide side) override {
    if (CFlipObserver* observer = m_View->getObserver()) observer->NotifyFlipLifting(flip, side);
  }
  void FlipLanding(CFlip* flip, ESide side) override {
    if (CFlipObserver* observer = m_View->getObserver()) observer->NotifyFlipLanding(flip, side);
  }
  void PrepareFlipFace(PageParameters* record, int pageNo) override {
    m_View->PreparePageParam(record, pageNo, eUsageFlipping, true);
  }
  void ListenToFace(PageParameters* record) override {
    m_View->AddImageListener(record, eUsageFlipping);
  }
  void StopListeningToFace(PageParameters* record) override { m_View->RemoveImageListener(record); }
  void ReleaseFlipFace(PageParameters* record) override {
    m_View->ReleaseFlipFace(record);
    *record = PageParameters{};
  }

 private:
  CCustomFlipview* m_View;
};

}  // namespace

// Counts from the first call, and the added 1 makes the count start at 1: the frame code reads a
// stored tick of 0 as "clock not started".
std::int64_t CFlipAnimator::Ticks() {
  static const gint64 epoch = g_get_monotonic_time();
  return (g_get_monotonic_time() - epoch) * kTicksPerSecond / 1000000 + 1;
}

CFlipAnimator::CFlipAnimator() : m_FlipList(new CFlipList) {}

// The flips go first because ReleaseAllFlips walks the side lists through m_FlipList, and their
// destructors still need the host to give back their faces.
CFlipAnimator::~CFlipAnimator() {
  ReleaseAllFlips();
  delete m_FlipList;
}

// A host in m_Host wins; otherwise an adapter is built for the current stage and kept until the
// stage changes. Flips store the raw pointer they get from here, so a host has to outlive the
// flips made with it.
IFlipHost* CFlipAnimator::GetHost() {
  if (m_Host) return m_Host;
  // The book view that is the stage, for as long as it is.
  CStageCtrl* stage = getView();
  if (m_OwnHostStage != stage) {
    m_OwnHost.reset();
    m_OwnHostStage = stage;
    if (auto* view = dynamic_cast<CCustomFlipview*>(stage))
      m_OwnHost = std::make_unique<CFlipviewHost>(view);
  }
  if (m_OwnHost) return m_OwnHost.get();
  return dynamic_cast<IFlipHost*>(stage);
}

// Drops every flip without a landing notice. Each one leaves its list before it is deleted, so the
// lists hold no dangling pointer at any moment.
void CFlipAnimator::ReleaseAllFlips() {
  CObList* queued = m_NewActors.Lock();
  while (!queued->IsEmpty()) delete queued->RemoveHead();
  m_NewActors.Unlock();
  CFlipList* list = LockLists();
  while (list->GetCount() > 0) {
    CFlip* flip = list->Get(0);
    list->Delete(0);
    delete flip;
  }
  UnlockLists();
  m_Holding = false;
}

// Takes the left lock before the right one; keep this order wherever both are held, or two threads
// could block each other. The returned sequence is the shared m_FlipList, to be used only until
// UnlockLists.
CFlipList* CFlipAnimator::LockLists() {
  CObList* left = m_LeftList.Lock();
  CObList* right = m_RightList.Lock();
  m_FlipList->SetLists(left, right);
  return m_FlipList;
}

void CFlipAnimator::UnlockLists() {
  m_RightList.Unlock();
  m_LeftList.Unlock();
}

// ------------------------------------------------------------ main thread

CFlip* CFlipAnimator::NewFlip(unsigned char held, EFlipDir direction, int pagesCarried, int speed) {
  // Both directions start 11 units from the edge they leave. With a range of 1000 a flip to the
  // left starts at int(990 - 1.5) = 988, and the right edge counts as reached at 999. ReSize must
  // have set m_Range before.
  int position = direction == eFlipToRight ? 11 : int(double(m_Range - 10) - 1.5);
  auto* flip = new CFlip(GetHost(), held, direction, position, pagesCarried, speed);
  if (held) m_Holding = true;
  return flip;
}

void CFlipAnimator::ReSize() {
  IFlipHost* host = GetHost();
  if (!host) return;
  // Positions are measured across both pages: a page width of 500 gives a range of 1000 and a gap
  // of 62.
  m_Range = 2 * host->GetHostPageWidth();
  m_Gap = m_Range / 16;
}

// Looks at the side lists only; flips still waiting in the queue do not count.
EFlipDir CFlipAnimator::DetermineAllFlipDir() {
  CFlipList* list = LockLists();
  int count = list->GetCount();
  EFlipDir result = eFlipBothWays;
  for (int i = 0; i < count; ++i) {
    EFlipDir d = list->Get(i)->getDirection();
    if (i == 0)
      result = d;
    else if (d != result) {
      result = eFlipBothWays;
      break;
    }
  }
  UnlockLists();
  return result;
}

// Composes even when nothing is marked dirty, and does not pace, unlike PaintFrameChanged.
void CFlipAnimator::paintFrameChanged() { ComposeFrame(); }

void CFlipAnimator::BeginNavigation(unsigned char interactive) {
  // The first frame of a run covers the time since the run was asked for.
  if (m_LastTick == 0 && m_RunStartTick == 0) m_RunStartTick = FrameClock();
  if (!interactive && m_Holding) {
    // The caller waits until every flip has landed, and no mouse can move a
    // held page meanwhile: the held page goes on by itself.
    CObList* queued = m_NewActors.Lock();
    for (POSITION pos = queued->GetHeadPosition(); pos;)
      if (CFlip* flip = AsFlip(queued->GetNext(pos))) flip->setHeld(false);
    m_NewActors.Unlock();
    CFlipList* list = LockLists();
    for (int i = 0, n = list->GetCount(); i < n; ++i) list->Get(i)->setHeld(false);
    UnlockLists();
    m_Holding = false;
    m_IdleFrames = 0;
    // A thread asleep over the held page wakes for the run.
  }
  // Read here because GTK belongs to the main thread; PaceFrame on the animation thread uses the
  // stored value.
  m_FrameIntervalMs = DisplayFrameInterval();
  CCustomAnimator::BeginNavigation(interactive);
}

// GDK gives the rate in thousandths of a hertz, or 0 when unknown: 60000 becomes 1e6 / 60000 =
// 16.67 ms. Without a realized widget, or with a rate outside 24 to 500 Hz, 60 Hz is assumed.
double CFlipAnimator::DisplayFrameInterval() {
  CStageCtrl* stage = getView();
  GtkWidget* widget = stage ? stage->GetSysView() : nullptr;
  if (widget && gtk_widget_get_realized(widget)) {
    GdkWindow* window = gtk_widget_get_window(widget);
    GdkMonitor* monitor =
        window ? gdk_display_get_monitor_at_window(gtk_widget_get_display(widget), window)
               : nullptr;
    int milliHz = monitor ? gdk_monitor_get_refresh_rate(monitor) : 0;
    if (milliHz >= 24000 && milliHz <= 500000) return 1e6 / milliHz;
  }
  return 1000.0 / 60.0;
}

// ------------------------------------------------------ animation thread

void CFlipAnimator::ActivateNewActors(CObList* newActors) {
  // Handles just the head of the queue. A flip that may not start yet stays there and holds back
  // those behind it, so pages lift in the order they were queued.
  CObject* head = newActors->GetHead();
  CFlip* flip = AsFlip(head);
  if (!flip) {
    // Only flips can be animated here.
    delete newActors->RemoveHead();
    return;
  }
  ESide side = flip->CurrentSide();
  if (flip->IsHeld()) m_Holding = true;
  CThreadObList& sideList = side == eRightSide ? m_RightList : m_LeftList;
  CObList* list = sideList.Lock();
  CFlip* last = AsFlip(list->GetHead());
  // A new flip waits until the last one lifted on its side is more than m_Gap away: with a gap of
  // 62, a flip at 988 starts once the other is at 925 or less. While a page is held the wait is
  // skipped, since a held page does not advance and the gap might never open.
  bool activate = !last || m_Holding || std::abs(last->getPosition() - flip->getPosition()) > m_Gap;
  if (activate) {
    newActors->RemoveHead();
    // A starting flip lies nearest the outer edge, so it becomes the head.
    list->AddHead(flip);
  }
  sideList.Unlock();
  if (!activate) return;
  m_Dirty = true;
  // Called after the side list is unlocked, so the observer does not run under that lock.
  if (IFlipHost* host = GetHost()) host->FlipLifting(flip, side);
}

// One time step; true while flips remain. The order matters: flips move, crossed ones merge, those
// at an edge land, and only the survivors change lists at the spine.
bool CFlipAnimator::FrameAdvanced() {
  std::int64_t now = FrameClock();
  if (m_LastTick == 0)
    m_LastTick = m_RunStartTick ? std::min(m_RunStartTick, now) : now - kFirstStepTicks;
  // The start tick serves a single frame; later frames measure from m_LastTick.
  m_RunStartTick = 0;
  m_Elapsed = int(now - m_LastTick);

  CFlipList* list = LockLists();
  bool freeMoved = false;
  for (int i = 0, n = list->GetCount(); i < n; ++i) {
    CFlip* flip = list->Get(i);
    // A held flip follows the mouse through MoveFlipsTo, not the clock.
    if (flip->IsHeld()) continue;
    flip->Advance(m_Range, m_Elapsed);
    freeMoved = true;
  }
  CheckForCrossedFlips(list);
  bool landed = DeleteLandedFlips(list);
  bool remain = list->GetCount() > 0;
  if (remain) CheckForVerticalCrossover(list);
  UnlockLists();

  // A landed page now belongs to the still book, so the base is redrawn before ComposeFrame copies
  // it. Both calls wait until the lists are unlocked, as UpdateHolding takes the queue lock and
  // then the list locks itself.
  if (landed) {
    UpdateHolding();
    if (IFlipHost* host = GetHost()) host->DrawBaseUnderFlips();
  }
  m_LastTick = now;
  // Counts frames in which no free flip moved; SuspendAnimation sleeps once there are too many.
  m_IdleFrames = freeMoved ? 0 : m_IdleFrames + 1;
  if (freeMoved || landed) m_Dirty = true;
  return remain;
}

// Neighbours in the sequence must rise in position. A pair that has met or passed is merged into
// its first flip, and the inner loop then tests the result against the next neighbour, so a whole
// pile can collapse in one call.
void CFlipAnimator::CheckForCrossedFlips(CFlipList* flipList) {
  for (int i = 0; i < flipList->GetCount() - 1; ++i) {
    while (i < flipList->GetCount() - 1) {
      CFlip* a = flipList->Get(i);
      CFlip* b = flipList->Get(i + 1);
      if (b->getPosition() > a->getPosition()) break;
      // Two flips that ran against each other go on to the side whose list the first one is in.
      if (a->getDirection() != b->getDirection())
        a->setDirection(flipList->InLeftList(i) ? eFlipToLeft : eFlipToRight);
      // A held page stays where the mouse has it; two free ones meet halfway, so 520 and 500 give
      // 510.
      int merged = a->IsHeld()   ? a->getPosition()
                   : b->IsHeld() ? b->getPosition()
                                 : (a->getPosition() + b->getPosition()) / 2;
      CombineFlips(a, b, merged, a->getDirection());
      // Taken out of the list before it is deleted. Its destructor then releases the two inner
      // faces that CombineFlips left in it.
      flipList->Delete(i + 1);
      delete b;
      m_Dirty = true;
    }
  }
  CObList* left = flipList->getLeftList();
  CObList* right = flipList->getRightList();
  CFlip* leftTail = AsFlip(left->GetTail());
  // A fast flip can cross the whole book in one frame and still be in the list of the side it came
  // from. DeleteLandedFlips looks for it only in the list of the edge it reached, so it is moved
  // there first.
  if (leftTail && leftTail->getPosition() >= m_Range - 1) right->AddTail(left->RemoveTail());
  CFlip* rightTail = AsFlip(right->GetTail());
  if (rightTail && rightTail->getPosition() <= 0) left->AddTail(right->RemoveTail());
}

// Flip a lies left of b. The merged bundle shows a's left face and b's right face; the two faces
// between them are no longer seen, so listening to them stops and the swap hands them to b, which
// the caller deletes.
void CFlipAnimator::CombineFlips(CFlip* a, CFlip* b, int position, EFlipDir direction) {
  if (IFlipHost* host = GetHost()) {
    host->StopListeningToFace(&a->getRightFace());
    host->StopListeningToFace(&b->getLeftFace());
  }
  std::swap(a->getRightFace(), b->getRightFace());
  a->setHeld(a->IsHeld() || b->IsHeld());
  a->setDirection(direction);
  a->setPosition(position);
  a->setSpeed((a->getSpeed() + b->getSpeed()) / 2);
  // The count is of leaves beyond the first, hence the 1 for b's own leaf: 0 and 0 give 1, 2 and 3
  // give 6. The setter caps the sum, so 5 and 4 give 8.
  a->setPagesCarried(a->getPagesCarried() + b->getPagesCarried() + 1);
}

// Testing the heads is enough, because the outermost flip of each side is there. Held flips land
// too when the mouse takes them to an edge.
bool CFlipAnimator::DeleteLandedFlips(CFlipList* flipList) {
  IFlipHost* host = GetHost();
  bool landed = false;
  CObList* left = flipList->getLeftList();
  CObList* right = flipList->getRightList();
  while (!left->IsEmpty() && AsFlip(left->GetHead())->getPosition() <= 0) {
    CFlip* flip = AsFlip(left->RemoveHead());
    // The flip is already out of its list but still whole, so the observer can read its faces.
    // This runs under the list locks.
    if (host) host->FlipLanding(flip, eLeftSide);
    delete flip;
    landed = true;
  }
  while (!right->IsEmpty() && AsFlip(right->GetHead())->getPosition() >= m_Range - 1) {
    CFlip* flip = AsFlip(right->RemoveHead());
    if (host) host->FlipLanding(flip, eRightSide);
    delete flip;
    landed = true;
  }
  return landed;
}

// Only a tail can cross the spine next. The corner decides the side, not the position, and the new
// direction carries the page on to that side. A flip moved by the first loop has its corner on the
// right, so the second loop does not take it back.
void CFlipAnimator::CheckForVerticalCrossover(CFlipList* flipList) {
  CObList* left = flipList->getLeftList();
  CObList* right = flipList->getRightList();
  while (!left->IsEmpty() && AsFlip(left->GetTail())->CurrentSide() == eRightSide) {
    CFlip* flip = AsFlip(left->RemoveTail());
    flip->setDirection(eFlipToRight);
    right->AddTail(flip);
  }
  while (!right->IsEmpty() && AsFlip(right->GetTail())->CurrentSide() == eLeftSide) {
    CFlip* flip = AsFlip(right->RemoveTail());
    flip->setDirection(eFlipToLeft);
    left->AddTail(flip);
  }
}

// Only ever clears m_Holding, and only when no held flip is left. The queue is searched before the
// lists because flips pass from the one to the other: in the opposite order, a flip activated in
// between could be missed.
void CFlipAnimator::UpdateHolding() {
  if (!m_Holding) return;
  bool held = false;
  CObList* queued = m_NewActors.Lock();
  POSITION pos = queued->GetHeadPosition();
  while (pos && !held) {
    CFlip* flip = AsFlip(queued->GetNext(pos));
    held = flip && flip->IsHeld();
  }
  m_NewActors.Unlock();
  CFlipList* list = LockLists();
  for (int i = 0, n = list->GetCount(); i < n && !held; ++i) held = list->Get(i)->IsHeld();
  UnlockLists();
  if (!held) m_Holding = false;
}

void CFlipAnimator::MouseMove(Point point) {
  if (!m_Holding) return;
  IFlipHost* host = GetHost();
  // Subtracting the left edge of the book turns the view coordinate into a flip position.
  MoveFlipsTo(point.h - (host ? host->GetBookLeft() : 0));
}

// Moves the first held flip to x and returns true when no flip is left. x is not clamped: a mouse
// beyond the book gives a value below 0 or above the range, and the page then lands on that side.
bool CFlipAnimator::MoveFlipsTo(int x) {
  CFlipList* list = LockLists();
  bool moved = false;
  for (int i = 0, n = list->GetCount(); i < n; ++i) {
    CFlip* flip = list->Get(i);
    if (!flip->IsHeld()) continue;
    moved = flip->getPosition() != x;
    flip->setPosition(x);
    // Points to the side the page was on before the move; if the corner has passed the spine,
    // CheckForVerticalCrossover turns the direction round below.
    flip->setDirection(list->InLeftList(i) ? eFlipToLeft : eFlipToRight);
    break;
  }
  CheckForCrossedFlips(list);
  bool landed = DeleteLandedFlips(list);
  bool none = list->GetCount() == 0;
  if (!none)
    CheckForVerticalCrossover(list);
  else
    m_Holding = false;
  UnlockLists();
  if (landed) {
    UpdateHolding();
    if (IFlipHost* host = GetHost()) host->DrawBaseUnderFlips();
  }
  if (moved || landed) {
    m_Dirty = true;
    // The reader moved the page: this is no idle frame.
    m_IdleFrames = 0;
  }
  return none;
}

// x is relative to the spine, like the corners it is compared with: flips left of it go left, the
// others right.
void CFlipAnimator::SplitFlips(int x) {
  CFlipList* list = LockLists();
  int n = list->GetCount();
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    CFlip* flip = list->Get(i);
    EFlipDir d = flip->RelTipPosition().h < x ? eFlipToLeft : eFlipToRight;
    if (d != flip->getDirection()) changed = true;
    flip->setDirection(d);
  }
  // When the flips already part at x, all are sent one way instead. With x = -100 and corners at
  // -200 going left and 50 going right, nothing changes, so both go right.
  if (!changed)
    for (int i = 0; i < n; ++i) list->Get(i)->setDirection(x < 0 ? eFlipToRight : eFlipToLeft);
  UnlockLists();
  m_IdleFrames = 0;
}

// Frees held flips in the queue first and then in the lists, so one activated in between has
// already been let go. A queued flip keeps its direction; one in a list falls to the side it is
// on.
void CFlipAnimator::LetGoOfHeldFlips(int speed) {
  CObList* queued = getNewActors().Lock();
  for (POSITION pos = queued->GetHeadPosition(); pos;)
    if (CFlip* flip = AsFlip(queued->GetNext(pos)); flip && flip->IsHeld()) {
      flip->setHeld(false);
      flip->setSpeed(speed);
    }
  getNewActors().Unlock();
  CFlipList* list = LockLists();
  for (int i = 0, n = list->GetCount(); i < n; ++i) {
    CFlip* flip = list->Get(i);
    if (!flip->IsHeld()) continue;
    flip->setHeld(false);
    flip->setDirection(list->InLeftList(i) ? eFlipToLeft : eFlipToRight);
    flip->setSpeed(speed);
  }
  m_Holding = false;
  m_Dirty = true;
  UnlockLists();
}

// Lets one leaf go from the held page. A single page leaves as a whole; from a bundle a new free
// flip is split off while the rest stays held. Does nothing when no listed flip is held.
void CFlipAnimator::SeparateFlip(int direction, int speed) {
  EFlipDir dir = direction ? eFlipToRight : eFlipToLeft;
  IFlipHost* host = GetHost();
  CFlipList* list = LockLists();
  int index = -1;
  for (int i = 0, n = list->GetCount(); i < n && index < 0; ++i)
    if (list->Get(i)->IsHeld()) index = i;
  if (index < 0) {
    UnlockLists();
    return;
  }
  CFlip* held = list->Get(index);
  bool inLeft = list->InLeftList(index);
  if (held->getPagesCarried() == 0) {
    held->setHeld(false);
    held->setDirection(dir);
    held->setSpeed(speed);
    m_Holding = false;
  } else {
    // Derived from the page numbers rather than the old count, which may have been capped. Faces 4
    // and 9 are three leaves: 5 / 2 = 2, less 1 leaves 1 carried once a leaf has gone.
    int span = (held->getRightFace().pageNo - held->getLeftFace().pageNo) / 2;
    held->setPagesCarried(std::abs(span) - 1);
    bool standard = host ? host->IsStandardDirection() : true;
    // One unit apart, because equal positions would be merged again by CheckForCrossedFlips.
    int start = dir == eFlipToRight ? held->getPosition() + 1 : held->getPosition() - 1;
    auto* leaf = new CFlip(host, 0, dir, start, 0, speed);
    PageParameters* fresh[2];
    if (dir == eFlipToRight) {
      int former = held->getRightFace().pageNo;
      leaf->getRightFace() = held->getRightFace();
      // The leaf now owns what this record held; clearing it without a release keeps it from being
      // given back twice.
      held->getRightFace() = PageParameters{};
      if (host) {
        // In standard direction, a bundle with faces 4 and 9 gives off a leaf with 8 and 9 to the
        // right and keeps 4 and 7.
        host->PrepareFlipFace(&leaf->getLeftFace(), standard ? former - 1 : former + 1);
        host->PrepareFlipFace(&held->getRightFace(), standard ? former - 2 : former + 2);
      }
      fresh[0] = &leaf->getLeftFace();
      fresh[1] = &held->getRightFace();
    } else {
      int former = held->getLeftFace().pageNo;
      leaf->getLeftFace() = held->getLeftFace();
      held->getLeftFace() = PageParameters{};
      if (host) {
        // The mirror case: the leaf takes 4 and 5 to the left, and the bundle keeps 6 and 9.
        host->PrepareFlipFace(&leaf->getRightFace(), standard ? former + 1 : former - 1);
        host->PrepareFlipFace(&held->getLeftFace(), standard ? former + 2 : former - 2);
      }
      fresh[0] = &leaf->getRightFace();
      fresh[1] = &held->getLeftFace();
    }
    // The leaf goes beside the held flip in the held flip's own list, on the
    // side it leaves towards, so the lists stay in position order.
    CObList* own = inLeft ? list->getLeftList() : list->getRightList();
    POSITION at = own->Find(held);
    // Positions rise from head to tail in the left list and fall in the right one, so a leaf going
    // right belongs towards the tail only in the left list.
    bool towardsTail = (dir == eFlipToRight) == inLeft;
    if (towardsTail)
      own->InsertAfter(at, leaf);
    else
      own->InsertBefore(at, leaf);
    if (host) {
      host->ListenToFace(fresh[0]);
      host->ListenToFace(fresh[1]);
    }
  }
  UnlockLists();
  UpdateHolding();
  m_Dirty = true;
  m_IdleFrames = 0;
}

// Only a run with a held page may sleep; without one, the flips still have to land by themselves.
bool CFlipAnimator::SuspendAnimation() {
  if (!m_Holding) return false;
  IFlipHost* host = GetHost();
  CFlipGL* gl = host ? host->GetHostFlipGL() : nullptr;
  bool sleep = (gl && gl->OutSide()) || m_IdleFrames > kMaxIdleFrames;
  if (!sleep) return false;
  // Show the latest state before sleeping, and start the clock afresh on
  // waking so that free flips do not jump by the time slept.
  if (m_Dirty) ComposeFrame();
  m_LastTick = 0;
  m_RunStartTick = 0;
  m_NextFrameDue = 0;
  return true;
}

// Zeroed clocks make the next run start its timing and its frame schedule afresh.
void CFlipAnimator::PaintEnd(CObject*) {
  m_LastTick = 0;
  m_RunStartTick = 0;
  m_NextFrameDue = 0;
}

void CFlipAnimator::InteractiveListener(int command, long p1, long p2) {
  switch (command) {
    case kCmdRepaint:
      if (IFlipHost* host = GetHost()) host->DrawBaseUnderFlips();
      ComposeFrame();
      break;
    case kCmdMouseMoved:
      // For a mouse move p1 is the horizontal and p2 the vertical coordinate, while Point takes
      // the vertical one first.
      MouseMove(Point{short(p2), short(p1)});
      break;
    case kCmdSplit:
      SplitFlips(int(p1));
      break;
    case kCmdSeparate:
      SeparateFlip(p1 ? 1 : 0, int(p2));
      break;
    default:
      break;
  }
}

void CFlipAnimator::PaintFrameChanged() {
  // A frame in which nothing moved shows what is on the screen already.
  if (m_Dirty) ComposeFrame();
  PaceFrame();
}

void CFlipAnimator::PaceFrame() {
  // A call from another thread returns without sleeping, so the main thread is not held up.
  if (!m_Thread || LThread::GetCurrentThread() != static_cast<LThread*>(m_Thread)) return;
  gint64 now = g_get_monotonic_time();
  gint64 interval = std::llround(m_FrameIntervalMs * 1000.0);
  // Behind by more than a frame (the first frame, or a slow one): the
  // schedule restarts from now rather than rushing to catch up.
  if (m_NextFrameDue == 0 || now - m_NextFrameDue > interval) m_NextFrameDue = now;
  // Adding to the due time rather than to now makes up for work done: with a 16667 microsecond
  // interval and a call 3000 after the last due time, 13667 remain and the sleep is 14 ms.
  m_NextFrameDue += interval;
  gint64 wait = m_NextFrameDue - now;
  // Nothing of the animator is touched after the sleep.
  if (wait >= 500) m_Thread->Sleep((unsigned long)((wait + 500) / 1000));
}

// ------------------------------------------------------------ drawing

void CFlipAnimator::ComposeFrame() {
  IFlipHost* host = GetHost();
  CFlipGL* gl = host ? host->GetHostFlipGL() : nullptr;
  // Without a renderer m_Dirty stays set, so the frame is drawn once there is one.
  if (!gl) return;
  // Cleared before drawing, so a change made meanwhile marks the next frame instead of being lost.
  m_Dirty = false;
  gl->LockBackBuffer(1);
  // Starts from the still book in the other buffer, which removes the flips of the last frame.
  gl->ClearFromOtherBackBuffer();
  gl->BeginDrawing();
  DrawSideFlips(true);
  DrawSideFlips(false);
  int x = host->GetSpineX();
  int y = host->GetPageBottom() + gl->getOvershootSize();
  gl->DrawLine(x, y, x, y - host->GetHostPageHeight(), kSpineColour);
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
}

// Draws from the outer edge towards the spine, limiting each flip to bands beside the next one.
// ComposeFrame has made sure that host and renderer exist.
void CFlipAnimator::DrawSideFlips(bool left) {
  IFlipHost* host = GetHost();
  int pageHeight = host->GetHostPageHeight();
  CThreadObList& sideList = left ? m_LeftList : m_RightList;
  CObList* list = sideList.Lock();
  POSITION pos = list->GetHeadPosition();
  while (pos) {
    CFlip* flip = AsFlip(list->GetNext(pos));
    CFlip* next = pos ? AsFlip(list->GetAt(pos)) : nullptr;
    Point tip = flip->RelTipPosition();
    Rect band2{0, -1, 0, 0};
    int band1Bottom = pageHeight;
    Point nextTip{};
    if (next) {
      nextTip = next->RelTipPosition();
      // Near the page bottom the flip gets its full width again. Height 800 and a next tip at v =
      // 40 give top 730: band1 ends at 731 and band2 runs from 730 to 800, overlapping by one row.
      int top = std::clamp(pageHeight - nextTip.v - 30, 0, pageHeight);
      band2 = Rect{short(top), 0, short(pageHeight), short(std::abs(tip.h))};
      band1Bottom = top + 1;
    }
    // On the left, tips at -300 and -200 give a first band 100 wide; on the right, tips at 300 and
    // 200 give columns 200 to 300.
    if (left) {
      int right = next ? nextTip.h - tip.h : std::abs(tip.h);
      Rect band1{0, 0, short(band1Bottom), short(right)};
      DrawFlip(&flip->getRightFace(), flip->getPosition(), flip->getPagesCarried(), band1, band2);
    } else {
      Rect band1{0, short(next ? nextTip.h : 0), short(band1Bottom), short(tip.h)};
      DrawFlip(&flip->getLeftFace(), flip->getPosition(), flip->getPagesCarried(), band1, band2);
    }
  }
  sideList.Unlock();
}

void CFlipAnimator::DrawFlip(PageParameters* record, int position, int pagesCarried, Rect band1,
                             Rect band2) {
  IFlipHost* host = GetHost();
  CFlipGL* gl = host->GetHostFlipGL();
  // The face's own image is renewed only when the page image has been updated since, so an
  // unchanged page is not snapped again for each frame.
  if (record->pageImage && record->snapAge != record->pageImage->getLastUpdateAge())
    SnapOrigImage(record);
  if (!record->ownImage) return;
  int endColumn = host->GetHostPageWidth() + record->coverOverhang;
  gl->DrawFlip(record->ownImage, 0, endColumn, record->coverOverhang, position, pagesCarried, 1,
               band1, band2);
}

// Fills three values: the left bound, the right bound and a point at or right of the spine,
// widened by the leaves carried. With range 1000 and one flip on the right at 700 carrying 3, they
// are 700, 704 and 500 + 200 - 3 = 697.
void CFlipAnimator::GetThreePosition(int* out) {
  int smallest = 0xFFFFFF, largest = 0, nearest = 0xFFFFFF;
  int carriedLeft = 0, carriedRight = 0;
  for (int side = 0; side < 2; ++side) {
    CThreadObList& sideList = side == 0 ? m_LeftList : m_RightList;
    CObList* list = sideList.Lock();
    POSITION pos = list->GetHeadPosition();
    while (pos) {
      CFlip* flip = AsFlip(list->GetNext(pos));
      int p = flip->getPosition();
      smallest = std::min(smallest, p);
      largest = std::max(largest, p);
      int offset = p - m_Range / 2;
      if (std::abs(offset) < std::abs(nearest)) nearest = offset;
      int& carried = side == 0 ? carriedLeft : carriedRight;
      carried = std::max(carried, flip->getPagesCarried());
    }
    sideList.Unlock();
  }
  if (smallest > largest) {
    // No flip: a frame covers nothing but the spine, so the last one is
    // restored from the book.
    out[0] = out[2] = m_Range / 2;
    out[1] = m_Range / 2 + 1;
    return;
  }
  out[0] = smallest - carriedLeft;
  out[1] = largest + carriedRight + 1;
  // A nearest flip left of the spine has a negative offset, so the value stays at the spine.
  out[2] = m_Range / 2 + std::max(0, nearest - std::max(carriedLeft, carriedRight));
}
