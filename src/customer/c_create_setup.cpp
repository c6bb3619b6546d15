/*
 * A modal dialog that copies every customer into Data1_ at construction, shows them in a read-only
 * grid in the same order, and writes the current row's setup file on request. Grid row r and
 * Data1_[r] describe the same customer, because the grid is filled from Data1_ and is neither
 * sorted nor edited; currentCustomer relies on this. Command1_Click confirms the choice through
 * the prompter, then createCustFile writes the file with writeSetupFile and reports success or
 * failure through the same prompter.
 */
#include "customer/c_create_setup.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/field_format.h"
#include "jet/dao.h"

namespace customer {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString shown(const jet::Value& value) { return QString::fromStdString(core::valueText(value)); }

}  // namespace

C_CreateSetup::C_CreateSetup(std::string serverFolder, const std::string& databasePath, ui::Prompter& prompter,
                             QWidget* parent)
    : QDialog(parent), serverFolder_(std::move(serverFolder)), prompter_(prompter) {
  setObjectName(QStringLiteral("C_CreateSetup"));
  setWindowTitle(QStringLiteral("Create Customer Setup File"));
  // No close button is requested and reject() does nothing, so Exit is the only way out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
  setModal(true);

  // The rows are copied and the database closed before any widget exists, so the grid never reads
  // the database.
  auto db = jet::dao::DBEngine::OpenDatabase(databasePath, true);
  auto rows = db->OpenRecordset(
      "SELECT C_Number, C_Name , c_address, c_city, c_state, c_zip  From Customer ORDER BY C_Name, c_number", {},
      true);
  for (; !rows->Eof(); rows->MoveNext()) {
    Data1_.push_back({rows->Fields("C_Number"), rows->Fields("C_Name"), rows->Fields("c_address"),
                      rows->Fields("c_city"), rows->Fields("c_state"), rows->Fields("c_zip")});
  }
  rows->Close();
  db->Close();

  auto* layout = new QVBoxLayout(this);
  DBGrid1_ = new QTableWidget(static_cast<int>(Data1_.size()), 6, this);
  DBGrid1_->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1_->setAccessibleName(QStringLiteral("Customers"));
  DBGrid1_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Address"), QStringLiteral("City"),
                                       QStringLiteral("State"), QStringLiteral("Zip"), QStringLiteral("Number")});
  DBGrid1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  DBGrid1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (int r = 0; r < static_cast<int>(Data1_.size()); ++r) {
    const SetupCustomer& c = Data1_[static_cast<size_t>(r)];
    int column = 0;
    // Number comes first in the query but is shown last; this order must match the header labels
    // above.
    for (const jet::Value* v : {&c.name, &c.address, &c.city, &c.state, &c.zip, &c.number}) {
      DBGrid1_->setItem(r, column++, new QTableWidgetItem(shown(*v)));
    }
  }
  DBGrid1_->horizontalHeader()->setStretchLastSection(true);
  // No row starts selected, so Create File asks for a choice until the user picks one.
  DBGrid1_->clearSelection();
  layout->addWidget(DBGrid1_);

  auto* buttons = new QHBoxLayout;
  Command1_ = new QPushButton(QStringLiteral("Create File"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command2_ = new QPushButton(QStringLiteral("Exit"), this);
  Command2_->setObjectName(QStringLiteral("Command2"));
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  layout->addLayout(buttons);
  connect(Command1_, &QPushButton::clicked, this, &C_CreateSetup::Command1_Click);
  connect(Command2_, &QPushButton::clicked, this, &QDialog::accept);
  resize(720, 480);
  setFixedSize(size());
}

const SetupCustomer& C_CreateSetup::currentCustomer() const {
  // at() throws std::out_of_range when no row is current (-1); Command1_Click checks that first.
  return Data1_.at(static_cast<size_t>(DBGrid1_->currentRow()));
}

void C_CreateSetup::Command1_Click() {
  const QModelIndexList selected = DBGrid1_->selectionModel()->selectedRows();
  // Both tests are needed: the file follows the current row, and a row can stay current without
  // being selected, as after the deselect below.
  if (selected.isEmpty() || DBGrid1_->currentRow() < 0) {
    prompter_.message(QStringLiteral("Please select a customer"), QStringLiteral("Customer Setup"),
                      ui::Buttons::Ok);
    return;
  }
  const SetupCustomer& c = currentCustomer();
  // The number is padded by zeroPad to width 6; only the city is trimmed, so the state follows it
  // after one blank.
  const QString question = QStringLiteral("Create customer setup file for: ") + kCrLf + kCrLf +
                           QString::fromStdString(core::zeroPad(c.number, 6)) + kCrLf + shown(c.name) + kCrLf +
                           shown(c.address) + kCrLf +
                           QString::fromStdString(core::trimBlanks(core::valueText(c.city))) +
                           QLatin1Char(' ') + shown(c.state) + QLatin1Char(' ') + shown(c.zip);
  if (prompter_.message(question, QStringLiteral("Create Setup File"), ui::Buttons::YesNo) != ui::Answer::Yes) {
    return;
  }
  createCustFile(c.number);
  // After the file is written, only the first selected row is deselected; the current row stays.
  DBGrid1_->selectionModel()->select(selected.front(),
                                     QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void C_CreateSetup::createCustFile(const jet::Value& number) {
  // A copy, so replacing its number leaves Data1_ unchanged; every other field comes from the
  // current row, whatever number is passed.
  SetupCustomer customer = currentCustomer();
  customer.number = number;
  try {
    const WrittenSetupFile written = writeSetupFile(serverFolder_, customer);
    QString text = QStringLiteral("Setup file: ") + QString::fromStdString(written.path) +
                   QStringLiteral(" was created.");
    if (!written.replacedFields.isEmpty()) {
      text += kCrLf + kCrLf +
              QStringLiteral("Characters that Windows-1252 text cannot hold were written as \"?\" in: ") +
              written.replacedFields.join(QStringLiteral(", ")) + QLatin1Char('.');
    }
    prompter_.message(text, QStringLiteral("Customer Setup"), ui::Buttons::Ok);
  } catch (const SetupFileError& e) {
    prompter_.message(QString::fromStdString(e.what()), QString::number(e.number()), ui::Buttons::Ok);
  } catch (const jet::Error& e) {
    prompter_.message(QString::fromStdString(e.description()), QString::number(e.number()), ui::Buttons::Ok);
  }
}

}  // namespace customer
