// Opening the web update dialog: from the Tools menu of the real main
// window, its captions and ticks from the category table and the slots,
// and the item scope from option 1113.
#include "webupdate/web_builder_dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "core/options.h"
#include "mainwindow/ftp_form.h"
#include "support/scripted_ui.h"
#include "web_builder_fixture.h"
#include "webupdate/web_builder_menu.h"

namespace webupdate {
namespace {

using jet::Value;
using webtest::WebInstallation;

// Box i, named Check1_i, stands for slot i + 1; there are 12.
std::vector<std::string> captions(webUpdate& dialog) {
  std::vector<std::string> out;
  for (int i = 0; i < 12; ++i) {
    out.push_back(dialog.findChild<QCheckBox*>(QStringLiteral("Check1_%1").arg(i))->text().toStdString());
  }
  return out;
}

std::vector<int> ticked(webUpdate& dialog) {
  std::vector<int> out;
  for (int i = 0; i < 12; ++i) {
    // Collects slot numbers starting at 1, not box indexes.
    if (dialog.findChild<QCheckBox*>(QStringLiteral("Check1_%1").arg(i))->isChecked()) out.push_back(i + 1);
  }
  return out;
}

TEST(WebUpdateDialog, BoxesTakeTheirCategorysCaptionTheSlotLabelAndTheSlotTick) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> categories;  // rows of Sales_Categories
    std::vector<std::pair<int, const char*>> slotValues;  // slot, option value (1114 + slot - 1)
    std::vector<std::string> captions;
    std::vector<int> ticked;
  };
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // In the first case the captions are "NN : description", trimmed (" Frozen " gives "Frozen"),
  // with "&" doubled so Qt shows a literal ampersand instead of a shortcut. Slots without an
  // option value are ticked.
  const Case cases[] = {
      {"categories 1 to 12",
       {{1, "Produce"}, {2, " Frozen "}, {3, "Dairy & Eggs"}, {4, "Bakery"}, {5, "Deli"}, {6, "Meat"},
        {7, "Seafood"}, {8, "Beverages"}, {9, "Snacks"}, {10, "Paper"}, {11, "Cleaning"}, {12, "Health"}},
       {},
       {"01 : Produce", "02 : Frozen", "03 : Dairy && Eggs", "04 : Bakery", "05 : Deli", "06 : Meat",
        "07 : Seafood", "08 : Beverages", "09 : Snacks", "10 : Paper", "11 : Cleaning", "12 : Health"},
       all},
      {"category 0, a gap and 13: captions follow the numbers",
       {{0, "Misc"}, {1, "Produce"}, {3, "Dairy"}, {12, "Health"}, {13, "Extra"}},
       {{2, "NFrozen Foods"}, {4, "n"}, {5, "YBread & Rolls"}, {3, "YProduce Two"}},
       {"01 : Produce", "02 : Frozen Foods", "03 : Produce Two", "04", "05 : Bread && Rolls", "06",
        "07", "08", "09", "10", "11", "12 : Health"},
       {1, 3, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"no category rows", {}, {{12, "N"}},
       {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12"},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh installation for each case, so rows from one case never reach the next.
    WebInstallation in(jet::Format::Jet3);
    in.writeDistributor();
    in.writeWebFile();
    in.onDistributor("DELETE FROM Sales_Categories");
    for (const auto& [number, description] : c.categories) {
      in.onDistributor("INSERT INTO Sales_Categories VALUES (?, ?)",
                       {Value::integer(static_cast<int16_t>(number)), Value::text(description)});
    }
    in.onDistributor("DELETE FROM Options_Other");
    for (const auto& [slot, value] : c.slotValues) {
      // Option 1113 + slot, so slot 1 is option 1114, as in the comment on slotValues.
      in.onDistributor("INSERT INTO Options_Other VALUES (?, 'slot', ?)",
                       {Value::longInt(1113 + slot), Value::text(value)});
    }
    // Loaded after the inserts so the settings see this case's slot values.
    core::loadOptions(in.settings);
    testsupport::ScriptedPrompter prompter;
    webUpdate dialog(in.settings, prompter);
    // Form_Load runs directly, with no exec(), so nothing blocks.
    dialog.Form_Load();
    EXPECT_EQ(captions(dialog), c.captions);
    EXPECT_EQ(ticked(dialog), c.ticked);
  }
}

// Runs `inspect` on the dialog the menu shows, then presses its Exit.
void whenDialogShows(const std::function<void(webUpdate&)>& inspect, bool& shown) {
  // A zero timer only fires once an event loop runs, here the one inside the dialog's exec().
  // mnuCreate_Click blocks there until the dialog is closed.
  QTimer::singleShot(0, [inspect, &shown] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<webUpdate*>(w);
      // Only a visible webUpdate counts; other top-level widgets are skipped.
      if (!dialog || !dialog->isVisible()) continue;
      shown = true;
      inspect(*dialog);
      dialog->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
    }
  });
}

TEST(WebUpdateMenu, TheDialogOpensWithTheScopeOfOption1113) {
  // Zero and one nonzero value cover both radio buttons.
  for (const int scope : {0, 7}) {
    WebInstallation in(jet::Format::Jet4);
    in.writeDistributor();
    in.writeWebFile();
    in.settings.itemScopeOption = scope;
    testsupport::ScriptedPrompter prompter;
    bool shown = false;
    whenDialogShows(
        [scope](webUpdate& d) {
          EXPECT_EQ(d.windowTitle(), "Create Web Update File");
          EXPECT_TRUE(d.isModal());
          EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
          // A nonzero scope selects Option1, zero selects Option2.
          EXPECT_EQ(d.findChild<QRadioButton*>(QStringLiteral("Option1"))->isChecked(), scope != 0);
          EXPECT_EQ(d.findChild<QRadioButton*>(QStringLiteral("Option2"))->isChecked(), scope == 0);
          EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("Check2"))->isChecked());
          auto* step = d.findChild<QLabel*>(QStringLiteral("Label1"));
          EXPECT_TRUE(step->isHidden());
          EXPECT_TRUE(step->font().bold());
          EXPECT_TRUE(d.findChild<QLabel*>(QStringLiteral("Label2"))->isHidden());
          // Esc and the close request leave it open.
          d.reject();
          d.close();
          // Neither reject() nor close() closes it; only Command2 does, which whenDialogShows
          // presses next.
          EXPECT_TRUE(d.isVisible());
        },
        shown);
    mnuCreate_Click(in.settings, prompter, nullptr);
    EXPECT_TRUE(shown) << scope;
    // The web file already has both tables, so upkeep shows no message.
    EXPECT_TRUE(prompter.shown.empty());
  }
}

TEST(WebUpdateMenu, TheToolsItemRunsSchemaUpkeepThenOpensTheDialog) {
  WebInstallation in(jet::Format::Jet3);
  in.writeDistributor();
  in.writeWebFile(false);
  // The lower-case table makes upkeep report 3010 and still create Cust_Order.
  in.onWebFile("CREATE TABLE options_other (id_number LONG)");
  testsupport::ScriptedServices ui;
  mainwindow::ftpForm form(ui.services());
  form.settings() = in.settings;
  installWebBuilder(form);
  form.endBusy();
  bool shown = false;
  whenDialogShows([](webUpdate&) {}, shown);
  // trigger() runs upkeep and then the modal dialog before it returns.
  form.findChild<QAction*>(QStringLiteral("mnuCreate"))->trigger();
  EXPECT_TRUE(shown);
  // Exactly the two upkeep messages, and nothing from the dialog.
  ASSERT_EQ(ui.prompter.shown.size(), 2u);
  EXPECT_EQ(ui.prompter.shown[0].text, "Error Creating Table");
  EXPECT_EQ(ui.prompter.shown[0].title, "Error: 3010");
  EXPECT_EQ(ui.prompter.shown[1].text, "New Customer Order Table Was Created");
}

TEST(WebUpdateMenu, WithoutTheWebFileItSaysWhereItLookedAndOpensNothing) {
  WebInstallation in(jet::Format::Jet4);
  // Only the distributor file is written; the web file is left out on purpose.
  in.writeDistributor();
  testsupport::ScriptedPrompter prompter;
  bool shown = false;
  whenDialogShows([](webUpdate&) {}, shown);
  mnuCreate_Click(in.settings, prompter, nullptr);
  // With no dialog exec() running, this lets the pending zero timer fire; it finds no dialog, so
  // shown stays false.
  QApplication::processEvents();
  EXPECT_FALSE(shown);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text.toStdString(), "Web Update File Not Found\r\n\r\n" + in.webFile());
  EXPECT_EQ(prompter.shown[0].title, "File Not Found");
  EXPECT_EQ(prompter.shown[0].buttons, ui::Buttons::Ok);
  // Looking for the file does not create it.
  EXPECT_FALSE(std::filesystem::exists(in.webFile()));
}

}  // namespace
}  // namespace webupdate
