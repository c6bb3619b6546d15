/*
 * Implements the Settings dialog over the rows of LocalControl. Form_Load opens the table through
 * the data control, counts the rows and shows the first, and showRow copies the current row's two
 * folders into Text1 and Text2. Every move, and OK, goes through writeEdits, which stores only the
 * boxes the user changed. moveTo then steps the recordset from its first row to the chosen one.
 * row_ and rows_ mirror the recordset's position and size, so they must only change together with
 * it.
 */
#include "dialogs/frm_settings.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/field_format.h"
#include "core/local_control.h"

namespace dialogs {

namespace {

// The typing limit for a box holding `text`: kMaxTyped, or the length of a
// longer stored folder, so that it shows whole (QLineEdit cuts a text to its
// limit) and typing can shorten it but not lengthen it.
int typingLimit(const QString& text) {
  // Example: a stored folder of 60 characters gives a limit of 60, while a 20-character one keeps
  // kMaxTyped, 50.
  return std::max<int>(frmSettings::kMaxTyped, static_cast<int>(text.size()));
}

QLineEdit* pathBox(const char* name, QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(QLatin1String(name));
  // The limit starts at kMaxTyped; showField raises it for any row whose stored text is longer.
  box->setMaxLength(frmSettings::kMaxTyped);
  return box;
}

QToolButton* navigatorButton(const char* name, const QString& caption, const QString& description,
                             QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QLatin1String(name));
  b->setText(caption);
  b->setAccessibleName(description);
  return b;
}

// Sets the limit before the text, since setText cuts a text longer than the current limit. setText
// also clears the modified flag, so a freshly shown row counts as unedited in writeEdits.
void showField(QLineEdit* box, const jet::Value& value) {
  const QString text = QString::fromStdString(core::valueText(value));
  box->setMaxLength(typingLimit(text));
  box->setText(text);
}

}  // namespace

frmSettings::frmSettings(ui::Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* frame = new QGroupBox(this);
  frame->setObjectName(QStringLiteral("Frame1"));
  frame->setAccessibleName(QStringLiteral("Settings"));
  auto* boxes = new QFormLayout(frame);
  Text1_ = pathBox("Text1", frame);
  Text2_ = pathBox("Text2", frame);
  Text4_ = pathBox("Text4", frame);
  Text5_ = pathBox("Text5", frame);
  // Read-only: the login comes from the startup settings through showLogin, and writeEdits never
  // reads these boxes.
  Text4_->setReadOnly(true);
  Text5_->setReadOnly(true);
  boxes->addRow(QStringLiteral("Server Path:"), Text1_);
  boxes->addRow(QStringLiteral("Download Path:"), Text2_);
  boxes->addRow(QStringLiteral("URL:"), Text4_);
  boxes->addRow(QStringLiteral("User Name:"), Text5_);

  auto* navigator = new QFrame(this);
  navigator->setObjectName(QStringLiteral("Data1"));
  navigator->setFrameShape(QFrame::Panel);
  navigator->setAccessibleName(QStringLiteral("LocalControl rows"));
  auto* moves = new QHBoxLayout(navigator);
  moves->setContentsMargins(2, 2, 2, 2);
  auto* first = navigatorButton("Data1First", QStringLiteral("|<"), QStringLiteral("First row"), navigator);
  auto* previous =
      navigatorButton("Data1Previous", QStringLiteral("<"), QStringLiteral("Previous row"), navigator);
  position_ = new QLabel(navigator);
  position_->setObjectName(QStringLiteral("Data1Caption"));
  position_->setAlignment(Qt::AlignCenter);
  auto* next = navigatorButton("Data1Next", QStringLiteral(">"), QStringLiteral("Next row"), navigator);
  auto* last = navigatorButton("Data1Last", QStringLiteral(">|"), QStringLiteral("Last row"), navigator);
  moves->addWidget(first);
  moves->addWidget(previous);
  moves->addWidget(position_, 1);
  moves->addWidget(next);
  moves->addWidget(last);
  connect(first, &QToolButton::clicked, this, &frmSettings::moveFirst);
  connect(previous, &QToolButton::clicked, this, &frmSettings::movePrevious);
  connect(next, &QToolButton::clicked, this, &frmSettings::moveNext);
  connect(last, &QToolButton::clicked, this, &frmSettings::moveLast);

  Command1_ = new QPushButton(QStringLiteral("OK"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setDefault(true);
  connect(Command1_, &QPushButton::clicked, this, &frmSettings::Command1_Click);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(navigator);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1_);
  layout->addLayout(buttons);
}

void frmSettings::Form_Load() {
  Data1_.DatabaseName = core::kLocalControlFile;
  Data1_.RecordSource = "Select * from LocalControl";
  Data1_.Refresh();
  jet::dao::Recordset& rs = Data1_.recordset();
  // An empty table is reported as 3021 here. rows_ is therefore at least 1 afterwards, so the
  // range that moveTo clamps to is never empty.
  if (rs.Eof()) throw jet::Error(3021, "No current record.");
  // Moves to the end before reading RecordCount, then back to the first row, so the recordset and
  // row_ agree on row 0.
  rs.MoveLast();
  rows_ = rs.RecordCount();
  rs.MoveFirst();
  row_ = 0;
  showRow();
}

void frmSettings::showLogin(const QString& orderHost, const QString& orderUser) {
  Text4_->setText(orderHost);
  Text5_->setText(orderUser);
}

void frmSettings::showRow() {
  jet::dao::Recordset& rs = Data1_.recordset();
  showField(Text1_, rs.Fields("server_path"));
  showField(Text2_, rs.Fields("download_path"));
  // row_ counts from 0 and the caption from 1, so the third of five rows shows "Row 3 of 5".
  position_->setText(QStringLiteral("Row %1 of %2").arg(row_ + 1).arg(rows_));
}

bool frmSettings::writeEdits() {
  // When neither box changed, Edit and Update are skipped, so paging through rows without typing
  // never writes to the database.
  if (!Text1_->isModified() && !Text2_->isModified()) return true;
  jet::dao::Recordset& rs = Data1_.recordset();
  try {
    rs.Edit();
    if (Text1_->isModified()) rs.SetField("server_path", jet::Value::text(Text1_->text().toStdString()));
    if (Text2_->isModified()) {
      rs.SetField("download_path", jet::Value::text(Text2_->text().toStdString()));
    }
    rs.Update();
  } catch (const jet::Error& e) {
    prompter_.message(QStringLiteral("The folders could not be stored in %1.\r\n\r\n%2")
                          .arg(QLatin1String(core::kLocalControlFile),
                               QString::fromStdString(e.description())),
                      QStringLiteral("Error %1").arg(e.number()), ui::Buttons::Ok);
    // The modified flags stay set, so the edits are still pending and moveTo stays on this row.
    return false;
  }
  // Cleared only after Update succeeds, so the next writeEdits does not write the same text again.
  Text1_->setModified(false);
  Text2_->setModified(false);
  return true;
}

void frmSettings::moveTo(int64_t row) {
  if (!writeEdits()) return;
  // The clamp makes Previous on row 0 and Next on the last row stay put. With 4 rows, moveTo(4)
  // shows index 3.
  row_ = std::clamp<int64_t>(row, 0, rows_ - 1);
  jet::dao::Recordset& rs = Data1_.recordset();
  rs.MoveFirst();
  // The recordset is stepped from its first row each time, so every target is reached the same
  // way, at the cost of row_ moves.
  for (int64_t i = 0; i < row_; ++i) rs.MoveNext();
  showRow();
}

void frmSettings::moveFirst() { moveTo(0); }
void frmSettings::movePrevious() { moveTo(row_ - 1); }
void frmSettings::moveNext() { moveTo(row_ + 1); }
void frmSettings::moveLast() { moveTo(rows_ - 1); }

void frmSettings::Command1_Click() {
  // The result is not checked: the dialog closes whether or not the write succeeded, and a failure
  // has already been shown by writeEdits.
  writeEdits();
  accept();
}

}  // namespace dialogs
