// CCanvas: the drawing target that views and off-screen images hand to drawing
// code: one port or one cairo context (never both), and a recursive lock that
// serialises drawing into it between threads.
#pragma once
#include "platform/GraphicsTypes.h"
#include "platform/Port.h"
#include "viewer/core/ObList.h"
#include "viewer/core/XMutex.h"

class CCanvas : public CObject {
 public:
  CCanvas();
  ~CCanvas() override;
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;

  // Attaching one kind detaches the other. Neither is owned.
  void setCanvas(GrafPtr port);
  void setCanvas(CGContextRef context);

  // The context when one is set, else the port, else null; the owner knows
  // which kind it attached.
  void* Canvas() const;
  GrafPtr Port() const { return m_port; }
  CGContextRef Context() const { return m_context; }

  void Lock();
  void Unlock();

 private:
  CGContextRef m_context = nullptr;
  GrafPtr m_port = nullptr;
  XMutex m_lock;
};
