/*
 * Holds a borrowed port or context, each setter clearing the other pointer, and passes Lock and
 * Unlock to the member mutex.
 */
#include "viewer/core/Canvas.h"

CCanvas::CCanvas() = default;
CCanvas::~CCanvas() = default;

void CCanvas::setCanvas(GrafPtr port) {
  m_port = port;
  m_context = nullptr;
}

void CCanvas::setCanvas(CGContextRef context) {
  m_context = context;
  m_port = nullptr;
}

void* CCanvas::Canvas() const {
  if (m_context) return m_context;
  return m_port;
}

void CCanvas::Lock() { m_lock.lock(); }
void CCanvas::Unlock() { m_lock.unlock(); }
