/*
 * Registers and unregisters the client, so a server that is not null must outlive it.
 */
#include "viewer/pages/IdlingClient.h"

#include "viewer/pages/IdlingServer.h"

CIdlingClient::CIdlingClient(CIdlingServer* server) : m_Server(server) {
  if (m_Server) m_Server->AddClient(this);
}

CIdlingClient::~CIdlingClient() {
  if (m_Server) m_Server->RemoveClient(this);
}
