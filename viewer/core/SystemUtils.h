// System utilities: the system version level and the user-interface
// language, the program's version text, localised texts from the string
// tables, standard alerts on GTK, and sound and movie helpers on GStreamer.
#pragma once
#include <map>
#include <string>

#include "platform/CFString.h"
#include "platform/GraphicsImporter.h"
#include "platform/GraphicsTypes.h"
#include "platform/media/MediaPlayer.h"
#include "platform/memory/Handle.h"

enum CurrentOSLanguage {
  kLanguageEnglish = 0,
  kLanguageJapanese = 1,
  kLanguageGerman = 2,
  kLanguageKorean = 3,
  kLanguageChineseSimplified = 4,
  kLanguageChineseTraditional = 5,
  kLanguageFrench = 6,
  kLanguageSpanish = 7,
  kLanguageItalian = 8,
  kLanguageDutch = 9,
};

// The level of a system version written one hexadecimal digit per part
// (0x1039 for 10.3.9): 4 from 0x1040, 3 for 0x103x, 2 for 0x102x, else 0.
int OSVersionLevel(long hexVersion);
// This system's level. Every feature the callers test for is present, so it
// reports the newest level, 4.
int GetCurrentOSVersion();

// The language of the localisation folder (StringFunc), 0 when none.
CurrentOSLanguage GetCurrentOSLanguage();
// The first language folder name of the table found in path at an index
// above 0; English when none.
CurrentOSLanguage LanguageFromLocalizationPath(const PPx::CFString& path);
// "ENG", "JPN", ...; "Unknown" outside 0 to 9.
PPx::CFString GetCurrentOSLanguageString(CurrentOSLanguage language);
// The language folder name ("English.lproj", ...); English outside 0 to 9.
const char* LanguageFolderName(CurrentOSLanguage language);

// Short version + "." + version from the bundle's Contents/Info.plist; ""
// without the file, "." when it holds neither key or cannot be read.
PPx::CFString GetCurrentLTVersion();
PPx::CFString VersionFromInfoPlist(const std::string& path);

// Item `item` (from 1) of string table `resource` in the current language,
// else in English; "" when missing. With withNumber, preceded by the message
// number (resource - 2300, then the item in at least three digits) and a
// line feed.
PPx::CFString GetStringFromResource(int resource, int item, bool withNumber);

// A string table file: UTF-8 text, one item per line as "<number> = <text>";
// "\n", "\t" and "\\" in the text stand for a line feed, a tab and a
// backslash; blank lines and lines starting with "#" are ignored, as are
// lines that do not have this form. A later line for the same number wins.
std::map<int, PPx::CFString> ParseStringTable(const std::string& bytes);

// A standard alert (0 stop, 1 note, 2 caution, 3 plain) with the message and
// the detail text (a message that begins with its number shows its words
// as the heading, the number in parentheses at the end of the detail);
// button texts are used only when not empty (the default
// button then reads "OK"). Runs modally and returns the button that closed
// it: 1 default, 2 cancel, 3 other; -1 when it cannot be shown. Alerts wanted
// while one is up are shown after it.
short MessageDlg(short alertType, PPx::CFString message, PPx::CFString detail,
                 PPx::CFString defaultButton, PPx::CFString cancelButton,
                 PPx::CFString otherButton);

// An alert attached to parent's window (a sheet): shown without waiting,
// closed by its OK button. Without a display nothing is shown.
void ShowSheetAlert(WindowRef parent, short alertType, PPx::CFString message);

// A new movie for a media file given by its path; null on any error. The
// caller deletes it.
Movie getMovieFromFile(const unsigned char* path);
// Plays a sound file once from its start at full volume, without waiting.
void PlaySound(const unsigned char* path);
// A handle data reference: a new handle holding the value of the handle
// data, then the file name as a length-prefixed byte string (fileName is one
// already; null gives the empty one). Its extension tells the importers the
// type of the data. Null on failure; the caller disposes of it.
Handle CreateHandleDataRef(Handle data, const unsigned char* fileName);
// A graphics importer for the picture held in data, through a handle data
// reference; the caller closes it. *importer is left unchanged when no
// reference can be made, and set to null when no importer reads the data.
OSErr GetGraphicsImporterForDataHandle(Handle data, const unsigned char* fileName,
                                       GraphicsImportComponent* importer);
// A movie for the media data held in data (its type found from the data,
// the file name's extension as a hint); when none can be made, *movie is
// NewMovieAndImportData(data, extension). cantFindHandler when both fail.
OSErr GetMovieForDataHandle(Handle data, const unsigned char* fileName, PPx::CFString extension,
                            Movie* movie);
// A movie imported from data as a sound of the type the extension names:
// exactly "wav", "mid" or "mp3" (no dot); any other extension gives none.
Movie NewMovieAndImportData(Handle data, PPx::CFString extension);
// Centres a window on its screen; nothing for null.
void CenterDialog(GtkWindow* window);

// Properties of a book window, kept by its main window: the flag that the
// book's remote files need a proxy or a login, and the location of the book
// it shows ("" for a null window, a window that is no book window, or no book).
void SetCurrentBookProxyProperty(WindowRef window, bool flag);
bool GetCurrentBookProxyProperty(WindowRef window);
PPx::CFString GetCurrentOpenBookUrl(WindowRef window);
