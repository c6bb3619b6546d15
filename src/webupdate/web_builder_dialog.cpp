/*
 * The web update dialog. Form_Load refreshes the file set from the control database and captions
 * the twelve category boxes. The user picks the item scope, the categories and broken-unit entry,
 * and Command1 then runs the build synchronously on the GUI thread. LabelProgress keeps the window
 * painting during the run. setRunning disables both buttons and the scope and broken-unit groups,
 * and closeEvent refuses every close request. The outcome or error ends in a single message box.
 */
#include "webupdate/web_builder_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "core/field_format.h"
#include "core/local_control.h"
#include "jet/dao.h"
#include "jet/error.h"
#include "platform/ui/data_caption.h"

namespace webupdate {

namespace {

// How often a long copy repaints its counter and lets the window paint.
constexpr qint64 kRepaintMilliseconds = 50;

}  // namespace

// The step caption and row counter of a running build. The counter changes
// for every row read; it is repainted (and the window allowed to paint)
// every few milliseconds and whenever the step changes or the build ends,
// so its last figure is always the exact count.
class webUpdate::LabelProgress : public BuildProgress {
 public:
  // The timer starts at construction, so the first rowsRead can already repaint once 50 ms have
  // passed.
  LabelProgress(QLabel& step, QLabel& counter) : step_(step), counter_(counter) {
    sinceRepaint_.start();
  }

  void step(const std::string& caption) override {
    // Flushes the previous step's waiting count before the caption changes, so each step's counter
    // ends on its exact figure.
    showCount();
    step_.setText(QString::fromStdString(caption));
    step_.show();
    paint(step_);
  }
  void showCounter() override {
    counter_.show();
    paint(counter_);
  }
  void rowsRead(int64_t count) override {
    // Only the newest count is kept. If rows 1 to 399 arrive within 40 ms and row 400 arrives at
    // 50 ms, the label jumps straight to 400.
    pending_ = count;
    if (sinceRepaint_.elapsed() >= kRepaintMilliseconds) showCount();
  }
  // Shows the count not yet shown.
  void showCount() {
    // -1 means nothing is waiting; counts start from 1, so they never collide with it, and a
    // second call does nothing.
    if (pending_ < 0) return;
    counter_.setText(QString::number(pending_));
    pending_ = -1;
    paint(counter_);
  }

 private:
  void paint(QLabel& label) {
    label.repaint();
    // User input is not processed here, so clicks and keys are not handled mid-build while paint
    // and timer events still run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
  }

  QLabel& step_;
  QLabel& counter_;
  int64_t pending_ = -1;
  QElapsedTimer sinceRepaint_;
};

// The flags give a title bar without a close box.
webUpdate::webUpdate(const core::AppSettings& settings, ui::Prompter& prompter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      settings_(settings),
      prompter_(prompter),
      files_(WebBuildFiles::in(settings.serverPath)) {
  setObjectName(QStringLiteral("webUpdate"));
  setWindowTitle(QStringLiteral("Create Web Update File"));
  setModal(true);
  buildWindow();
}

webUpdate::~webUpdate() = default;

void webUpdate::buildWindow() {
  auto* layout = new QVBoxLayout(this);

  scopeGroup_ = new QGroupBox(QStringLiteral("Within Selected Sales Category Include: "), this);
  scopeGroup_->setObjectName(QStringLiteral("scopeGroup"));
  Option1_ = new QRadioButton(QStringLiteral("All items"), scopeGroup_);
  Option1_->setObjectName(QStringLiteral("Option1"));
  Option2_ = new QRadioButton(QStringLiteral("Selected 'Web Items' only"), scopeGroup_);
  Option2_->setObjectName(QStringLiteral("Option2"));
  Option2_->setChecked(true);
  auto* scopeLayout = new QVBoxLayout(scopeGroup_);
  scopeLayout->addWidget(Option1_);
  scopeLayout->addWidget(Option2_);
  layout->addWidget(scopeGroup_);

  categoryGroup_ = new QGroupBox(QStringLiteral("Selected Sales Categories"), this);
  categoryGroup_->setObjectName(QStringLiteral("categoryGroup"));
  auto* grid = new QGridLayout(categoryGroup_);
  // Twelve boxes in two columns of six: box i goes to row i % 6 and column i / 6, so box 7 sits at
  // row 1, column 1.
  for (int i = 0; i < 12; ++i) {
    auto* box = new QCheckBox(categoryGroup_);
    box->setObjectName(QStringLiteral("Check1_%1").arg(i));
    grid->addWidget(box, i % 6, i / 6);
    Check1_[static_cast<size_t>(i)] = box;
  }
  layout->addWidget(categoryGroup_);

  brokenUnitGroup_ = new QGroupBox(this);
  brokenUnitGroup_->setObjectName(QStringLiteral("brokenUnitGroup"));
  brokenUnitGroup_->setAccessibleName(QStringLiteral("Broken units"));
  Check2_ = new QCheckBox(QStringLiteral("Allow Broken Unit Entry (for 'breakable' items)"),
                          brokenUnitGroup_);
  Check2_->setObjectName(QStringLiteral("Check2"));
  Check2_->setChecked(true);
  (new QVBoxLayout(brokenUnitGroup_))->addWidget(Check2_);
  layout->addWidget(brokenUnitGroup_);

  Label1_ = new QLabel(this);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label1_->setAccessibleName(QStringLiteral("Current step"));
  QFont bold = Label1_->font();
  bold.setBold(true);
  Label1_->setFont(bold);
  Label1_->hide();
  Label2_ = new QLabel(this);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setAccessibleName(QStringLiteral("Rows read"));
  Label2_->hide();
  layout->addWidget(Label1_);
  layout->addWidget(Label2_);

  Command1_ = new QPushButton(QStringLiteral("Create Web Update File"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command2_ = new QPushButton(QStringLiteral("Exit"), this);
  Command2_->setObjectName(QStringLiteral("Command2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  layout->addLayout(buttons);
  connect(Command1_, &QPushButton::clicked, this, &webUpdate::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &webUpdate::Command2_Click);
}

void webUpdate::Form_Load() {
  // The folder as the control database holds it now: the Settings dialog
  // may have changed it since startup.
  core::AppSettings current = settings_;
  // Loads into a copy, so settings_ keeps its values and only files_ takes the fresh server
  // folder.
  core::loadLocalControl(current);
  files_ = WebBuildFiles::in(current.serverPath);

  std::array<std::string, 12> descriptions;
  std::array<bool, 12> hasRow{};
  {
    auto db = jet::dao::DBEngine::OpenDatabase(files_.databasePath, true);
    auto rs = db->OpenRecordset("Select * From Sales_categories Order By Sales_category", {}, true);
    // Box k-1 stands for category k, so it takes the caption of the row
    // numbered k: a category 0, a gap in the numbers or a row above 12
    // must not shift the captions away from what the boxes select.
    for (; !rs->Eof(); rs->MoveNext()) {
      const jet::Value& number = rs->Fields("Sales_category");
      if (number.isNull() || !number.isNumeric()) continue;
      const double k = number.toDouble();
      // Accepts only whole numbers from 1 to 12. For example, 3.0 fills slot 2, while 0, 13 and
      // 2.5 are skipped.
      if (k < 1 || k > 12 || std::nearbyint(k) != k) continue;
      const auto slot = static_cast<size_t>(k) - 1;
      // The query sorts by category number, so when a number repeats, the first row with it keeps
      // the slot.
      if (hasRow[slot]) continue;
      hasRow[slot] = true;
      descriptions[slot] = core::trimBlanks(core::valueText(rs->Fields("category_desc")));
    }
    rs->Close();
    db->Close();
  }

  for (size_t i = 0; i < Check1_.size(); ++i) {
    const core::CategorySlot& slot = settings_.categorySlots[i];
    const std::string number = core::zeroPad(static_cast<long long>(i + 1), 2);
    std::string caption = number;
    // A configured label wins over the table description. With neither, the caption is just the
    // number, for example "05".
    if (!slot.label.empty()) {
      caption += " : " + slot.label;
    } else if (hasRow[i]) {
      caption += " : " + descriptions[i];
    }
    Check1_[i]->setText(ui::dataCaption(QString::fromStdString(caption)));
    // The checked state comes from the settings, not from the table.
    Check1_[i]->setChecked(slot.enabled);
  }
}

void webUpdate::setAllItems(bool all) {
  Option1_->setChecked(all);
  Option2_->setChecked(!all);
}

WebChoices webUpdate::choices() const {
  WebChoices c;
  for (size_t i = 0; i < Check1_.size(); ++i) c.categories[i] = Check1_[i]->isChecked();
  // Option2 checked means web items only; setAllItems always keeps the two radio buttons opposite.
  c.webItemsOnly = Option2_->isChecked();
  c.allowBroken = Check2_->isChecked();
  return c;
}

void webUpdate::Command1_Click() {
  if (prompter_.message(QStringLiteral("OK to Proceed ?"), QStringLiteral("Web Update File"),
                        ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }
  createUpdateDatabaseFile();
}

// Exit ends the dialog as Accepted whether or not a file was built.
void webUpdate::Command2_Click() { done(QDialog::Accepted); }

// Every close request from the window system is ignored, during a build or not.
void webUpdate::closeEvent(QCloseEvent* event) { event->ignore(); }

void webUpdate::setRunning(bool running) {
  for (QWidget* w : std::initializer_list<QWidget*>{Command1_, Command2_, scopeGroup_, brokenUnitGroup_}) {
    w->setEnabled(!running);
  }
}

void webUpdate::createUpdateDatabaseFile() {
  setRunning(true);
  LabelProgress progress(*Label1_, *Label2_);
  QString failure;
  QString failureTitle;
  std::string report;
  try {
    // Runs synchronously with options taken from settings_ and paths from files_ as Form_Load left
    // them.
    report = webupdate::createUpdateDatabaseFile(files_, ContentOptions::from(settings_),
                                                 choices(), progress);
  } catch (const jet::Error& e) {
    // Engine errors title the box with their number, other std exceptions with "Error". Either way
    // failureTitle becomes non-empty, which is how a failure is detected below.
    failure = QString::fromStdString(e.description());
    failureTitle = QString::number(e.number());
  } catch (const std::exception& e) {
    failure = QString::fromStdString(e.what());
    failureTitle = QStringLiteral("Error");
  }
  // Shows the last waiting count even after a failure, so the counter shows the rows read up to
  // the error.
  progress.showCount();
  if (!failureTitle.isEmpty()) {
    setRunning(false);
    std::error_code ec;
    // The note is added only when the published file exists. A failed check sets ec, makes exists
    // return false and so leaves the note out.
    if (std::filesystem::exists(files_.webDatabasePath, ec)) {
      failure += QStringLiteral("\r\n\r\nThe previous Web Update File was kept unchanged.");
    }
    prompter_.message(failure, failureTitle, ui::Buttons::Ok);
    return;
  }
  // Only on success are the step labels hidden; after a failure they keep showing the step that
  // failed.
  Label1_->hide();
  Label2_->hide();
  setRunning(false);
  QString text = QStringLiteral("Process Complete. Web Update File is ready for upload");
  if (!report.empty()) text += QStringLiteral("\r\n\r\n") + QString::fromStdString(report);
  prompter_.message(text, QStringLiteral("Web Update"), ui::Buttons::Ok);
}

}  // namespace webupdate
