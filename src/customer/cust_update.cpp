/*
 * The dialog collects the build's choices and runs customer::createUpdateDatabaseFile on the GUI
 * thread. Its nested Progress shows the current step in Label1 and the running row count in
 * Label2. To keep the window drawn during the long build, Progress repaints the count at most once
 * every 50 milliseconds and processes non-input events at each paint.
 */
#include "customer/cust_update.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "customer/category_boxes.h"
#include "platform/ui/data_caption.h"

namespace customer {

namespace {

// How often a running count is painted: often enough to move, seldom
// enough that painting costs nothing next to the build.
constexpr qint64 kPaintMilliseconds = 50;

// Names the widget and returns the same pointer, so that creating and naming fit in one
// expression.
template <class Widget>
Widget* named(Widget* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

custUpdate::custUpdate(std::string serverFolder, const core::AppSettings& settings, ui::Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent), serverFolder_(std::move(serverFolder)), settings_(settings), prompter_(prompter) {
  setObjectName(QStringLiteral("custUpdate"));
  setWindowTitle(QStringLiteral("Create Customer Update File"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  Frame1_ = named(new QGroupBox(QStringLiteral("Within Selected Sales Category Include: "), this), "Frame1");
  auto* scope = new QVBoxLayout(Frame1_);
  Option1_ = named(new QRadioButton(QStringLiteral("All items"), Frame1_), "Option1");
  Option2_ = named(new QRadioButton(QStringLiteral("Selected 'Web Items' only"), Frame1_), "Option2");
  // Both buttons share Frame1_ and so exclude each other; choices() reads only Option2.
  Option1_->setChecked(true);
  scope->addWidget(Option1_);
  scope->addWidget(Option2_);
  layout->addWidget(Frame1_);

  auto* categories = named(new QGroupBox(QStringLiteral("Selected Sales Categories"), this), "Frame2");
  auto* grid = new QGridLayout(categories);
  // An engine error thrown here ends the constructor, and no dialog is shown.
  const auto boxes = categoryBoxes(serverFolder_ + "mervod.mdb", settings_);
  for (int n = 0; n < kCategoryBoxes; ++n) {
    auto* box = new QCheckBox(ui::dataCaption(boxes[static_cast<size_t>(n)].caption), categories);
    box->setObjectName(QStringLiteral("Check1_%1").arg(n));
    box->setChecked(boxes[static_cast<size_t>(n)].ticked);
    // Six rows in two columns: boxes 0 to 5 fill the first column and 6 to 11 the second, so box 7
    // sits at row 1, column 1.
    grid->addWidget(box, n % 6, n / 6);
    Check1_[static_cast<size_t>(n)] = box;
  }
  layout->addWidget(categories);

  Frame3_ = named(new QGroupBox(this), "Frame3");
  Frame3_->setAccessibleName(QStringLiteral("Broken units"));
  auto* broken = new QVBoxLayout(Frame3_);
  Check2_ = named(new QCheckBox(QStringLiteral("Allow Broken Unit Entry (for 'breakable' items)"), Frame3_),
                  "Check2");
  // Broken units start allowed; when unticked, the build writes false as every item's breakable
  // value.
  Check2_->setChecked(true);
  broken->addWidget(Check2_);
  layout->addWidget(Frame3_);

  Label1_ = named(new QLabel(this), "Label1");
  QFont bold = Label1_->font();
  bold.setBold(true);
  Label1_->setFont(bold);
  Label1_->setAccessibleName(QStringLiteral("Build step"));
  Label2_ = named(new QLabel(this), "Label2");
  Label2_->setAccessibleName(QStringLiteral("Rows read"));
  // Hidden until the build reports; Progress shows them at its first step and at its first count.
  Label1_->hide();
  Label2_->hide();
  layout->addWidget(Label1_);
  layout->addWidget(Label2_);

  auto* buttons = new QHBoxLayout;
  Command1_ = named(new QPushButton(QStringLiteral("Create Customer Update File"), this), "Command1");
  Command2_ = named(new QPushButton(QStringLiteral("Exit"), this), "Command2");
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  layout->addLayout(buttons);
  connect(Command1_, &QPushButton::clicked, this, &custUpdate::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &QDialog::accept);
}

BuildChoices custUpdate::choices() const {
  BuildChoices c;
  c.webItemsOnly = Option2_->isChecked();
  // Box i feeds entry i, the index categoryBox gives for category i + 1.
  for (size_t i = 0; i < Check1_.size(); ++i) c.categories[i] = Check1_[i]->isChecked();
  c.allowBroken = Check2_->isChecked();
  return c;
}

void custUpdate::Command1_Click() {
  if (prompter_.message(QStringLiteral("OK to Proceed ?"), QStringLiteral("Customer Update File"),
                        ui::Buttons::YesNo) == ui::Answer::Yes) {
    createUpdateDatabaseFile();
  }
}

void custUpdate::setWorking(bool working) {
  for (QWidget* w : std::initializer_list<QWidget*>{Command1_, Command2_, Frame1_, Frame3_}) {
    w->setEnabled(!working);
  }
}

void custUpdate::createUpdateDatabaseFile() {
  setWorking(true);
  // Declared outside the try so the catch can still flush the count the build reached.
  Progress progress(*this);
  try {
    const std::string report = customer::createUpdateDatabaseFile(serverFolder_, settings_, choices(), progress);
    Label1_->hide();
    Label2_->hide();
    setWorking(false);
    QString text = QStringLiteral("Process Complete. Customer Update File is ready for upload");
    if (!report.empty()) text += QStringLiteral("\r\n\r\n") + QString::fromStdString(report);
    prompter_.message(text, QStringLiteral("Customer Update"), ui::Buttons::Ok);
  } catch (const std::exception& e) {
    // Shows the last count, which throttling may have held back when the build failed.
    progress.flush();
    setWorking(false);
    // Only an engine error gives a number for the title; any other exception is titled "Error".
    const auto* engineError = dynamic_cast<const jet::Error*>(&e);
    prompter_.message(QString::fromStdString(e.what()) +
                          QStringLiteral("\r\n\r\nThe Customer Update File was not changed: custUpdate.mdb "
                                         "is as the last complete build left it."),
                      engineError ? QString::number(engineError->number()) : QStringLiteral("Error"),
                      ui::Buttons::Ok);
  }
}

void custUpdate::Progress::step(const std::string& caption) {
  // The previous step's last count is shown before the caption changes, and both counts then
  // restart at 0.
  flush();
  dialog_.Label1_->setText(QString::fromStdString(caption));
  dialog_.Label1_->show();
  dialog_.Label1_->repaint();
  pending_ = shown_ = 0;
}

void custUpdate::Progress::count(int64_t rows) {
  pending_ = rows;
  // Paints at once while Label2 is hidden or before the first paint, otherwise once 50 ms have
  // passed; counts in between wait for a later paint or flush.
  if (dialog_.Label2_->isHidden() || !sincePaint_.isValid() || sincePaint_.elapsed() >= kPaintMilliseconds) {
    paint();
  }
}

void custUpdate::Progress::flush() {
  if (pending_ != shown_) paint();
}

void custUpdate::Progress::paint() {
  dialog_.Label2_->setText(QString::number(pending_));
  dialog_.Label2_->show();
  dialog_.Label2_->repaint();
  shown_ = pending_;
  sincePaint_.start();
  // Pending paints and timers run, but clicks and keys are held back, so no button handler can
  // start mid-build.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace customer
