#include "dialogs/about.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_version.h"

namespace dialogs {

namespace {

// The label is parented to the dialog, so Qt deletes it together with the dialog. Its object name
// lets it be found with findChild.
QLabel* line(const char* name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

}  // namespace

// Each arg fills the lowest-numbered marker still left, so the three parts land in order. Example:
// 2, 1 and 0 give "Version: 2.1.0".
QString About::versionLine() {
  return QStringLiteral("Version: %1.%2.%3")
      .arg(bramlo::kVersionMajor)
      .arg(bramlo::kVersionMinor)
      .arg(bramlo::kVersionRevision);
}

About::About(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("About"));
  setWindowTitle(QStringLiteral(" "));
  // CustomizeWindowHint with only WindowTitleHint keeps the title bar but drops the window's
  // buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

  auto* layout = new QVBoxLayout(this);
  auto* name = line("lblTitle", QStringLiteral("BRAMLO  Windows XP / VISTA / 7"), this);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  layout->addWidget(name);

  auto* versionRow = new QHBoxLayout;
  versionRow->addWidget(line("lblVersion", versionLine(), this));
  auto* date = line("lblDate", QLatin1String(bramlo::kReleaseDate), this);
  date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Stretch factor 1 gives the date label the spare width, and its right alignment puts the date
  // at the row's right edge.
  versionRow->addWidget(date, 1);
  layout->addLayout(versionRow);

  // The release date is MM.DD.YYYY; the copyright carries its year.
  const QString year = QLatin1String(bramlo::kReleaseDate).right(4);
  layout->addWidget(line(
      "lblCopyright",
      QStringLiteral("Copyright \u00A9 %1 Bramlo Software. All rights reserved.").arg(year), this));

  auto* rule = new QFrame(this);
  rule->setObjectName(QStringLiteral("Line1"));
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);

  layout->addWidget(line("lblMaker", QStringLiteral("Bramlo Software"), this));
  layout->addWidget(line("lblAddress1", QStringLiteral("410 Harbour Street, Suite 12"), this));
  layout->addWidget(line("lblAddress2", QStringLiteral("Port Elm, ST 00000"), this));
  layout->addWidget(line("lblPhone", QStringLiteral("Tel. (555) 010-4410"), this));

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setObjectName(QStringLiteral("cmdOK"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);

  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace dialogs
