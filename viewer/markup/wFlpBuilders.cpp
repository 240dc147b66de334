// The item builders of a markup page: each reads one tag's attributes,
// makes its item, fits it to the view, loads it and appends it.
#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "viewer/core/BookScope.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/wFlp.h"

namespace {

// Whether text holds word (ASCII, upper case), ignoring case.
bool Has(const CFAString& text, std::u16string_view word) {
  const std::u16string_view t = text.View();
  // An empty word never matches. The scan then compares at every start i that leaves room for the
  // whole word, so t[i + k] stays in range.
  if (word.empty() || word.size() > t.size()) return false;
  for (size_t i = 0; i + word.size() <= t.size(); ++i) {
    size_t k = 0;
    while (k < word.size()) {
      char16_t u = t[i + k];
      // Only the letters of text are folded to upper case, so a word holding a lower-case letter
      // could never be found.
      if (u >= u'a' && u <= u'z') u = char16_t(u - 32);
      if (u != word[k]) break;
      ++k;
    }
    if (k == word.size()) return true;
  }
  return false;
}

// The colour text cut at 14 bytes of its encoded form.
void CopyColourText(char (&field)[15], const CFAString& value) {
  const std::string bytes = value.GetUtf8();
  // The field holds 15 bytes: at most 14 of text and the terminating zero. "#FF8800" fills 7 bytes
  // and ends at field[7]; a longer value is cut by bytes, whatever character the cut falls in.
  const size_t n = std::min<size_t>(bytes.size(), 14);
  std::memcpy(field, bytes.data(), n);
  field[n] = '\0';
}

}  // namespace

_EImgFrame GetImageFrame(CFAString text, CFAString name) {
  _EImgFrame frame = OriginFrame;
  // A name at index 0 counts as missing too, so the defaults of OriginFrame come back unless
  // something precedes the name. SetStandAloneImage passes an empty text to get these defaults.
  if (text.Find(name, -1, false) <= 0) return frame;
  frame.frmStyle = CFrameImage::StyleStrToInt(CFlpUtil::GetTag("FRMSTYLE", text));
  frame.frmCorner = CFrameImage::CornerStrToInt(CFlpUtil::GetTag("FRMCORNER", text));
  const CFAString width = CFlpUtil::GetTag("FRMWIDTH", text);
  // Width and radius keep the defaults of OriginFrame when their tag is empty. The style, the
  // corner and the four colours are overwritten in any case.
  if (!width.IsEmpty()) frame.frmWidth = width.ToInt();
  const CFAString radius = CFlpUtil::GetTag("FRMRADIUS", text);
  if (!radius.IsEmpty()) frame.frmRadius = radius.ToInt();
  CopyColourText(frame.frmColor, CFlpUtil::GetTag("FRMCOLOR", text));
  CopyColourText(frame.shwColor, CFlpUtil::GetTag("SHWCOLOR", text));
  CopyColourText(frame.topsColor, CFlpUtil::GetTag("TOPSCOLOR", text));
  CopyColourText(frame.bottomsColor, CFlpUtil::GetTag("BOTTOMSCOLOR", text));
  return frame;
}

void CpwFlp::ViewSize(int& width, int& height) const {
  width = getViewWidth();
  height = getViewHeight();
  // Each side falls back on its own: view, then page, then rendered image. A view of 0 x 0 on a
  // page of 800 x 600 gives 800 x 600. With none of the three known the result is still below 1.
  if (width < 1) width = m_PageWidth;
  if (height < 1) height = m_PageHeight;
  // Rendered into an image without a view or a page size: the image's size.
  if (width < 1) width = m_RenderWidth;
  if (height < 1) height = m_RenderHeight;
}

lt::BookScope CpwFlp::Scope() const {
  const std::string base = CFAString(Docbase()).GetUtf8();
  // A page read outside a book stands for a book of its own folder.
  return lt::BookScope::OfBase(base.empty() ? m_FlpDir.GetUtf8() + "/" : base);
}

CFAString CpwFlp::ResolvePath(const CFAString& source) const {
  // Remote addresses, file addresses and absolute paths are kept as written; other sources are
  // joined to the page's folder. With m_FlpDir "/books/a" the source "img/1.png" becomes
  // "/books/a/img/1.png". The scope is asked last, about the joined path.
  CFileInfo info(source);
  // "FILE:" in any case is a file's address, not a name in the page's folder.
  const bool file =
      g_ascii_strncasecmp(source.StripWhiteSpace().GetUtf8().c_str(), "file:", 5) == 0;
  CFAString path;
  if (file || info.IsRemoteFile() || !info.IsRelative()) {
    path = source;
  } else if (m_FlpDir.IsEmpty()) {
    path = CFAString("/") + source;
  } else {
    // Reading the last character relies on the IsEmpty test above. A folder already ending in
    // either kind of slash gets no second one.
    const unsigned short last = m_FlpDir[static_cast<int>(m_FlpDir.GetLength()) - 1];
    path = last == '/' || last == '\\' ? m_FlpDir + source : m_FlpDir + "/" + source;
  }
  // What the book may not read gives an empty item.
  return Scope().MayRead(path.GetUtf8()) ? path : CFAString();
}

void CpwFlp::SetPageProperties(CFAString text) {
  Rect bounds{};
  CFlpUtil::GetBounds(text, bounds, Rect{});
  // Without a positive right and bottom edge the size known so far is kept. Edges 0, 0, 800, 600
  // make a page 800 wide and 600 high.
  if (bounds.right > 0 && bounds.bottom > 0) {
    m_PageWidth = bounds.right - bounds.left;
    m_PageHeight = bounds.bottom - bounds.top;
  }
}

void CpwFlp::SetImage(CFAString text, CFAString link) {
  // Taken before the fetch and the load, which may wait. If the item list is emptied meanwhile,
  // AppendItem sees the older number and drops the item instead of adding it to the rebuilt list.
  const unsigned generation = m_Generation;
  CFAString style = CFlpUtil::GetQuote("STYLE", text);
  Rect bounds{};
  CFlpUtil::GetBounds(style, bounds, Rect{});

  RGBColor key{};
  bool hasKey = false;
  CFAString keyText = CFlpUtil::GetTag("TRANSPARENT-COLOR", style);
  if (!keyText.IsEmpty()) {
    const int hash = keyText.Find('#');
    // Everything up to and including the '#' goes, so "#FF00FF" is read as "FF00FF". hasKey tells
    // a key of black from no key, since both leave zeros in key.
    if (hash >= 0) keyText.Remove(0, hash + 1);
    key = CItem::StringtoColor(keyText);
    hasKey = true;
  }
  const bool has3D = Has(text, u"3D-WIDTH");
  const int width3D = has3D ? CFlpUtil::GetTag("3D-WIDTH", text).ToInt() : 0;
  const bool hasShadow = Has(text, u"SHADOW-WIDTH");
  const int shadowWidth = hasShadow ? CFlpUtil::GetTag("SHADOW-WIDTH", text).ToInt() : 0;

  const CFAString source = CFlpUtil::GetURL(text, "SRC");
  const CFAString rotation = CFlpUtil::GetTag("ROTATE", text);
  _EImgFrame frame = GetImageFrame(text, "FRAME");
  // A tag without a source makes no item, whereas a source the book may not read still makes one
  // with an empty path.
  if (source.IsEmpty()) return;

  CFAString path = ResolvePath(source);
  if (CFileInfo(path).IsRemoteFile()) {
    // Fetched here so that every redirect is asked of the book's scope too;
    // a picture that may not be fetched gives an empty item.
    const lt::BookScope scope = Scope();
    bool* cancel = IsCancelled();
    const bool fetched = CImage::Fetch(path, cancel, scope.MayGo());
    // After a cancel the path is left alone, because the item is then up to the RemoteCancelled
    // test below. Only a fetch that failed for another reason empties it.
    if (!fetched && !(cancel && *cancel)) path = CFAString();
  }
  auto* item = new CImageItem(path, key, frame, has3D, hasShadow, bounds, hasKey, link, this);
  item->setRotateDegree(0);
  if (!rotation.IsEmpty()) item->setRotateDegree(rotation.ToInt());
  int viewWidth, viewHeight;
  ViewSize(viewWidth, viewHeight);
  item->HandleObjResize(viewWidth, viewHeight, m_PageWidth, m_PageHeight);
  item->Load();
  // The item is not in the list yet, so nothing else would delete it when the read was cancelled.
  if (RemoteCancelled()) {
    delete item;
    return;
  }
  item->set3DEffectWidth(width3D);
  item->setShadowWidth(shadowWidth);
  AppendItem(item, generation);
}

void CpwFlp::SetAnnotation(CFAString text, CFAString link, bool makePicture) {
  const unsigned generation = m_Generation;
  CFAString background("A8FFFF");
  bool transparent = false, translucent = false;
  // The first '>' splits the tag from its content. Without one the whole text is the opening, the
  // content is empty, and the bounds and colours keep the values set here.
  const int close = text.Find('>');
  const CFAString opening = close >= 0 ? text.Left(close) : text;
  const CFAString content =
      close >= 0 ? text.Mid(close + 1, text.GetLength() - close - 1) : CFAString();
  Rect bounds{};
  if (close > 0) {
    CFAString tag = opening;
    // The last argument is the default area, the whole page. Rect lists top, left, bottom, right,
    // so the height comes before the width. Its fields are shorts, hence the clamp: a page 40000
    // wide gives 32767 instead of wrapping to a negative number.
    CFlpUtil::GetBounds(tag, bounds,
                        Rect{0, 0, static_cast<short>(std::clamp(m_PageHeight, 0, SHRT_MAX)),
                             static_cast<short>(std::clamp(m_PageWidth, 0, SHRT_MAX))});
    CFAString colour = CFlpUtil::GetTag("BACKGROUND-COLOR", opening);
    if (!colour.IsEmpty()) {
      const int hash = colour.Find('#');
      if (hash >= 0) colour.Remove(hash, 1);
      background = colour;
    }
    transparent = Has(opening, u"TRANSPARENT");
    translucent = Has(opening, u"TRANSLUCENT");
  }
  CFAString rtf;
  bool inlineRtf = false;
  // RTF written inside the tag wins over an RTFSRC attribute, which is read only when the content
  // has no <RTF>. inlineRtf tells the item whether rtf is the text itself or its source.
  if (Has(content, u"<RTF>")) {
    rtf = CFlpUtil::GetAnnoContent(content);
    inlineRtf = true;
  } else {
    rtf = CFlpUtil::GetURL(opening, "RTFSRC");
  }
  auto* item =
      new CAnnoItem(background, inlineRtf, rtf, bounds, transparent, translucent, link, this);
  int viewWidth, viewHeight;
  ViewSize(viewWidth, viewHeight);
  item->HandleObjResize(viewWidth, viewHeight, m_PageWidth, m_PageHeight);
  item->convertRTFFile(makePicture);
  AppendItem(item, generation);
}

// An audio or video item from its tag's style and source; a remote source
// whose read was stopped gives no item.
template <class Item>
void CpwFlp::SetMediaItem(const CFAString& text) {
  // The same guard as in SetImage: the number must be read before Load, during which the list may
  // be rebuilt.
  const unsigned generation = m_Generation;
  CFAString style = CFlpUtil::GetQuote("STYLE", text);
  Rect bounds{};
  CFlpUtil::GetBounds(style, bounds, Rect{});
  const CFAString source = CFlpUtil::GetURL(text, "SRC");
  if (source.IsEmpty()) return;
  auto* item = new Item(ResolvePath(source), bounds, this);
  int viewWidth, viewHeight;
  ViewSize(viewWidth, viewHeight);
  item->HandleObjResize(viewWidth, viewHeight, m_PageWidth, m_PageHeight);
  item->Load();
  bool* cancel = IsCancelled();
  // Only a remote source is given up on a cancel; a local one is kept although the flag is set.
  // The item is still owned here, so it is deleted before leaving.
  if (CFileInfo(source).IsRemoteFile() && cancel && *cancel) {
    delete item;
    return;
  }
  AppendItem(item, generation);
}

void CpwFlp::SetAudio(CFAString text) { SetMediaItem<CAudioItem>(text); }

void CpwFlp::SetVideo(CFAString text) { SetMediaItem<CVideoItem>(text); }

void CpwFlp::SetPDF(CFAString text, CFAString) {
  const unsigned generation = m_Generation;
  int pageNumber = 1;
  CFAString style = CFlpUtil::GetQuote("STYLE", text);
  Rect bounds{};
  CFlpUtil::GetBounds(style, bounds, Rect{});
  const CFAString source = CFlpUtil::GetURL(text, "SRC");
  if (source.IsEmpty()) return;
  const CFAString page = CFlpUtil::GetURL(text, "PAGENO");
  if (!page.IsEmpty()) {
    const int n = page.ToInt();
    // PAGENO counts from 0 and the item from 1: "0" gives page 1 and "4" page 5, and a missing
    // number leaves page 1. INT_MAX is kept as it is because adding 1 would overflow.
    pageNumber = n == INT_MAX ? INT_MAX : n + 1;
  }
  CFAString path = ResolvePath(source);
  const std::string url = path.GetUtf8();
  // The resolved path is tested, not the source as written, so a relative source in a folder with
  // a web address is fetched as well. The four letters cover both http and https.
  if (g_ascii_strncasecmp(url.c_str(), "http", 4) == 0) {
    // Fetched here so that every redirect is asked of the book's scope too;
    // a document that may not be fetched gives an empty item.
    PPx::CFString remote(path), cache = GetCacheFilename(remote, false);
    // A document already in the cache is not fetched again.
    if (!CFileInfo(CFAString(cache)).Exists()) {
      const lt::BookScope scope = Scope();
      bool* cancel = IsCancelled();
      const bool fetched = lt::pdf::FetchToCache(remote, cache, cancel, scope.MayGo());
      if (!fetched && !(cancel && *cancel)) path = CFAString();
    }
  }
  auto* item = new CPDFItem(path, pageNumber, bounds, this);
  item->Load();
  bool* cancel = IsCancelled();
  // As for media, a cancelled remote document is deleted here, before the list could own it.
  if (CFileInfo(source).IsRemoteFile() && cancel && *cancel) {
    delete item;
    return;
  }
  int viewWidth, viewHeight;
  ViewSize(viewWidth, viewHeight);
  item->HandleObjResize(viewWidth, viewHeight, m_PageWidth, m_PageHeight);
  AppendItem(item, generation);
}

void CpwFlp::SetLinkObjects(CFAString text) {
  // The link's own opening tag is cut off, and its target goes to the item inside. In <A
  // HREF="3.flp"><IMG SRC="a.png"> the first '>' is at 15: 16 characters are read for the link,
  // and the rest goes to SetImage.
  const int close = text.Find('>');
  CFAString target, rest;
  if (close > 0) {
    target = CFlpUtil::GetLink(text.Left(close + 1));
    rest = text.Mid(close + 1, text.GetLength() - close - 1);
  } else {
    rest = text;
  }
  // A picture is looked for first, so a link holding both tags builds only the picture. With
  // neither tag nothing is built.
  if (Has(rest, u"<IMG"))
    SetImage(rest, target);
  else if (Has(rest, u"<DIV"))
    SetAnnotation(rest, target, true);
}

void CpwFlp::SetStandAloneImage(CFAString path) {
  const unsigned generation = m_Generation;
  m_StandAlonePath = path;
  CGRect frame{};
  GetFrame(frame);
  const int viewWidth = static_cast<int>(frame.size.width);
  const int viewHeight = static_cast<int>(frame.size.height);
  // The picture fills the widget's frame, cut to the range of a short. The page size below is
  // taken from this rectangle, not from the frame, so page and item bounds agree even when the
  // clamp applied.
  Rect rect{0, 0, static_cast<short>(std::clamp(viewHeight, 0, SHRT_MAX)),
            static_cast<short>(std::clamp(viewWidth, 0, SHRT_MAX))};
  RGBColor none{};
  _EImgFrame frameRecord = GetImageFrame(CFAString(), "FRAME");
  auto* item =
      new CImageItem(path, none, frameRecord, false, false, rect, false, CFAString(), this);
  item->setRotateDegree(0);
  item->Load();
  m_PageWidth = rect.right - rect.left;
  m_PageHeight = rect.bottom - rect.top;
  Rect page{0, 0, static_cast<short>(m_PageHeight), static_cast<short>(m_PageWidth)};
  item->setOriginalBound(page);
  item->HandleObjResize(viewWidth, viewHeight, m_PageWidth, m_PageHeight);
  AppendItem(item, generation);
}
