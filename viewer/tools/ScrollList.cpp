/*
 * Shows rows of wrapped text cells in a GTK drawing area with a scroll bar, and turns keys, clicks
 * and drags into scrolling and selection. Scrolling and selection count lines from 1, while each
 * row spans the lines kept for it in m_LinesPerRow; GetLineCount and GetRowFromLine convert
 * between the two. Callers set the column widths, add rows, fill them with SetData and then call
 * Update, which brings the line total, the scroll range and the picture up to date. The scroll
 * position lives both in m_Data and in the scroll bar's adjustment, and m_SyncingBar keeps a
 * change of one from echoing back into the other.
 */
#include "viewer/tools/ScrollList.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace {

// 16-bit RGB components as cairo's fractions.
void SetColour(cairo_t* cr, RGBColor c) {
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

constexpr RGBColor kSelectedRow{0x8124, 0x8124, 0xFFDC};
// Indexed by the row number modulo 3, with rows counted from 1: row 1 takes the second colour, row
// 2 the third and row 3 the first.
constexpr RGBColor kRowColours[3] = {
    {0xFFFF, 0xE0C0, 0xE0C0}, {0xE0C0, 0xFFFF, 0xE0C0}, {0xE0C0, 0xE0C0, 0xFFFF}};
constexpr RGBColor kText{0x40FF, 0x40FF, 0x40FF};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kMark{0, 0, 0xFFFF};
constexpr RGBColor kSelectedMark{0xFFFF, 0xFFFF, 0};

}  // namespace

CScrollList::CScrollList(GtkWidget* parent, CGRect frame, int columns,
                         CScrollListListener* listener, std::unique_ptr<ITextMeasurer> measurer)
    : m_Parent(parent),
      m_Frame(frame),
      m_ColumnCount(std::clamp(columns, 0, kMaxColumns)),
      m_Text(std::move(measurer)),
      m_Listener(listener) {
  m_ColumnWidths.assign(static_cast<size_t>(m_ColumnCount), 0);
  m_Alignments.assign(static_cast<size_t>(m_ColumnCount), kAlignCenter);
  if (m_ColumnCount > 0) {
    // Equal shares to start with: a frame 456 wide with three columns gives 152 each, from which
    // SetColumnWidth takes the scroll bar's room in the last one.
    const int width = static_cast<int>(frame.size.width) / m_ColumnCount;
    for (int c = 1; c <= m_ColumnCount; ++c) SetColumnWidth(c, width);
  }
  m_Text.SetFontSize(GetFontSize());
  m_Text.SetUpsideDown(true);
  // Without views m_Data stays null, which is why Update, ClearList, KeyScroll and Draw test it;
  // rows can still be added and measured.
  if (!CreateViews(parent)) g_warning(" HICreateNotSoSimpleList failed");
}

CScrollList::~CScrollList() {
  ClearList();
  if (m_ScrollView) {
    // The views may outlive the list inside their parent until it goes:
    // they must not call back into it.
    g_signal_handlers_disconnect_by_data(m_Data->view, this);
    g_signal_handlers_disconnect_by_data(m_Adjustment, this);
    // Destroying the box also takes it out of its parent. The list's own references go last, since
    // dropping them may free the objects.
    gtk_widget_destroy(m_ScrollView);
    g_object_unref(m_ScrollView);
    g_object_unref(m_Data->view);
    g_object_unref(m_Adjustment);
  }
}

bool CScrollList::CreateViews(GtkWidget* parent) {
  // The only failure, tested before anything is made, so there is nothing to undo.
  if (parent && !GTK_IS_CONTAINER(parent)) return false;
  m_Data = std::make_unique<NotSoSimpleListData>();
  // The list view beside its scroll bar, whose adjustment holds the
  // origin's y in points.
  m_ScrollView = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Takes over the floating reference, so the list owns the box whether or not a parent also holds
  // it.
  g_object_ref_sink(m_ScrollView);
  GtkWidget* view = gtk_drawing_area_new();
  m_Data->view = view;
  gtk_widget_set_can_focus(view, TRUE);
  gtk_widget_add_events(view, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_POINTER_MOTION_MASK | GDK_KEY_PRESS_MASK |
                                  GDK_FOCUS_CHANGE_MASK);
  gtk_widget_set_hexpand(view, TRUE);
  gtk_widget_set_vexpand(view, TRUE);
  m_Adjustment = gtk_adjustment_new(0, 0, 0, m_Data->lineSize.height, 0, 0);
  m_ScrollBar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, m_Adjustment);
  gtk_box_pack_start(GTK_BOX(m_ScrollView), view, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(m_ScrollView), m_ScrollBar, FALSE, FALSE, 0);
  // Held until the list goes: the parent may be destroyed first, and with it
  // the box's children.
  g_object_ref(view);
  g_object_ref(m_Adjustment);
  gtk_widget_set_size_request(m_ScrollView, static_cast<int>(m_Frame.size.width),
                              static_cast<int>(m_Frame.size.height));
  // Each handler gets the list as its data, which is also what the destructor disconnects by; a
  // handler connected with other data would outlive the list.
  g_signal_connect(view, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(view, "key-press-event", G_CALLBACK(OnKey), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(OnButton), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(OnButton), this);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(view, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(view, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(view, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  g_signal_connect(m_Adjustment, "value-changed", G_CALLBACK(OnScrollBar), this);
  if (parent) {
    // Only a GtkFixed can honour the frame's origin; another container places the box by its own
    // rules.
    if (GTK_IS_FIXED(parent))
      gtk_fixed_put(GTK_FIXED(parent), m_ScrollView, static_cast<int>(m_Frame.origin.x),
                    static_cast<int>(m_Frame.origin.y));
    else
      gtk_container_add(GTK_CONTAINER(parent), m_ScrollView);
  }
  gtk_widget_show_all(m_ScrollView);
  return true;
}

// Set widths before filling rows: a row's line count is worked out in SetData from the width of
// that moment and is not redone here.
bool CScrollList::SetColumnWidth(int column, int width) {
  if (column < 1 || column > m_ColumnCount || width < 0 ||
      width > static_cast<int>(m_Frame.size.width))
    return false;
  // The last column gives up the scroll bar's room, so GetColumnWidth returns less than was set. A
  // width smaller than that room is stored as a negative number, which the measuring methods treat
  // as too narrow for text.
  m_ColumnWidths[static_cast<size_t>(column - 1)] =
      column == m_ColumnCount ? width - kScrollBarRoom : width;
  Redraw();
  return true;
}

int CScrollList::GetColumnWidth(int column) const {
  if (column < 1 || column > m_ColumnCount) return -1;
  return m_ColumnWidths[static_cast<size_t>(column - 1)];
}

// The width left for text after the 5-point margin that Draw keeps on either side: 152 gives 142.
// An unknown column, or one with nothing left, gives -1.
float CScrollList::GetActualColumnWidth(int column) const {
  const int width = GetColumnWidth(column) - 10;
  return column >= 1 && column <= m_ColumnCount && width > 0 ? static_cast<float>(width) : -1.0f;
}

bool CScrollList::SetColumnAlignment(int column, Alignment alignment) {
  if (column < 1 || column > m_ColumnCount) return false;
  m_Alignments[static_cast<size_t>(column - 1)] = alignment;
  Redraw();
  return true;
}

Alignment CScrollList::GetColumnAlignment(int column) const {
  if (column < 1 || column > m_ColumnCount) return kAlignCenter;
  return m_Alignments[static_cast<size_t>(column - 1)];
}

// New rows have no lines yet, so they take no space until SetData gives them text. Nothing is
// redrawn here; that waits for Update.
bool CScrollList::AddRow(int n) {
  if (n < 1) return false;
  for (int i = 0; i < n; ++i) {
    m_Rows.push_back(std::make_unique<CListRowData>(m_ColumnCount));
    m_LinesPerRow.push_back(0);
  }
  m_RowCount += n;
  return true;
}

CListRowData* CScrollList::Row(int row) const {
  if (row < 1 || row > m_RowCount) return nullptr;
  return m_Rows[static_cast<size_t>(row - 1)].get();
}

// start and end are the first and last marked characters, both included, counted in the whole cell
// text; -1 in either one means no mark.
bool CScrollList::SetData(int row, int column, const CFAString& text, int start, int end) {
  CListRowData* data = column >= 1 && column <= m_ColumnCount ? Row(row) : nullptr;
  if (!data) return false;
  const size_t c = static_cast<size_t>(column - 1);
  data->m_Texts[c] = text;
  data->m_Starts[c] = start;
  data->m_Ends[c] = end;
  AdjustNumberOfLine(row, column, text);
  return true;
}

// Raises the row's line count to what this cell needs, so the row ends up as tall as its tallest
// cell. Text 300 wide in a column of 152 needs ceil(300 / 142) = 3 lines, unless m_MaxLines is
// lower. The count never shrinks, even when a shorter text replaces a longer one; ClearList starts
// afresh. Once the row has reached the limit, the measuring is skipped.
void CScrollList::AdjustNumberOfLine(int row, int column, const CFAString& text) {
  const int width = GetColumnWidth(column);
  int& lines = m_LinesPerRow[static_cast<size_t>(row - 1)];
  if (width <= 10 || lines >= m_MaxLines || text.GetLength() == 0) return;
  const double ink = m_Text.GetTextExtent(text, 0, static_cast<int>(text.GetLength())).width;
  const int needed = std::min(static_cast<int>(std::ceil(ink / (width - 10))), m_MaxLines);
  lines = std::max(lines, needed);
}

CFAString CScrollList::GetData(int row, int column) const {
  CListRowData* data = column >= 1 && column <= m_ColumnCount ? Row(row) : nullptr;
  return data ? data->m_Texts[static_cast<size_t>(column - 1)] : CFAString();
}

bool CScrollList::GetHighlightIndex(int row, int column, int& start, int& end) const {
  CListRowData* data = column >= 1 && column <= m_ColumnCount ? Row(row) : nullptr;
  start = data ? data->m_Starts[static_cast<size_t>(column - 1)] : -1;
  end = data ? data->m_Ends[static_cast<size_t>(column - 1)] : -1;
  return data != nullptr;
}

void CScrollList::Update() {
  m_Maximum = GetLineCount(m_RowCount);
  m_Minimum = m_Maximum > 0 ? 1 : 0;
  // A selection past the end moves to the last line; 0, meaning no selection, stays 0.
  m_Value = std::min(m_Value, m_Maximum);
  if (!m_Data) return;
  // The origin is corrected before the bar is set, because the line total may have changed since
  // the last call.
  m_Data->origin.y = SanityCheck(m_Data->origin.y);
  SyncScrollBar();
  Redraw();
}

void CScrollList::ClearList() {
  m_Rows.clear();
  m_LinesPerRow.clear();
  m_RowCount = 0;
  m_Maximum = m_Minimum = m_Value = 0;
  // Forgets the last click, so that it cannot pair with a click on a new row of the same number
  // and pass for a double click.
  m_LastClick = MouseClickInfo{};
  if (!m_Data) return;
  m_Data->origin.y = 0;
  SyncScrollBar();
  Redraw();
}

int CScrollList::GetLinesOfRow(int row) const {
  return row >= 1 && row <= m_RowCount ? m_LinesPerRow[static_cast<size_t>(row - 1)] : 0;
}

int CScrollList::GetLineCount(int n) const {
  n = std::min(n, m_RowCount);
  int lines = 0;
  for (int r = 0; r < n; ++r) lines += m_LinesPerRow[static_cast<size_t>(r)];
  return lines;
}

int CScrollList::GetRowFromLine(int line, int startRow) const {
  if (line < 1 || m_RowCount == 0) return -1;
  int row = std::clamp(startRow, 1, m_RowCount);
  int before = GetLineCount(row - 1);
  if (line <= before) {  // the hint is past the line: from the first row
    row = 1;
    before = 0;
  }
  for (; row <= m_RowCount; ++row) {
    const int lines = m_LinesPerRow[static_cast<size_t>(row - 1)];
    if (line <= before + lines) return row;
    before += lines;
  }
  return m_RowCount;
}

bool CScrollList::GetLine(int line, int& first, int& last) const {
  first = last = -1;
  if (line < 1 || line > GetLineCount(m_RowCount)) return false;
  const int row = GetRowFromLine(line);
  first = GetLineCount(row - 1) + 1;
  last = first + GetLinesOfRow(row) - 1;
  return true;
}

int CScrollList::GetSelectedRow() const {
  if (!m_Data || m_Value < 1) return -1;
  return GetRowFromLine(m_Value);
}

void CScrollList::SetSelectedRow(int row) {
  if (row < 1 || row > m_RowCount) return;
  SelectLine(GetLineCount(row - 1) + 1);
}

void CScrollList::SelectLine(int line) {
  // Also allows lines added since the last Update, when m_Maximum is still the old total. 0 clears
  // the selection. The view does not scroll to the line; DragTo does that itself.
  m_Value = std::clamp(line, 0, std::max(m_Maximum, GetLineCount(m_RowCount)));
  Redraw();
}

// Fetches the piece of a cell that falls on one line. rowHint goes in as the row to look from and
// comes back as the row found, so Draw, going downwards, need not search from row 1 for each line.
// start and end are read as positions in the whole cell text, and Draw takes what comes back as
// positions in the piece.
void CScrollList::GetLineData(int line, int column, int& rowHint, CFAString& text, int& start,
                              int& end) {
  text = CFAString();
  start = end = -1;
  const int row = GetRowFromLine(line, rowHint);
  CListRowData* data = column >= 1 && column <= m_ColumnCount ? Row(row) : nullptr;
  if (!data) return;
  rowHint = row;
  const int lineInRow = line - GetLineCount(row - 1);
  const float width = GetActualColumnWidth(column);
  if (width <= 0) return;
  const size_t c = static_cast<size_t>(column - 1);
  start = data->m_Starts[c];
  end = data->m_Ends[c];
  text = m_Text.GetStringAtWhichLine(data->m_Texts[c], width, lineInRow, &start, &end);
}

double CScrollList::ViewHeight() const {
  return m_Data ? gtk_widget_get_allocated_height(m_Data->view) : 0;
}

double CScrollList::ViewWidth() const {
  return m_Data ? gtk_widget_get_allocated_width(m_Data->view) : 0;
}

// Keeps the origin between 0 and the point where the last line touches the bottom of the view.
// With 20 lines of 18 points in a view 161 high, the limit is 360 - 161 = 199. The test against 0
// comes last, so a list shorter than the view stays at the top.
double CScrollList::SanityCheck(double y) const {
  const double total = GetLineCount(m_RowCount) * m_Data->lineSize.height;
  const double h = ViewHeight();
  if (y + h > total) y = total - h;
  return y < 0 ? 0 : y;
}

void CScrollList::SyncScrollBar() {
  if (!m_Adjustment) return;
  const double total = GetLineCount(m_RowCount) * m_Data->lineSize.height;
  const double h = ViewHeight(), upper = std::max(total, h);
  // Configuring resizes the bar: only on a change, so that a size
  // allocation never asks for another one.
  if (gtk_adjustment_get_value(m_Adjustment) == m_Data->origin.y &&
      gtk_adjustment_get_upper(m_Adjustment) == upper &&
      gtk_adjustment_get_page_size(m_Adjustment) == h)
    return;
  // Configuring can emit "value-changed" at once; the flag makes OnScrollBar ignore it.
  m_SyncingBar = true;
  gtk_adjustment_configure(m_Adjustment, m_Data->origin.y, 0, upper, m_Data->lineSize.height,
                           std::max(h - m_Data->lineSize.height, 1.0), h);
  m_SyncingBar = false;
}

void CScrollList::Redraw() {
  if (m_Data && m_Data->view) gtk_widget_queue_draw(m_Data->view);
}

// Keys and drags both scroll through here, so their targets may lie outside the list: the clamp
// brings them back, and a request that changes nothing ends early.
void CScrollList::ScrollToThere(double y) {
  if (!m_Data) return;
  y = SanityCheck(y);
  if (y == m_Data->origin.y) return;
  m_Data->origin.y = y;
  SyncScrollBar();
  Redraw();
}

// Takes the character codes that OnKey makes from GTK's keys. A page step moves one line less than
// the view's height, so one line of the old page stays in sight. A known key counts as handled
// even when the list cannot move further.
bool CScrollList::KeyScroll(int character) {
  if (!m_Data) return false;
  const double lh = m_Data->lineSize.height, h = ViewHeight(), y = m_Data->origin.y;
  const double total = GetLineCount(m_RowCount) * lh;
  double to = y;
  switch (character) {
    case 1:
      to = 0;
      break;
    case 4:
      to = total - h;
      break;
    case 11:
      to = y - (h - lh);
      break;
    case 12:
      to = y + (h - lh);
      break;
    case 30:
      to = y - lh;
      break;
    case 31:
      to = y + lh;
      break;
    default:
      if (character < 'a' || character > 'z') return false;
      to = lh * 10 * (character - 'a');
  }
  ScrollToThere(to);
  return true;
}

int CScrollList::FindPart(double y, int* line) const {
  const double lh = m_Data ? m_Data->lineSize.height : 18.0;
  const double origin = m_Data ? m_Data->origin.y : 0;
  const int first = static_cast<int>(origin / lh);
  const double offset = first * lh - origin;
  const int l = static_cast<int>((y - offset - 1) / lh) + 1 + first;
  if (line) *line = l;
  return l >= 1 && l <= GetLineCount(m_RowCount) ? kLinePart : 0;
}

void CScrollList::TrackClick(double, double y, double time) {
  int line = 0;
  const int part = FindPart(y, &line);
  // Below the last line the click belongs to the last row, but selects
  // nothing; an empty list has no row to report.
  const int row = GetRowFromLine(line);
  if (row < 1) return;
  // Rows are compared, not lines, so two quick clicks on different lines of one row still make a
  // double click. Times are in seconds.
  if (row == m_LastClick.row && time - m_LastClick.time < kDoubleClickTime &&
      m_LastClick.time >= 0) {
    // Forgotten after a double click, so a third quick click counts as a first one again.
    m_LastClick = MouseClickInfo{};
    if (m_Listener) m_Listener->DoubleClick(static_cast<unsigned long>(row));
    return;
  }
  m_LastClick = MouseClickInfo{row, time};
  if (part == kLinePart) SelectLine(line);
  if (m_Listener) m_Listener->MouseClick(static_cast<unsigned long>(row));
  m_Dragging = true;
}

void CScrollList::DragTo(double y) {
  int line = 0;
  // Heights outside the lines are ignored, and so is movement within the line already selected.
  // The listener hears nothing of a drag.
  if (FindPart(y, &line) != kLinePart || line == m_Value) return;
  SelectLine(line);
  // Keep the line in sight: the last visible line when it went below, the
  // first when it went above.
  const double lh = m_Data->lineSize.height, h = ViewHeight(), origin = m_Data->origin.y;
  const int firstVisible = static_cast<int>(std::ceil(origin / lh)) + 1;
  const int lastVisible = static_cast<int>((origin + h) / lh);
  if (line > lastVisible)
    ScrollToThere(line * lh - h);
  else if (line <= firstVisible)
    ScrollToThere((line - 1) * lh);
}

int CScrollList::SetFocusPart(int part) {
  if (!m_Data) return 0;
  // Part 0 takes the focus away; any other part switches it on or off. Only the flag changes, and
  // the result tells its new state.
  m_Data->focused = part == 0 ? false : !m_Data->focused;
  return m_Data->focused ? 1 : 0;
}

void CScrollList::Draw(cairo_t* cr) {
  if (!m_Data) return;
  const double lh = m_Data->lineSize.height, y0 = m_Data->origin.y;
  const double width = ViewWidth(), height = ViewHeight();
  const int total = GetLineCount(m_RowCount);
  // Only lines in view are drawn. With 18-point lines and the origin at 25, first is 1 and top
  // starts at -7, so the line cut by the upper edge is drawn too.
  const int first = static_cast<int>(y0 / lh);
  const int last = static_cast<int>((y0 + height) / lh + 1);
  double top = first * lh - y0;
  m_Text.SetContext(cr);
  int selFirst = -1, selLast = -1;
  // Without a selection both limits stay -1, which no line matches.
  if (m_Value >= 1) GetLine(m_Value, selFirst, selLast);
  int rowHint = 0;
  // Line numbers here count from 0; the list's from 1.
  for (int l = first; l <= last && l < total; ++l, top += lh) {
    const int line = l + 1;
    const int row = GetRowFromLine(line, rowHint);
    const bool selected = line >= selFirst && line <= selLast;
    SetColour(cr, selected ? kSelectedRow : kRowColours[row % 3]);
    cairo_rectangle(cr, 0, top, width, lh);
    cairo_fill(cr);
    double x = 0;
    for (int c = 1; c <= m_ColumnCount; ++c) {
      const double w = GetColumnWidth(c);
      CFAString piece;
      int start = -1, end = -1;
      GetLineData(line, c, rowHint, piece, start, end);
      const int n = static_cast<int>(piece.GetLength());
      if (n > 0) {
        // Measured for each piece, since right and centred text is placed by its own width.
        const double textWidth = m_Text.GetTextExtent(piece, 0, n).width;
        double tx = x;
        switch (GetColumnAlignment(c)) {
          case kAlignLeft:
            tx = x + 5;
            break;
          case kAlignRight:
            tx = x + w - 5 - textWidth;
            break;
          default:
            tx = x + (w - textWidth) / 2;
            break;
        }
        const double baseline = top + lh * 0.75;
        const int flags = TextManager::kAlignLeft | TextManager::kAlignBaseline;
        m_Text.SetTextColor(selected ? kWhite : kText);
        m_Text.DrawText(static_cast<float>(tx), static_cast<float>(baseline), piece, 0, n, flags);
        // The marked characters are drawn again over the plain text in the mark colour. end is
        // included, hence the + 1: 3 to 5 draws three characters.
        if (start != -1 && end != -1) {
          m_Text.SetTextColor(selected ? kSelectedMark : kMark);
          m_Text.DrawText(static_cast<float>(tx), static_cast<float>(baseline), piece, start,
                          end - start + 1, flags);
        }
      }
      x += w;
    }
  }
  // Fills what the lines leave free: two 18-point lines in a view 161 high leave 36 to 161.
  if (top < height) {
    SetColour(cr, kWhite);
    cairo_rectangle(cr, 0, std::max(top, 0.0), width, height - std::max(top, 0.0));
    cairo_fill(cr);
  }
  if (m_ColumnCount > 1) {
    cairo_set_source_rgba(cr, 0.8, 0.8, 0.8, 1.0);
    cairo_set_line_width(cr, 2);
    // Starting at -1 centres the 2-point line just inside the column's right edge: after a column
    // of 152 it covers 150 to 152.
    double x = -1;
    for (int c = 1; c < m_ColumnCount; ++c) {
      x += GetColumnWidth(c);
      cairo_move_to(cr, x, 0);
      cairo_line_to(cr, x, height);
    }
    cairo_stroke(cr);
  }
  // GTK's drawing context is valid only during the draw signal, so the text drawer must not keep
  // it.
  m_Text.SetContext(nullptr);
}

gboolean CScrollList::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<CScrollList*>(self)->Draw(cr);
  return TRUE;
}

gboolean CScrollList::OnKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  int character = 0;
  switch (event->keyval) {
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      character = 1;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      character = 4;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      character = 11;
      break;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      character = 12;
      break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      character = 30;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      character = 31;
      break;
    default:
      if (event->keyval >= GDK_KEY_a && event->keyval <= GDK_KEY_z)
        character = 'a' + static_cast<int>(event->keyval - GDK_KEY_a);
  }
  // A key without a code leaves 0 and returns false, so GTK goes on with it, as for Tab.
  return character && static_cast<CScrollList*>(self)->KeyScroll(character);
}

gboolean CScrollList::OnButton(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  auto* list = static_cast<CScrollList*>(self);
  if (event->button != 1) return FALSE;
  if (event->type == GDK_BUTTON_RELEASE) {
    list->m_Dragging = false;
    return TRUE;
  }
  // GTK sends these besides the ordinary presses, which TrackClick already pairs by itself;
  // passing them on would count a click twice.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;  // GTK's own double clicks
  // Keys reach the view only while it has the focus.
  gtk_widget_grab_focus(widget);
  list->TrackClick(event->x, event->y, event->time / 1000.0);
  return TRUE;
}

gboolean CScrollList::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* list = static_cast<CScrollList*>(self);
  // The button state is tested too, so a release that never reached the view does not leave the
  // selection following the pointer.
  if (list->m_Dragging && (event->state & GDK_BUTTON1_MASK)) list->DragTo(event->y);
  return FALSE;
}

gboolean CScrollList::OnFocus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto* list = static_cast<CScrollList*>(self);
  if (list->m_Data) list->m_Data->focused = event->in != 0;
  list->Redraw();
  return FALSE;
}

void CScrollList::OnScrollBar(GtkAdjustment* adjustment, gpointer self) {
  auto* list = static_cast<CScrollList*>(self);
  // Set while SyncScrollBar writes the origin into the bar; only movements from outside pass, such
  // as the user's.
  if (list->m_SyncingBar) return;
  const double y = list->SanityCheck(gtk_adjustment_get_value(adjustment));
  if (y != list->m_Data->origin.y) {
    list->m_Data->origin.y = y;
    list->Redraw();
  }
}

void CScrollList::OnSizeAllocate(GtkWidget*, GdkRectangle*, gpointer self) {
  auto* list = static_cast<CScrollList*>(self);
  // A taller view lowers the furthest origin: 360 points of lines in a view that grows from 161 to
  // 200 bring it from 199 down to 160. The bar is set afterwards from the corrected value.
  list->m_Data->origin.y = list->SanityCheck(list->m_Data->origin.y);
  list->SyncScrollBar();
}
