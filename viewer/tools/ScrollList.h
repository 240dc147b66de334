// CScrollList: the find dialogs' result list. A list of rows of up to 20
// columns, each row wrapping onto up to three lines of 18 points, drawn on
// alternating pastel colours with a marked character range per cell, in a
// drawing area beside its own vertical scroll bar. Keys scroll it (Home, End,
// Page Up and Down, the arrows, and a letter to line 10 x its index); clicks
// select a row and reach the owner through CScrollListListener.
#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"  // CObject
#include "viewer/tools/TextManager.h"

// What the list tells its owner; rows from 1.
class CScrollListListener {
 public:
  virtual void DoubleClick(unsigned long row) = 0;
  virtual void MouseClick(unsigned long /*row*/) {}
  virtual ~CScrollListListener() = default;
};

// One row: per column its text and its marked range (-1, -1 for none).
class CListRowData : public CObject {
 public:
  explicit CListRowData(int columns)
      : m_Texts(static_cast<size_t>(columns)),
        m_Starts(static_cast<size_t>(columns), -1),
        m_Ends(static_cast<size_t>(columns), -1) {}
  int GetColumnCount() const { return static_cast<int>(m_Texts.size()); }

  std::vector<CFAString> m_Texts;
  std::vector<int> m_Starts, m_Ends;
};

enum Alignment : int { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

// The list view's own state.
struct NotSoSimpleListData {
  GtkWidget* view = nullptr;
  CGPoint origin{};  // only y changes
  CGSize lineSize{0, 18.0};
  bool focused = false;
};

struct MouseClickInfo {
  int row = -1;
  double time = -1;  // seconds
};

class CScrollList {
 public:
  static constexpr int kMaxColumns = 20;
  static constexpr int kScrollBarRoom = 15;
  static constexpr double kDoubleClickTime = 0.3;
  // The part a hit test gives over an existing line.
  static constexpr int kLinePart = 172;

  // Puts the list into parent (a GtkFixed at frame's origin, or any
  // container) at frame's size; columns is clamped to 0 .. 20. The measurer
  // (pango by default) measures the cells.
  CScrollList(GtkWidget* parent, CGRect frame, int columns, CScrollListListener* listener,
              std::unique_ptr<ITextMeasurer> measurer = nullptr);
  ~CScrollList();
  CScrollList(const CScrollList&) = delete;
  CScrollList& operator=(const CScrollList&) = delete;

  void SetMaxLinePerEntry(int lines) { m_MaxLines = lines; }
  int GetMaxLinePerEntry() const { return m_MaxLines; }
  // Columns from 1. The last column keeps width - 15, room for the scroll
  // bar; false for a bad column or a width outside 0 .. frame width.
  bool SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  // The stored width less 10 (the text's margins), -1 when not positive.
  float GetActualColumnWidth(int column) const;
  bool SetColumnAlignment(int column, Alignment alignment);
  Alignment GetColumnAlignment(int column) const;
  int GetColumnCount() const { return m_ColumnCount; }

  // Appends n empty rows of 0 lines; false for n < 1.
  bool AddRow(int n);
  // The cell's text and marked range; the row grows to the lines the text
  // needs (never shrinks). Rows and columns from 1.
  bool SetData(int row, int column, const CFAString& text, int start, int end);
  CFAString GetData(int row, int column) const;
  bool GetHighlightIndex(int row, int column, int& start, int& end) const;
  // Makes the scroll range and the drawing follow the rows.
  void Update();
  void ClearList();

  int GetCount() const { return m_RowCount; }
  // Lines of the first n rows.
  int GetLineCount(int n) const;
  int GetLinesOfRow(int row) const;
  // The row that holds line (from 1), searched from startRow (0: the
  // first); -1 for line < 1; the last row beyond all rows.
  int GetRowFromLine(int line, int startRow = 0) const;
  // First and last line of the row holding line; -1, -1 for none.
  bool GetLine(int line, int& first, int& last) const;
  int GetSelectedRow() const;
  void SetSelectedRow(int row);
  static float GetFontSize() { return 13.5f; }
  // The piece of the cell text on line, with the marked range moved into
  // it; rowHint is where to start looking for the line's row, and is moved.
  void GetLineData(int line, int column, int& rowHint, CFAString& text, int& start, int& end);

  CScrollListListener* GetListener() const { return m_Listener; }
  NotSoSimpleListData* GetControlInfo() const { return m_Data.get(); }
  MouseClickInfo GetMouseClickInfo() const { return m_LastClick; }
  void SetMouseClickInfo(MouseClickInfo& info) { m_LastClick = info; }

  GtkWidget* GetScrollView() const { return m_ScrollView; }
  GtkWidget* GetListView() const { return m_Data ? m_Data->view : nullptr; }
  // The selected line (from 1; 0 none), the total lines and the least line.
  int GetValue() const { return m_Value; }
  int GetMaximum() const { return m_Maximum; }
  int GetMinimum() const { return m_Minimum; }
  double GetScrollY() const { return m_Data ? m_Data->origin.y : 0; }

  // The view's key scrolling for a key character (Home 1, End 4, Page Up
  // 11, Page Down 12, up 30, down 31, a to z); false for other keys.
  bool KeyScroll(int character);
  // Scrolls to y within the limits.
  void ScrollToThere(double y);
  // The mouse went down on the view at (x, y) at time seconds: a double
  // click on the row clicked last within 0.3 s, otherwise a click that
  // selects the line under it.
  void TrackClick(double x, double y, double time);
  // The line under a point of the view (from 1), and whether it exists.
  int FindPart(double y, int* line) const;
  // The focus part: 0 clears the focus, any other toggles it.
  int SetFocusPart(int part);
  // Draws the visible lines into cr (the view's coordinates).
  void Draw(cairo_t* cr);

 private:
  bool CreateViews(GtkWidget* parent);
  void AdjustNumberOfLine(int row, int column, const CFAString& text);
  CListRowData* Row(int row) const;
  double SanityCheck(double y) const;
  double ViewHeight() const;
  double ViewWidth() const;
  void SyncScrollBar();
  void Redraw();
  void SelectLine(int line);
  void DragTo(double y);

  static gboolean OnDraw(GtkWidget*, cairo_t*, gpointer self);
  static gboolean OnKey(GtkWidget*, GdkEventKey*, gpointer self);
  static gboolean OnButton(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean OnFocus(GtkWidget*, GdkEventFocus*, gpointer self);
  static void OnScrollBar(GtkAdjustment*, gpointer self);
  static void OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self);

  GtkWidget* m_ScrollView = nullptr;
  GtkWidget* m_ScrollBar = nullptr;
  GtkAdjustment* m_Adjustment = nullptr;
  GtkWidget* m_Parent = nullptr;
  CGRect m_Frame{};
  int m_ColumnCount = 0;
  int m_RowCount = 0;
  std::vector<int> m_LinesPerRow;
  int m_MaxLines = 3;
  std::vector<int> m_ColumnWidths;
  std::vector<Alignment> m_Alignments;
  std::vector<std::unique_ptr<CListRowData>> m_Rows;
  std::unique_ptr<NotSoSimpleListData> m_Data;
  TextManager m_Text;
  CScrollListListener* m_Listener;
  MouseClickInfo m_LastClick;
  int m_Value = 0, m_Maximum = 0, m_Minimum = 0;
  bool m_Dragging = false;
  bool m_SyncingBar = false;
};
