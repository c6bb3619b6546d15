// "Create Web Update File" in the main window's Tools menu: checks that the
// web update database is there, brings its schema up to date and opens the
// builder dialog.
#pragma once

#include "core/app_settings.h"
#include "platform/ui/prompter.h"

class QWidget;

namespace mainwindow {
class ftpForm;
}

namespace webupdate {

// The menu item's action. Without mervod_webU.mdb in the server folder it
// shows "Web Update File Not Found" with the expected path and does nothing
// else. Otherwise it runs tableCheckOption and tableCheckCustOrder, loads
// the dialog, selects "All items" when option 1113 is non-zero, and shows
// the dialog modally over `parent`. An error opening a database is shown
// (its description, its number as title) instead of the dialog.
void mnuCreate_Click(const core::AppSettings& settings, ui::Prompter& prompter, QWidget* parent);

// Connects the window's mnuCreate item to mnuCreate_Click.
// REQUIRES: `form` outlives the connection (it owns the menu item).
void installWebBuilder(mainwindow::ftpForm& form);

}  // namespace webupdate
