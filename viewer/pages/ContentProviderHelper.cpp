/*
 * Tells listeners that a provider's contents are ready or going, and refills the provider's
 * factory list through the installed callback. Both broadcasts walk a copy of the listener list
 * and look each listener up again before calling it, so one may remove itself or another from
 * inside its callback. A listener added meanwhile hears nothing until the next broadcast.
 */
#include "viewer/pages/ContentProviderHelper.h"

#include <vector>

CContentProviderHelper::CContentProviderHelper(IContentProvider* provider) : m_Provider(provider) {}

CContentProviderHelper::~CContentProviderHelper() { BroadcastReleasingContents(); }

bool CContentProviderHelper::AddListener(IContentProviderListener* listener) {
  if (!listener || m_Listeners.Find(listener)) return false;
  m_Listeners.AddTail(listener);
  return true;
}

void CContentProviderHelper::RemoveListener(IContentProviderListener* listener) {
  m_Listeners.Take(listener);
}

namespace {

std::vector<IContentProviderListener*> Snapshot(CObList& list) {
  std::vector<IContentProviderListener*> out;
  for (POSITION pos = list.GetHeadPosition(); pos;)
    out.push_back(static_cast<IContentProviderListener*>(list.GetNext(pos)));
  return out;
}

}  // namespace

void CContentProviderHelper::BroadcastContentsReady() {
  if (m_Provider) m_Provider->ContentsAreReady();
  for (IContentProviderListener* listener : Snapshot(m_Listeners))
    if (m_Listeners.Find(listener)) listener->CPL_NewContents(m_Provider);
}

void CContentProviderHelper::BroadcastReleasingContents() {
  for (IContentProviderListener* listener : Snapshot(m_Listeners))
    if (m_Listeners.Find(listener)) listener->CPL_ReleasingContents(m_Provider);
}

void CContentProviderHelper::InitFactory() {
  // Emptied even when no callback is set, so repeated calls cannot pile up factories.
  m_Factories.RemoveAll();
  if (m_OnInitFactory && m_OnInitFactory->object && m_OnInitFactory->function)
    (m_OnInitFactory->object->*(m_OnInitFactory->function))(this, nullptr);
}
