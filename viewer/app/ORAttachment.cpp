/*
 * Answers one command, kCommand, on the event target it is given: a process event hands the chosen
 * item's position to the application's OnOpenRecentSelected, a status request enables the item,
 * and other commands pass to the next handler.
 */
#include "viewer/app/ORAttachment.h"

#include <gtk/gtk.h>

#include "viewer/app/DocumentApp.h"

namespace {

// The item's position in its menu, from 1; 0 when unknown.
long ItemIndex(PPx::SysCarbonEvent& event) {
  long index = 0;
  // OnActivate in Menubar.cpp sets the item but no index, so its events fall through to the search
  // below.
  if (event.GetParameter(kEventParamMenuItemIndex, typeMenuItemIndex, index) == noErr) return index;
  GtkWidget* item = PPx::GetCommandMenuItem(event);
  GtkWidget* menu = item ? gtk_widget_get_parent(item) : nullptr;
  if (!menu || !GTK_IS_CONTAINER(menu)) return 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  int position = g_list_index(children, item);
  g_list_free(children);
  // Separators count as children too; the third child has list index 2 and gives 3.
  return position < 0 ? 0 : position + 1;
}

}  // namespace

CORAttachment::CORAttachment(PPx::EventTarget& target) {
  SetEventTarget(&target);
  Remember(target.InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        // While the application's menus are locked its own lock handler,
        // further down, disables and swallows the command.
        DocumentApp* app = DocumentApp::getApp();
        if (PPx::GetCommandID(event) != kCommand || (app && app->MenuCmdsDisabled()))
          return next.CallNext(event);
        return event.GetKind() == kEventCommandProcess ? DoCommandProcess(event)
                                                       : DoCommandUpdateStatus(event);
      }));
}

OSStatus CORAttachment::DoCommandProcess(PPx::SysCarbonEvent& event) {
  // Counted from 0 here: the first item passes 0, an unknown position passes -1.
  if (DocumentApp* app = DocumentApp::getApp())
    app->OnOpenRecentSelected(static_cast<int>(ItemIndex(event)) - 1);
  return noErr;
}

OSStatus CORAttachment::DoCommandUpdateStatus(PPx::SysCarbonEvent& event) {
  if (GtkWidget* item = PPx::GetCommandMenuItem(event)) gtk_widget_set_sensitive(item, TRUE);
  // AskStatus in Menubar.cpp disables the item again on any result but noErr.
  return noErr;
}
