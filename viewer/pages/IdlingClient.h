// CIdlingClient: base of an idle client; registers with its idling server for
// its whole life and gets Wakeup at every idle tick the server dispatches.
#pragma once
#include "viewer/core/ObList.h"

class CIdlingServer;

class CIdlingClient : public CObject {
 public:
  explicit CIdlingClient(CIdlingServer* server);
  ~CIdlingClient() override;
  CIdlingClient(const CIdlingClient&) = delete;
  CIdlingClient& operator=(const CIdlingClient&) = delete;

  virtual void Wakeup() = 0;
  CIdlingServer* getServer() const { return m_Server; }

 protected:
  CIdlingServer* m_Server;
};
