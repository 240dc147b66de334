// IBookWindow: the facts of a book window that lower layers read and set
// (the HTTP helpers mark a book that needed a proxy or a login; the address
// and reading direction of the open book). The viewer's main window
// implements it.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class IBookWindow {
 public:
  virtual ~IBookWindow() = default;

  // The book window shown in window; null for any other window.
  static IBookWindow* FromWindow(WindowRef window);

  virtual void SetProxyOrAuth(bool on) = 0;
  virtual bool IsProxyOrAuth() const = 0;
  virtual PPx::CFString GetCurrentBookUrl() const = 0;
  // The open book reads left to right (its standard-direction setting).
  virtual bool IsStandardDirection() const { return true; }
};
