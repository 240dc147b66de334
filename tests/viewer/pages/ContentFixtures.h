// Test doubles for the content model: a content that logs its releases and
// deletion, a listener that records what it hears, and a page type with a
// fixed page count, side and centerfold flag.
#pragma once
#include <string>
#include <vector>

#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PluginPageFactory.h"

namespace lt::test {

inline std::string Utf8(const PPx::CFString& s) { return s.GetUtf8(); }

// Shared log of releases ("name" per _Release) and deletions ("~name").
struct ContentLog {
  std::vector<std::string> events;
};

class LoggedContent : public CContent {
 public:
  LoggedContent(const char* name, ContentLog* log, IPluginPageFactory* factory = nullptr)
      : CContent(name, factory), m_Log(log) {}
  // The name is logged before the base class releases, because that release may delete the object
  // and neither Name() nor m_Log could be read afterwards. A last release therefore logs "name"
  // first and "~name" after it.
  int _Release() override {
    m_Log->events.push_back(Utf8(Name()));
    return CContent::_Release();
  }

 protected:
  // Being protected, the destructor keeps tests from putting a content on the stack or deleting it
  // directly; it has to end through its releases. Name() still works here because the CContent
  // part is destroyed after this body.
  ~LoggedContent() override { m_Log->events.push_back("~" + Utf8(Name())); }

 private:
  // Not owned. The log must outlive the content, whose destructor still writes to it.
  ContentLog* m_Log;
};

// Turns every callback into one entry of a single list, so a test can check the order across
// different kinds of event. Callbacks without a child record nullptr, and those without an index
// record -1.
class RecordingListener : public IContentListener {
 public:
  void CL_AddContent(IContent* source, IContent* child, int index) override {
    Add("add", source, child, index);
  }
  void CL_RemoveContent(IContent* source, IContent* child) override {
    Add("remove", source, child, -1);
  }
  void CL_DiscardContents(IContent* source) override { Add("discard", source, nullptr, -1); }
  void CL_RefreshContents(IContent* source) override { Add("refresh", source, nullptr, -1); }
  void CL_Listening(IContent* source) override { Add("listening", source, nullptr, -1); }
  void CL_UnListening(IContent* source) override { Add("unlistening", source, nullptr, -1); }

  struct Heard {
    std::string what;
    // Plain pointers without a hold: compare them, but don't follow them once the content may have
    // been released.
    IContent* source;
    IContent* child;
    int index;
  };
  std::vector<Heard> heard;
  std::vector<std::string> Kinds() const {
    std::vector<std::string> out;
    for (const Heard& h : heard) out.push_back(h.what);
    return out;
  }

 private:
  void Add(const char* what, IContent* source, IContent* child, int index) {
    heard.push_back({what, source, child, index});
  }
};

// Gives the constructor's values whatever content is asked about, so a test can set page count and
// side without a real document.
class FixedPageType : public CPluginPageFactory {
 public:
  FixedPageType(int pages, ESide side, bool centerfold, const char* mime = "",
                const char* extensions = "")
      : m_Pages(pages),
        m_Side(side),
        m_Centerfold(centerfold),
        m_Mime(mime),
        m_Extensions(extensions) {}
  PPx::CFString GetSupportedMime() override { return m_Mime; }
  PPx::CFString GetSupportedExtensions() override { return m_Extensions; }
  int GetNumPages(IContent*, int, int) override { return m_Pages; }
  ESide GetPreferredSide(IContent*) override { return m_Side; }
  bool GetCenterfold(IContent*) override { return m_Centerfold; }

 private:
  int m_Pages;
  ESide m_Side;
  bool m_Centerfold;
  // The text is not copied, so callers should pass literals or strings that outlive the factory.
  const char* m_Mime;
  const char* m_Extensions;
};

}  // namespace lt::test
