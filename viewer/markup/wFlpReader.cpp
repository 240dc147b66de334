// Reading a markup page: opening a local or remote file into lines, and the
// reading step that hands each recognised tag to its builder.
#include <cstdlib>
#include <string_view>

#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"
#include "viewer/markup/wFlp.h"

namespace {

enum class FileKind { kMarkup, kPicture, kOther };

// The extension is lower-cased before comparing, so "P1.FLP" counts as markup and "a.JPG" as a
// picture. The picture list is exact: "tif" matches but "tiff" gives kOther, which both openers
// pass to HandleWrongFlp.
FileKind KindOf(const CFAString& path) {
  const CFAString ext = CFileInfo(path).GetExtension().Lower();
  if (ext == CFAString("flp")) return FileKind::kMarkup;
  for (const char* picture : {"jpg", "jpeg", "tif", "bmp", "png"})
    if (ext == CFAString(picture)) return FileKind::kPicture;
  return FileKind::kOther;
}

// The result has no trailing slash: "books/one/p1.flp" gives "books/one". An address without a
// slash gives an empty folder.
CFAString FolderOfUrl(const CFAString& url) {
  const int slash = url.FindRev('/');
  return slash < 0 ? CFAString() : url.Left(slash);
}

// Splits bytes in the system encoding into lines; text that cannot be
// decoded gives none.
void SplitLines(std::string& bytes, CStringList& lines) {
  if (bytes.empty()) return;
  try {
    CFlpUtil::LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), lines, false,
                             lt::text::kSystem);
  } catch (...) {
    // Drops lines stored before the failure as well, so the list ends up empty rather than half
    // filled.
    lines.RemoveAll();
    g_debug("markup page: text not readable");
  }
}

// The size is asked first so that a file already over the limit is not loaded; one of exactly
// kMaxFileBytes passes. When the result is false, bytes may still hold data, so callers must go by
// the result.
bool ReadSmallFile(const PPx::CFString& path, std::string& bytes) {
  CFileInfo info{CFAString(path)};
  if (!info.IsFile() || info.GetFileSize() > CpwFlp::kMaxFileBytes) return false;
  void* buffer = nullptr;
  int length = 0;
  CFlpUtil::LoadFileToBuffer(path, &buffer, length);
  if (!buffer) return false;
  bytes.assign(static_cast<char*>(buffer), static_cast<size_t>(length));
  // The buffer is owned here once loaded and is released with free, not delete; bytes holds its
  // own copy by now.
  std::free(buffer);
  // The file may have grown after its size was asked.
  return bytes.size() <= static_cast<size_t>(CpwFlp::kMaxFileBytes);
}

// Where token (ASCII) first stands in text, or -1; case-sensitive.
int At(const CFAString& text, std::u16string_view token) {
  // The offset counts 16-bit units. The readers search an upper-cased copy and then cut the
  // original line at the same offset, which needs both to have the same length.
  const size_t at = text.View().find(token);
  return at == std::u16string_view::npos ? -1 : static_cast<int>(at);
}

bool Holds(const CFAString& text, std::u16string_view token) { return At(text, token) >= 0; }

}  // namespace

void CpwFlp::ReadLinesFromFile(const PPx::CFString& path) {
  std::string bytes;
  if (!ReadSmallFile(path, bytes)) {
    g_debug("markup page %s: missing or over %ld bytes", path.GetUtf8().c_str(), kMaxFileBytes);
    return;
  }
  SplitLines(bytes, m_Lines);
}

// A local page never counts as cancelled, even when the flag is set; a null flag pointer also
// means not cancelled.
bool CpwFlp::RemoteCancelled() const {
  bool* cancel = IsCancelled();
  return m_IsRemote && cancel && *cancel;
}

// Remote addresses branch off before the local existence and folder tests. A picture becomes a
// stand-alone image and leaves no lines to read. With fill false the lines are loaded and the
// position set, but no objects are built, which is what LoadAnnotationOnly relies on.
void CpwFlp::OpenFlpFile(CFAString& path, bool fill) {
  if (path.IsEmpty()) return;
  // A page of a book reads its file only where the book may reach; one it
  // may not is an empty page.
  if (!Docbase().IsEmpty() && !Scope().MayRead(path.GetUtf8())) {
    g_debug("markup page %s: outside what its book may reach", path.GetUtf8().c_str());
    return;
  }
  CFileInfo info(path);
  if (info.IsRemoteFile()) {
    m_IsRemote = true;
    OpenRemoteFlpFile(path, fill);
    return;
  }
  if (!info.Exists()) {
    HandleWrongFlp();
    return;
  }
  if (info.IsDir()) return;
  switch (KindOf(path)) {
    case FileKind::kOther:
      HandleWrongFlp();
      return;
    case FileKind::kPicture:
      m_IsStandAloneImage = 1;
      SetStandAloneImage(path);
      return;
    case FileKind::kMarkup:
      break;
  }
  ReadLinesFromFile(path);
  // The folder and the reading position must be set before FillUpObjList, which starts from
  // m_LinePos.
  m_FlpDir = info.GetDirPath();
  m_FlpDir.Replace('\\', '/');
  m_LinePos = m_Lines.GetHeadPosition();
  if (fill) FillUpObjList();
}

void CpwFlp::OpenRemoteFlpFile(PPx::CFString& url, bool fill) {
  CFAString address(url);
  switch (KindOf(address)) {
    case FileKind::kOther:
      HandleWrongFlp();
      return;
    case FileKind::kPicture:
      m_IsStandAloneImage = 1;
      SetStandAloneImage(address);
      return;
    case FileKind::kMarkup:
      break;
  }
  m_FlpDir = FolderOfUrl(address);
  // Writes the converted address back into the caller's string; the cache name and the download
  // both use this form, while m_FlpDir was cut from the unconverted one.
  url = address.ConvertToInternetUrl();
  PPx::CFString cacheFile = GetCacheFilename(url, false);
  // Clears a cancel left from earlier loading, since the same flag is handed to the download and
  // tested again before filling.
  SetCancelled(false);
  bool there = CFileInfo(CFAString(cacheFile)).IsFile();
  if (!there)
    there = CFlpUtil::DownloadRemoteFileToCache(url, cacheFile, IsCancelled(), 0, 0, 0,
                                                Scope().MayGo());
  if (there) {
    ReadLinesFromFile(cacheFile);
    m_LinePos = m_Lines.GetHeadPosition();
  }
  bool* cancel = IsCancelled();
  if (fill && !(cancel && *cancel)) FillUpObjList();
}

// Resumes at m_LinePos and handles one tag per turn. The order of the tests decides, not the order
// on the line: a line holding both a link and a picture inside it goes whole to SetLinkObjects.
void CpwFlp::FillUpObjList() {
  if (m_Lines.IsEmpty()) return;
  // In stepwise mode a call ends after one picture tag, even one that yielded no text, and the
  // next call goes on from m_LinePos. Fast loading or m_NoPage reads on to the end in one call.
  const bool stepwise = !(getWidgetStyle() & kStyleFastLoad) && !m_NoPage;
  POSITION pos = m_LinePos;
  // A builder that waits (for a picture's decoding, a download) lets the
  // page take a new size meanwhile, which empties the list and starts the
  // reading again: this pass then stops where it is.
  const unsigned generation = m_Generation;
  while (pos) {
    // Kept before GetNext moves pos, so that a cancelled picture can be read again from its own
    // line.
    const POSITION here = pos;
    CFAString line = CFAString(m_Lines.GetNext(pos)).StripWhiteSpace();
    const CFAString upper = line.Upper();
    int lineNo = 0;
    int at;
    if (Holds(upper, u"<!--")) {
      CFAString closing("-->");
      CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, line, closing, false);
    } else if (Holds(upper, u"<HEAD>")) {
      CFAString closing("</HEAD>");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, line, closing, false);
      if (!text.IsEmpty()) SetPageProperties(text);
    } else if ((at = At(upper, u"<A")) >= 0) {
      CFAString tag = line.Mid(at, line.GetLength() - at);
      CFAString closing("</A>");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, tag, closing, true);
      if (!text.IsEmpty()) SetLinkObjects(text);
    } else if ((at = At(upper, u"<IMG")) >= 0) {
      CFAString tag = line.Mid(at, line.GetLength() - at);
      CFAString closing(">");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, tag, closing, false);
      if (!text.IsEmpty()) {
        // The media kind comes from the first extension found anywhere in the tag, tested in the
        // order PDF, video, audio; a tag naming both ".pdf" and ".mp3" goes to SetPDF. Anything
        // else is an image.
        const CFAString kind = text.Upper();
        if (Holds(kind, u".PDF"))
          SetPDF(text, CFAString());
        else if (Holds(kind, u".AVI") || Holds(kind, u".MPG") || Holds(kind, u".MOV"))
          SetVideo(text);
        else if (Holds(kind, u".MP3") || Holds(kind, u".MID") || Holds(kind, u".WAV"))
          SetAudio(text);
        else
          SetImage(text, CFAString());
      }
      // Must come before m_LinePos is stored: after a restart that member belongs to the newer
      // pass, and writing this pass's pos would overwrite it.
      if (generation != m_Generation) return;
      m_LinePos = pos;
      if (stepwise) {
        // A cancelled remote picture is built again by the next step.
        if (RemoteCancelled()) m_LinePos = here;
        return;
      }
    } else if ((at = At(upper, u"<DIV")) >= 0) {
      if (!Holds(upper, u"IDBODY")) {
        CFAString tag = line.Mid(at, line.GetLength() - at);
        CFAString closing("</DIV");
        CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, tag, closing, true);
        if (!text.IsEmpty()) SetAnnotation(text, CFAString(), true);
      }
    }
    if (generation != m_Generation) return;
    if (RemoteCancelled()) {
      m_LinePos = pos;
      return;
    }
  }
  // A null position marks the page as read through; a further FillUpObjList builds nothing until
  // the position is set again.
  m_LinePos = 0;
}

// Uses lines already loaded, or opens the page's file if nothing has been loaded yet, then builds
// only page properties, annotations and PDF pictures. Other pictures and links are passed over.
void CpwFlp::LoadAnnotationOnly() {
  if (m_Lines.IsEmpty()) {
    PPx::CFString url = ContentUrl();
    if (url.IsEmpty() || CFAString(url).Lower() == CFAString("empty")) return;
    if (getLoadStatus() == eLoadNotLoaded) {
      CFAString path(url);
      if (CFileInfo(path).IsRelative()) {
        path = CFAString(FormFullPath(Docbase(), url));
        path.Replace('\\', '/');
      }
      if (path.IsEmpty()) return;
      CleanWidgetList();
      m_Lines.RemoveAll();
      m_LinePos = 0;
      OpenFlpFile(path, false);
    }
  }
  POSITION pos = m_Lines.GetHeadPosition();
  const bool hadLines = pos != 0;
  while (pos) {
    CFAString line = CFAString(m_Lines.GetNext(pos)).StripWhiteSpace();
    const CFAString upper = line.Upper();
    int lineNo = 0;
    int at;
    if (Holds(upper, u"<HEAD>")) {
      CFAString closing("</HEAD>");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, line, closing, false);
      if (!text.IsEmpty()) SetPageProperties(text);
    } else if ((at = At(upper, u"<DIV")) >= 0 && !Holds(upper, u"IDBODY")) {
      CFAString tag = line.Mid(at, line.GetLength() - at);
      CFAString closing("</DIV");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, tag, closing, true);
      if (!text.IsEmpty()) SetAnnotation(text, CFAString(), false);
    } else if ((at = At(upper, u"<IMG")) >= 0) {
      CFAString tag = line.Mid(at, line.GetLength() - at);
      CFAString closing(">");
      CFAString text = CFlpUtil::LocatePostfix(m_Lines, lineNo, pos, tag, closing, false);
      if (Holds(text.Upper(), u".PDF")) SetPDF(text, CFAString());
    }
  }
  // Leaves nothing for a later FillUpObjList to resume; a page without lines keeps its position as
  // it was.
  if (hadLines) m_LinePos = 0;
}
