// CIdlingServer: gives the main thread's idle ticks to its clients (the load
// scheduler), unless a worker thread has preempted idle work.
#pragma once
#include <atomic>

#include "viewer/core/ObList.h"

class CIdlingServer : public CObject {
 public:
  CIdlingServer();
  // The clients are not deleted.
  ~CIdlingServer() override;
  CIdlingServer(const CIdlingServer&) = delete;
  CIdlingServer& operator=(const CIdlingServer&) = delete;

  // Calls Wakeup on every client in list order while the preempt count is 0;
  // does nothing otherwise. Neither argument is read.
  void Dispatcher(CObject* sender, bool flag);
  // Appends a client (a CIdlingClient) unless it is listed already.
  void AddClient(CObject* client);
  void RemoveClient(CObject* client);
  int GetClientCount() const { return m_Clients->GetCount(); }

  // Add or subtract 1 from the preempt count; return the new count.
  int Preempt() { return ++m_PreemptCount; }
  int UnPreempt() { return --m_PreemptCount; }
  int GetPreemptCount() const { return m_PreemptCount.load(); }

  // Called by the load scheduler after an idle handler did some work.
  void WakeupMainThread(CObject* sender) { (void)sender; }

 private:
  std::atomic<int> m_PreemptCount{0};
  CObList* m_Clients;
};
