/*
 * The "Create Salesperson Update File" dialog. Form_Load fills the since-date field and the
 * salesperson list. OK checks the date and list position, stores them with the check boxes in
 * choices_, asks for confirmation and runs the build synchronously on the GUI thread.
 * LabelProgress passes the build's captions to Label2 and lets paint events through while both
 * buttons are disabled. showResult turns the BuildResult into one message; for a failure it names
 * the step and the engine error, and says whether a numbered file from before still exists.
 */
#include "salesperson/sman_prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "core/field_format.h"
#include "jet/error.h"
#include "jet/sql/date_text.h"

namespace salesperson {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Keeps the dialog painting while the build blocks: the caption is shown at
// once, and between statements pending paint events are handled a few times
// a second. User input waits, so nothing can start a second build.
class LabelProgress : public BuildProgress {
 public:
  // The timer starts here, so the first rowsCopied may wait up to 100 ms before handling events.
  explicit LabelProgress(QLabel* label) : label_(label) { sinceEvents_.start(); }

  void step(const std::string& caption) override {
    label_->setText(fromUtf8(caption));
    // repaint paints the new caption immediately instead of waiting for the event loop.
    label_->repaint();
    handleEvents();
  }
  void rowsCopied(int64_t) override {
    // The row count is ignored; the 100 ms check keeps event handling to about ten passes a
    // second, however many statements end.
    if (sinceEvents_.elapsed() >= 100) handleEvents();
  }

 private:
  void handleEvents() {
    // Clicks and keys stay queued until the build returns, so neither button nor Esc can act in
    // the middle of a build.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceEvents_.restart();
  }

  QLabel* label_;
  QElapsedTimer sinceEvents_;
};

}  // namespace

std::optional<jet::DateTime> parseSinceDate(const QString& text) {
  // A time of day alone is no date.
  if (text.contains(QLatin1Char(':'))) return std::nullopt;
  const auto date = jet::sql::parseDateLiteral(text.toStdString());
  if (!date) return std::nullopt;
  // floor drops any fraction, so 45000.75 becomes 45000. A negative value also rounds down: -1.25
  // becomes -2.
  return jet::DateTime{std::floor(date->days)};
}

smanPrompt::smanPrompt(std::string serverPath, std::string databasePath, ui::Services services,
                       QWidget* parent)
    : QDialog(parent),
      serverPath_(std::move(serverPath)),
      databasePath_(std::move(databasePath)),
      services_(services) {
  setObjectName(QStringLiteral("smanPrompt"));
  setWindowTitle(QStringLiteral("Create Salesperson Update File"));
  // A title bar without a window menu or close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("Include data since:"), this), 0, 0);
  Text1_ = new QLineEdit(this);
  Text1_->setObjectName(QStringLiteral("Text1"));
  Text1_->setAccessibleName(QStringLiteral("Include data since"));
  // Ten characters fit the "MM/dd/yyyy" text that Form_Load writes.
  Text1_->setMaxLength(10);
  Text1_->setAlignment(Qt::AlignRight);
  grid->addWidget(Text1_, 0, 1);

  Check1_ = new QCheckBox(QStringLiteral("Include all available customer data"), this);
  Check1_->setObjectName(QStringLiteral("Check1"));
  grid->addWidget(Check1_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("( Not Recommended )"), this), 1, 1);
  Check3_ = new QCheckBox(QStringLiteral("Load Customer Receivables"), this);
  Check3_->setObjectName(QStringLiteral("Check3"));
  grid->addWidget(Check3_, 2, 0);

  grid->addWidget(new QLabel(QStringLiteral("Salesman ="), this), 3, 0);
  Combo5_ = new QComboBox(this);
  Combo5_->setObjectName(QStringLiteral("Combo5"));
  Combo5_->setAccessibleName(QStringLiteral("Salesman"));
  // Not editable, so currentIndex always names a list entry, and that index is used as the
  // salesperson position.
  Combo5_->setEditable(false);
  grid->addWidget(Combo5_, 3, 1);
  layout->addLayout(grid);

  Label2_ = new QLabel(QStringLiteral("..."), this);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setAccessibleName(QStringLiteral("Progress"));
  layout->addWidget(Label2_);

  auto* buttons = new QHBoxLayout;
  Command1_ = new QPushButton(QStringLiteral("OK"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setDefault(true);
  Command2_ = new QPushButton(QStringLiteral("Cancel"), this);
  Command2_->setObjectName(QStringLiteral("Command2"));
  buttons->addStretch();
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  layout->addLayout(buttons);

  connect(Command1_, &QPushButton::clicked, this, &smanPrompt::Command1_Click);
  // Cancel is the cancel button: Esc reaches it through QDialog::reject.
  connect(Command2_, &QPushButton::clicked, this, &smanPrompt::Command2_Click);
}

void smanPrompt::Form_Load() {
  const QDate since = services_.clock.now().date().addDays(-60);
  // The C locale keeps the digits and order fixed whatever the user's locale, and month-first
  // matches what parseSinceDate reads.
  Text1_->setText(QLocale::c().toString(since, QStringLiteral("MM/dd/yyyy")));

  Data4_.DatabaseName = databasePath_;
  // Ordering by S_Number, after "All Salespersons" at index 0, makes index n the n-th salesperson,
  // which is the position the build and the upload labels use.
  Data4_.RecordSource = "Select s_number, s_desc From salesman Order By S_Number";
  Data4_.Refresh();
  Combo5_->clear();
  Combo5_->addItem(QStringLiteral("All Salespersons"));
  for (auto& rs = Data4_.recordset(); !rs.Eof(); rs.MoveNext()) {
    const std::string name = core::valueText(rs.Fields("s_desc"));
    Combo5_->addItem(fromUtf8(core::zeroPad(rs.Fields("s_number"), 2) + " : " + core::trimBlanks(name)));
  }
  Combo5_->setCurrentIndex(0);
}

void smanPrompt::Command1_Click() {
  const std::optional<jet::DateTime> since = parseSinceDate(Text1_->text());
  if (!since) {
    services_.prompter.message(QStringLiteral("Invalid Date"), QStringLiteral("Invalid date"),
                               ui::Buttons::Ok);
    return;
  }
  // Position 99 or above can only come from a list of 99 or more salespersons; 99 would collide
  // with the working file name.
  const int position = Combo5_->currentIndex();
  if (position >= kFirstRefusedPosition) {
    services_.prompter.message(
        QStringLiteral("No update file can be created for list entry %1 (%2): update file names "
                       "carry two digits, and number 99 is the working file.")
            .arg(position)
            .arg(Combo5_->currentText()),
        QStringLiteral("Create Update File"), ui::Buttons::Ok);
    return;
  }
  // choices_ is written before the confirmation question, so answering No still leaves these
  // values in choices().
  choices_.serverPath = serverPath_;
  choices_.databasePath = databasePath_;
  choices_.salesmanNumber = position;
  choices_.sinceDate = *since;
  choices_.includeAllHistory = Check1_->isChecked();
  choices_.loadReceivables = Check3_->isChecked();
  if (services_.prompter.message(
          QStringLiteral("OK to create salesperson update file for ") + Combo5_->currentText(),
          QStringLiteral("Create Update File"), ui::Buttons::YesNo) == ui::Answer::Yes) {
    createSalespersonFile();
  }
}

// reject closes the dialog with the Rejected result; Esc takes the same path.
void smanPrompt::Command2_Click() { reject(); }

void smanPrompt::createSalespersonFile() {
  // Both buttons stay disabled for the whole blocking build and are enabled again before the
  // result is shown.
  Command1_->setEnabled(false);
  Command2_->setEnabled(false);
  Label2_->show();
  LabelProgress progress(Label2_);
  const BuildResult result = salesperson::createSalespersonFile(choices_, progress);
  Command1_->setEnabled(true);
  Command2_->setEnabled(true);
  showResult(result);
}

void smanPrompt::showResult(const BuildResult& result) {
  using Outcome = BuildResult::Outcome;
  if (result.outcome == Outcome::Complete) {
    QString text = QStringLiteral("Salesperson Update File was created for ") + Combo5_->currentText() +
                   kCrLf + kCrLf + QStringLiteral("Total Customers: %1").arg(result.totalCustomers) +
                   kCrLf + QStringLiteral("Total Items: %1").arg(result.totalItems);
    // The drop report is added only when some table lost rows.
    if (!result.dropReport.empty()) text += kCrLf + kCrLf + fromUtf8(result.dropReport);
    services_.prompter.message(text, QStringLiteral("Process Complete"), ui::Buttons::Ok);
    return;
  }
  if (result.outcome == Outcome::NoActiveCustomers) {
    services_.prompter.message(
        QStringLiteral("WARNING: No active customers were found under this salesman ID: %1. Check your "
                       "settings.")
            .arg(choices_.salesmanNumber),
        QStringLiteral("Customer Update"), ui::Buttons::Ok);
    return;
  }

  const QString number = QString::number(result.errorNumber);
  QString title;
  QString text;
  if (result.outcome == Outcome::CompactFailed) {
    title = QStringLiteral("Compact Database File ERROR: ") + number;
    // Only the engine's "database exists" error gets its own wording; every other compaction error
    // shares one text.
    text = result.errorNumber == jet::err::kDatabaseExists
               ? QStringLiteral("Compact process could not proceed. File already exists.")
               : QStringLiteral("An error occurred during the compact process.");
  } else {
    title = QStringLiteral("Create Update File ERROR: ") + number;
    text = QStringLiteral("The salesperson update file could not be created.");
  }
  const QString target = fromUtf8(numberedFileName(choices_.salesmanNumber));
  // A failed build leaves the numbered file untouched, so any file found here is one left from
  // before.
  const QString kept = QFileInfo::exists(fromUtf8(serverPath_) + target)
                           ? target + QStringLiteral(" was not replaced: the previous file was kept.")
                           : target + QStringLiteral(" was not written.");
  text += kCrLf + kCrLf + QStringLiteral("Step: ") + fromUtf8(result.failedStep) +
          QStringLiteral(" (") + fromUtf8(result.failedOn) + QStringLiteral(")") + kCrLf +
          fromUtf8(result.errorDescription) + kCrLf + kCrLf + kept;
  services_.prompter.message(text, title, ui::Buttons::Ok);
}

}  // namespace salesperson
