#include "viewer/pages/IdlingServer.h"

#include <vector>

#include "viewer/pages/IdlingClient.h"

CIdlingServer::CIdlingServer() : m_Clients(new CObList(10)) {}

CIdlingServer::~CIdlingServer() {
  m_Clients->RemoveAll();
  delete m_Clients;
}

void CIdlingServer::Dispatcher(CObject*, bool) {
  if (m_PreemptCount.load() != 0) return;
  // A client may add or remove clients while it is woken: walk a copy and
  // skip those taken out meanwhile.
  std::vector<CObject*> clients;
  clients.reserve(size_t(m_Clients->GetCount()));
  for (POSITION pos = m_Clients->GetHeadPosition(); pos;)
    clients.push_back(m_Clients->GetNext(pos));
  for (size_t i = 0; i < clients.size(); ++i) {
    if (i > 0 && !m_Clients->Find(clients[i])) continue;
    if (auto* client = dynamic_cast<CIdlingClient*>(clients[i])) client->Wakeup();
  }
}

void CIdlingServer::AddClient(CObject* client) {
  if (client && !m_Clients->Find(client)) m_Clients->AddTail(client);
}

void CIdlingServer::RemoveClient(CObject* client) {
  if (POSITION pos = m_Clients->Find(client)) m_Clients->RemoveAt(pos);
}
