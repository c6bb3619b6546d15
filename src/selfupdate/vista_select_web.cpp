#include "selfupdate/vista_select_web.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace selfupdate {

void SelectAllLineEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // A mouse press places the cursor after the focus arrives, which would
  // undo a selection made here; select once that press has been handled.
  QTimer::singleShot(0, this, &QLineEdit::selectAll);
}

vistaSelectWeb::vistaSelectWeb(ui::Clipboard& clipboard, QWidget* parent)
    : QDialog(parent), clipboard_(clipboard) {
  setObjectName(QStringLiteral("vistaSelectWeb"));
  setWindowTitle(QStringLiteral("Update to Latest Bramlo Version"));
  // A title bar without a close box: OK and Cancel are the ways out.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  Option1_ = new QRadioButton(this);
  Option1_->setObjectName(QStringLiteral("Option1"));
  Option3_ = new QRadioButton(QStringLiteral("Destination:  Assign During UNZIP"), this);
  Option3_->setObjectName(QStringLiteral("Option3"));
  Text2_ = new SelectAllLineEdit(this);
  Text2_->setObjectName(QStringLiteral("Text2"));
  Text2_->setReadOnly(true);
  Text2_->setAccessibleName(QStringLiteral("Working folder"));
  Text2_->hide();
  Label2_ = new QLabel(this);
  Label2_->setObjectName(QStringLiteral("Label2"));
  Label2_->setWordWrap(true);
  Label2_->setAccessibleName(QStringLiteral("Note"));
  Command1_ = new QPushButton(QStringLiteral("OK"), this);
  Command1_->setObjectName(QStringLiteral("Command1"));
  Command1_->setDefault(true);
  Command2_ = new QPushButton(QStringLiteral("Cancel"), this);
  Command2_->setObjectName(QStringLiteral("Command2"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Option1_);
  layout->addWidget(Option3_);
  layout->addWidget(Text2_);
  layout->addWidget(Label2_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Command1_);
  buttons->addWidget(Command2_);
  layout->addLayout(buttons);

  connect(Command1_, &QPushButton::clicked, this, &vistaSelectWeb::Command1_Click);
  // QDialog answers Esc with reject(), the same as Cancel.
  connect(Command2_, &QPushButton::clicked, this, &vistaSelectWeb::Command2_Click);
}

void vistaSelectWeb::prepare(const QString& workingFolder, const UpdatePlatform& platform) {
  Option1_->setText(QStringLiteral("Destination:  ") + platform.standardDestination);
  Text2_->setText(workingFolder);
  if (isStandardDestination(workingFolder, platform)) {
    Option1_->setChecked(true);
    Label2_->clear();
    Text2_->hide();
  } else {
    Option3_->setChecked(true);
    Text2_->show();
    Label2_->setText(QStringLiteral(
        "Note: Ctrl+V will paste the correct 'Unzip to folder' in the next 'Self-Extractor' window."));
  }
}

void vistaSelectWeb::Command1_Click() {
  // Setting the text replaces everything the clipboard held, in every format.
  clipboard_.setText(Text2_->text());
  accept();
}

void vistaSelectWeb::Command2_Click() { reject(); }

}  // namespace selfupdate
