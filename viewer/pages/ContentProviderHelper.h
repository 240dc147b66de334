// What a content provider may delegate: a listener list with its broadcasts
// and the provider's own list of page factories, which an installed
// callback fills when the book document asks for it (InitFactory).
#pragma once
#include "viewer/pages/ContentProvider.h"

class CContentProviderHelper : public IContentProviderHelper {
 public:
  // A callback that fills the factory list: object->function(helper, null).
  struct OnInitFactory {
    CObject* object = nullptr;
    void (CObject::*function)(IContentProviderHelper* helper, void* extra) = nullptr;
  };

  explicit CContentProviderHelper(IContentProvider* provider);
  // Tells the listeners that the contents go, first.
  ~CContentProviderHelper() override;
  CContentProviderHelper(const CContentProviderHelper&) = delete;
  CContentProviderHelper& operator=(const CContentProviderHelper&) = delete;

  // False when the listener is listed already.
  bool AddListener(IContentProviderListener* listener) override;
  void RemoveListener(IContentProviderListener* listener) override;
  // Asks the provider's ContentsAreReady, then tells every listener in order.
  void BroadcastContentsReady() override;
  void BroadcastReleasingContents() override;
  CObList* PageFactories() override { return &m_Factories; }
  // Empties the factory list, then runs the callback when one is installed.
  void InitFactory() override;
  IContent* GetContentSource() override { return m_ContentSource; }
  // Leaves the content source as it is.
  void SetContentSource(IContent*) override {}

  const OnInitFactory* getOnInitFactory() const { return m_OnInitFactory; }
  // Installs (or, with null, removes) the callback; not owned.
  void setOnInitFactory(const OnInitFactory* callback) { m_OnInitFactory = callback; }

 private:
  IContentProvider* m_Provider;
  CObList m_Listeners{10};  // IContentProviderListener*, not owned
  const OnInitFactory* m_OnInitFactory = nullptr;
  CObList m_Factories{10};  // IPluginPageFactory*, not owned
  IContent* m_ContentSource = nullptr;
};
