// PPx::Window and PPx::Control: a top-level GTK window made from a window
// description (a GtkBuilder layout in resources/ui/<name>.ui), and the
// controls in it. Clicks on buttons and boxes reach a control's event target
// as control-hit events ('cntl', 1); keys in an edit box reach it as raw
// key-down events ('keyb', 1) before the box sees them.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/EventTarget.h"
#include "platform/events/KeyboardEvents.h"

using ControlRef = GtkWidget*;

namespace PPx {

class Window;

// Something a control owns and deletes with itself.
class Attachment {
 public:
  virtual ~Attachment() = default;
  virtual const char* ClassName() const { return "PPx::Attachment"; }
};

class Attachable {
 public:
  virtual ~Attachable();
  // The object takes the attachment and deletes it with itself.
  void AddAttachment(Attachment* attachment);

 private:
  std::vector<std::unique_ptr<Attachment>> m_attachments;
};

class Control : public EventTarget, public Attachable {
 public:
  enum class Kind {
    PushButton,
    CheckBox,
    RadioButton,
    Slider,
    EditText,
    StaticText,
    ProgressBar,
    Other
  };

  Control(GtkWidget* widget, Window* window);
  ~Control() override;

  static Control* FromSysView(ControlRef widget);
  ControlRef GetSysView() const { return m_widget; }
  Window* GetWindow() const { return m_window; }
  Kind GetKind() const { return m_kind; }
  EventTarget* SysEventTarget() { return this; }

  // Texts of labels, buttons and edit boxes.
  CFString GetText() const;
  void SetText(const CFString& text);
  // Check boxes and radio buttons 0 or 1; progress bars and sliders 0 to 100.
  int GetValue() const;
  void SetValue(int value);
  void SetIndeterminate(bool on);
  // Redraws the control now, without waiting for the event loop.
  void Draw();
  // The control's frame in its window, in pixels.
  CGRect GetFrame() const;

  // Raises the events a user's click or key would raise (also used by tests).
  OSStatus SimulateHit();
  OSStatus SimulateKey(char character, unsigned long keyCode = 0, unsigned long modifiers = 0);

 private:
  static void OnClicked(GtkWidget*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey*, gpointer self);

  GtkWidget* m_widget;
  Window* m_window;
  Kind m_kind;
};

class Window : public EventTarget {
 public:
  Window();
  ~Window() override;

  // Makes the window from the description of that name; the window object is
  // built by make (a new object of the right class), its controls are made
  // from the description, then InitState and FinishInit run. Throws
  // PPx::Exception when the description is missing or malformed.
  template <class T>
  static T* CreateFromDescription(const char* name) {
    std::unique_ptr<T> w(new T);
    w->Build(name);
    return w.release();
  }

  static Window* GetWindowObject(WindowRef window);
  WindowRef GetSysWindow() const { return m_window; }
  EventTarget* SysEventTarget() { return this; }
  virtual const char* ClassName() const { return "PPx::Window"; }

  // The control of that description id; null when there is none.
  Control* FindControl(const char* key) const;

  void Show();
  void Hide();
  bool IsVisible() const;
  // Brings the window to the front and gives it the keyboard.
  void Select();
  void SetDefaultButton(Control* button);
  void SetKeyboardFocus(Control* control);
  // Places the window so that its outer bounds are centred on the screen.
  void CenterOnScreen();
  // The window's outer bounds on the screen.
  CGRect GetStructureBounds() const;
  virtual void DoWindowClose();
  // A dialog closes with Escape (as DoWindowClose) and, each time it shows,
  // becomes transient for the window the dialog owner names.
  virtual bool IsDialog() const { return false; }

 protected:
  // Reads the control references the subclass keeps, after the controls exist.
  virtual void InitState() {}
  virtual void FinishInit() {}
  // For a window made in code rather than from a description: the object
  // takes window (and destroys it with itself); no controls are made.
  void AdoptSysWindow(WindowRef window);

 private:
  void Build(const char* name);
  void Connect();
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* key, gpointer self);
  static void OnShow(GtkWidget*, gpointer self);

  WindowRef m_window = nullptr;
  std::map<std::string, std::unique_ptr<Control>> m_controls;
};

// The window a dialog that shows now belongs to (the application's front
// book window); null, or no owner set, leaves the dialog as it is.
void SetDialogOwner(std::function<WindowRef()> owner);

// The folder that holds the window descriptions (resources/ui).
std::string WindowDescriptionFolder();

}  // namespace PPx
