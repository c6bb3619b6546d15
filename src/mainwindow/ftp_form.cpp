/*
 * The order window builds its widgets and menus, loads settings and the salesperson list at
 * startup, logs into the order FTP server, and hands listing, downloading, the order report and
 * the scheduled upload to the FeatureHooks. Timer1 ticks refresh the clock and the status line,
 * start a Refresh when ticks_ says so, and fire the scheduled upload once it is due. During
 * blocking FTP calls, the clients' OnWait runs keepPainting. It pumps events at most every 50 ms,
 * while the event filter swallows input except on the Exit buttons. beginBusy and endBusy bracket
 * server work, and a close agreed to during a transfer is carried out only after endBusy.
 */
#include "mainwindow/ftp_form.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/field_format.h"
#include "core/installation_settings.h"
#include "core/local_control.h"
#include "core/options.h"
#include "mainwindow/ftp_error_text.h"

namespace mainwindow {

namespace {

// Log and report text uses CR LF line ends throughout.
const QString kCrLf = QStringLiteral("\r\n");
// How often a running transfer lets the window paint and handle events.
constexpr qint64 kTransferEventsMilliseconds = 50;

// Only these events are swallowed during a transfer. Paint, timer and other events still pass, so
// the window keeps redrawing.
bool isInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

QPushButton* button(const char* name, const QString& caption, QWidget* parent) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  // Enter presses a focused button, as in a dialog.
  b->setAutoDefault(true);
  return b;
}

// Logs are read-only views with a scroll bar that is always shown.
QPlainTextEdit* logView(const char* name, const QString& description, QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setObjectName(QLatin1String(name));
  view->setReadOnly(true);
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view->setAccessibleName(description);
  return view;
}

}  // namespace

ftpForm::ftpForm(ui::Services services, QWidget* parent)
    : QMainWindow(parent),
      services_(services),
      orderFtp_(std::make_unique<platform::FtpClient>()),
      adminFtp_(std::make_unique<platform::FtpClient>()) {
  setObjectName(QStringLiteral("ftpForm"));
  setWindowTitle(QLatin1String(kTitle));
  // Minimise and close, but no maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  buildWindow();
  buildMenus();

  // The timer is created here but started only in Form_Load.
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName(QStringLiteral("Timer1"));
  Timer1_->setInterval(kTickMilliseconds);
  connect(Timer1_, &QTimer::timeout, this, &ftpForm::Timer1_Timer);

  for (platform::FtpClient* session : {orderFtp_.get(), adminFtp_.get()}) {
    // Each client captures its own pointer, so the progress line shows whichever session is
    // transferring.
    session->OnTransfer = [this, session] {
      OnTransfer(session->percentDone(), session->bytesDone(), session->bytesTotal());
    };
    // This is the only path by which a long FTP call lets the window paint and react.
    session->OnWait = [this] { keepPainting(); };
  }
}

ftpForm::~ftpForm() = default;

void ftpForm::buildWindow() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* clockRow = new QHBoxLayout;
  Label1_ = new QLabel(QStringLiteral("Current Time: "), central);
  Label1_->setObjectName(QStringLiteral("Label1"));
  Label6_ = new QLabel(central);
  Label6_->setObjectName(QStringLiteral("Label6"));
  QFont bold = Label6_->font();
  bold.setBold(true);
  Label6_->setFont(bold);
  Label6_->setAccessibleName(QStringLiteral("Current time"));
  clockRow->addWidget(Label1_);
  clockRow->addWidget(Label6_);
  clockRow->addStretch();
  layout->addLayout(clockRow);

  Frame3_ = new QGroupBox(central);
  Frame3_->setObjectName(QStringLiteral("Frame3"));
  Frame3_->setAccessibleName(QStringLiteral("Scheduled upload"));
  auto* scheduleRow = new QHBoxLayout(Frame3_);
  Check1_ = new QCheckBox(QStringLiteral("Scheduled Update    Update Time:"), Frame3_);
  Check1_->setObjectName(QStringLiteral("Check1"));
  Combo1_ = new QComboBox(Frame3_);
  Combo1_->setObjectName(QStringLiteral("Combo1"));
  Combo1_->setAccessibleName(QStringLiteral("Hour"));
  auto* colon = new QLabel(QStringLiteral(":"), Frame3_);
  Combo2_ = new QComboBox(Frame3_);
  Combo2_->setObjectName(QStringLiteral("Combo2"));
  Combo2_->setAccessibleName(QStringLiteral("Minute"));
  Combo3_ = new QComboBox(Frame3_);
  Combo3_->setObjectName(QStringLiteral("Combo3"));
  Combo3_->setAccessibleName(QStringLiteral("AM or PM"));
  for (QWidget* w : std::initializer_list<QWidget*>{Check1_, Combo1_, colon, Combo2_, Combo3_}) {
    scheduleRow->addWidget(w);
  }
  scheduleRow->addStretch();
  // The schedule frame stays hidden until mnuUploadTime_Click shows it, and unchecking the box
  // hides it again.
  Frame3_->hide();
  connect(Check1_, &QCheckBox::toggled, this, &ftpForm::Check1_Click);
  layout->addWidget(Frame3_);

  auto* status = new QGroupBox(central);
  status->setObjectName(QStringLiteral("statusFrame"));
  status->setAccessibleName(QStringLiteral("Status"));
  auto* statusLines = new QVBoxLayout(status);
  Label3_ = new QLabel(QStringLiteral("Last"), status);
  Label3_->setObjectName(QStringLiteral("Label3"));
  Label4_ = new QLabel(QStringLiteral("..."), status);
  Label4_->setObjectName(QStringLiteral("Label4"));
  Label5_ = new QLabel(status);
  Label5_->setObjectName(QStringLiteral("Label5"));
  Label5_->setAccessibleName(QStringLiteral("Transfer progress"));
  // The progress line stays hidden until showProgressLine(true).
  Label5_->hide();
  statusLines->addWidget(Label3_);
  statusLines->addWidget(Label4_);
  statusLines->addWidget(Label5_);
  layout->addWidget(status);

  SSTab1_ = new QTabWidget(central);
  SSTab1_->setObjectName(QStringLiteral("SSTab1"));
  SSTab1_->addTab(buildDownloadTab(), QStringLiteral("Orders to Download"));
  SSTab1_->addTab(buildProcessTab(), QStringLiteral("Orders to Process"));
  // currentChanged passes the new index, and SSTab1_Click compares it with the tab it remembers.
  connect(SSTab1_, &QTabWidget::currentChanged, this, &ftpForm::SSTab1_Click);
  layout->addWidget(SSTab1_, 1);

  // Not shown: the salesperson list that the salesperson upload reads by
  // position.
  Combo5_ = new QComboBox(central);
  Combo5_->setObjectName(QStringLiteral("Combo5"));
  Combo5_->setAccessibleName(QStringLiteral("Salespersons"));
  Combo5_->hide();

  setCentralWidget(central);
  resize(640, 560);
}

QWidget* ftpForm::buildDownloadTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* view = logView("Text2", QStringLiteral("Orders to download log"), page);
  downloadLog_ = LogBox(view);
  layout->addWidget(view, 1);

  Frame1_ = new QGroupBox(QStringLiteral("Salesperson Updates / Customer Setup Files Available"), page);
  Frame1_->setObjectName(QStringLiteral("Frame1"));
  auto* lists = new QHBoxLayout(Frame1_);
  File1_ = new QListWidget(Frame1_);
  File1_->setObjectName(QStringLiteral("File1"));
  File1_->setAccessibleName(QStringLiteral("Salesperson update databases"));
  File2_ = new QListWidget(Frame1_);
  File2_->setObjectName(QStringLiteral("File2"));
  File2_->setAccessibleName(QStringLiteral("Customer setup files"));
  lists->addWidget(File1_);
  lists->addWidget(File2_);
  // This frame is shown only while Detail Mode is checked (mnuVM_Click).
  Frame1_->hide();
  layout->addWidget(Frame1_);

  auto* buttons = new QHBoxLayout;
  Command2_ = button("Command2", QStringLiteral("Refresh"), page);
  Command3_ = button("Command3", QStringLiteral("Download Orders"), page);
  Command4_ = button("Command4", QStringLiteral("Print"), page);
  Command1_ = button("Command1", QStringLiteral("Exit"), page);
  // Refresh is enabled by ftpConnect after login, and Print by setServerWorkEnabled(true).
  for (QPushButton* b : {Command2_, Command3_, Command4_}) b->setEnabled(false);
  for (QPushButton* b : {Command2_, Command3_, Command4_, Command1_}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(Command2_, &QPushButton::clicked, this, &ftpForm::Command2_Click);
  connect(Command3_, &QPushButton::clicked, this, &ftpForm::Command3_Click);
  connect(Command4_, &QPushButton::clicked, this, &ftpForm::Command4_Click);
  // The Exit buttons go through closeEvent. They are the only controls eventFilter lets through
  // during a transfer, so the user can still ask to stop.
  connect(Command1_, &QPushButton::clicked, this, &ftpForm::close);
  return page;
}

QWidget* ftpForm::buildProcessTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* view = logView("Text1", QStringLiteral("Orders to process report"), page);
  processLog_ = LogBox(view);
  processLog_.setText(QStringLiteral("Downloaded Orders ...") + kCrLf);
  layout->addWidget(view, 1);

  auto* buttons = new QHBoxLayout;
  Command7_ = button("Command7", QStringLiteral("Refresh"), page);
  Command5_ = button("Command5", QStringLiteral("Print"), page);
  Command6_ = button("Command6", QStringLiteral("Exit"), page);
  // On the process tab, Refresh is the default button.
  Command7_->setDefault(true);
  for (QPushButton* b : {Command7_, Command5_, Command6_}) buttons->addWidget(b);
  layout->addLayout(buttons);

  connect(Command7_, &QPushButton::clicked, this, &ftpForm::Command7_Click);
  connect(Command5_, &QPushButton::clicked, this, &ftpForm::Command5_Click);
  connect(Command6_, &QPushButton::clicked, this, &ftpForm::close);
  return page;
}

void ftpForm::buildMenus() {
  const auto item = [this](QMenu* menu, const char* name, const QString& caption, bool enabled) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("File"));
  connect(item(file, "mnuExit", QStringLiteral("Exit"), true), &QAction::triggered, this,
          &ftpForm::close);

  QMenu* tools = menuBar()->addMenu(QStringLiteral("Tools"));
  mnuCreate_ = item(tools, "mnuCreate", QStringLiteral("Create Web Update File"), false);
  mnuUpload_ = item(tools, "mnuUpload", QStringLiteral("Upload Web Update File"), false);
  mnuUploadTime_ =
      item(tools, "mnuUploadTime", QStringLiteral("Upload Web Update File - SCHEDULED"), true);
  connect(mnuUploadTime_, &QAction::triggered, this, &ftpForm::mnuUploadTime_Click);
  // No handler is connected to this or to the other items whose actions are not kept.
  item(tools, "mnuSettings", QStringLiteral("Settings"), true);
  tools->addSeparator();
  mnuCreateSM_ = item(tools, "mnuCreateSM", QStringLiteral("Create Salesperson Update File"), false);
  mnuUploadSM_ = item(tools, "mnuUploadSM", QStringLiteral("Upload Salesperson Update File"), false);
  tools->addSeparator();
  item(tools, "mnuCCreate", QStringLiteral("Create Customer Update File"), true);
  item(tools, "mnuCSetup", QStringLiteral("Create Individual Customer Setup File"), true);
  item(tools, "mnuUpC", QStringLiteral("Upload Customer Update File(s)"), true);
  tools->addSeparator();
  mnuVM_ = item(tools, "mnuVM", QStringLiteral("Detail Mode"), true);
  mnuVM_->setCheckable(true);
  connect(mnuVM_, &QAction::triggered, this, &ftpForm::mnuVM_Click);

  QMenu* utilities = menuBar()->addMenu(QStringLiteral("Utilities"));
  item(utilities, "mnuLatest", QStringLiteral("Update to latest version from server"), true);
  QMenu* help = menuBar()->addMenu(QStringLiteral("Help"));
  item(help, "mnuAbout", QStringLiteral("About"), true);
}

void ftpForm::fillScheduleLists() {
  // Hours run 01 to 12, so a list index plus one is the hour. scheduledTime depends on this order.
  for (int hour = 1; hour <= 12; ++hour) Combo1_->addItem(QString::fromStdString(core::zeroPad(hour, 2)));
  for (int minute = 0; minute <= 59; ++minute) {
    Combo2_->addItem(QString::fromStdString(core::zeroPad(minute, 2)));
  }
  // AM is index 0 and PM is index 1, the index scheduledTime tests.
  Combo3_->addItems({QStringLiteral("AM"), QStringLiteral("PM")});
}

QString ftpForm::clockText() const {
  // The C locale fixes the AM/PM text regardless of the user's locale, giving for example "03:07
  // PM".
  return QLocale::c().toString(services_.clock.now().time(), QStringLiteral("hh:mm AP"));
}

void ftpForm::showClock() {
  Label6_->setText(clockText());
  // The label is painted at once, because this also runs from keepPainting in the middle of long
  // work.
  Label6_->repaint();
}

void ftpForm::setStatusLine(const QString& text) {
  Label3_->setText(text);
  Label3_->repaint();
}

// Each startup step reads settings_ filled by the loads before it. The first exception skips the
// remaining steps, and startupError reports it.
void ftpForm::Form_Load() {
  fillScheduleLists();
  showClock();
  downloadLog_.setText(QStringLiteral("Starting up ... Please wait..."));
  ticks_ = TickCounter();
  Timer1_->start();
  try {
    // The process tab stays disabled until endBusy enables server work.
    SSTab1_->setTabEnabled(1, false);
    core::loadInstallationSettings(settings_);
    core::loadLocalControl(settings_);
    refreshFileLists();
    Data1_.DatabaseName = settings_.databasePath;
    fillSalespersonList();
    core::loadOptions(settings_);
    ftpConnect();
    setStatusLine(QStringLiteral("Connection Time (Minutes): %1").arg(ticks_.connectionMinutes()));
  } catch (const jet::Error& e) {
    startupError(QString::number(e.number()), fromUtf8(e.description()));
  } catch (const std::exception& e) {
    // The installation file's problems, and anything else that is not an
    // engine error, carry no error number.
    startupError(QString(), fromUtf8(e.what()));
  }
  // This check runs even when startup failed.
  if (core::installationFileReadableByOthers()) {
    services_.prompter.message(
        QStringLiteral("bramlo.ini can be read by other users of this computer, and it holds the "
                       "hosting-server password. Make it readable by its owner only "
                       "(chmod 600 bramlo.ini)."),
        QLatin1String(kTitle), ui::Buttons::Ok);
  }
}

// For example, number "3049" gives the log "Error Encountered at Startup", a blank line, "3049 "
// and the description, in a box titled "Error 3049". An empty number drops the prefix, and the
// title becomes just "Error".
void ftpForm::startupError(const QString& number, const QString& description) {
  const QString prefix = number.isEmpty() ? QString() : number + QLatin1Char(' ');
  downloadLog_.setText(QStringLiteral("Error Encountered at Startup") + kCrLf + kCrLf + prefix +
                       description);
  const QString title = number.isEmpty() ? QStringLiteral("Error") : QStringLiteral("Error ") + number;
  services_.prompter.message(description, title, ui::Buttons::Ok);
}

void ftpForm::fillSalespersonList() {
  Combo5_->clear();
  // Index 0 is "All Salespersons", so the salespersons follow from index 1 in S_Number order.
  Combo5_->addItem(QStringLiteral("All Salespersons"));
  // Read-only: a write-mode open of the live database would also roll back
  // a journal that another program's interrupted write left.
  auto db = jet::dao::DBEngine::OpenDatabase(settings_.databasePath, true);
  auto rs = db->OpenRecordset("Select s_desc From salesman Order By S_Number", {}, true);
  for (; !rs->Eof(); rs->MoveNext()) {
    // A null name becomes blank, and the name is trimmed before it is listed.
    const std::string name = core::valueText(core::blankIfNull(rs->Fields("s_desc")));
    Combo5_->addItem(fromUtf8(core::trimBlanks(name)));
  }
  rs->Close();
  db->Close();
  Combo5_->setCurrentIndex(0);
}

void ftpForm::refreshFileLists() {
  const QDir folder(fromUtf8(settings_.serverPath));
  const auto fill = [&folder](QListWidget* list, const QString& pattern) {
    list->clear();
    list->addItems(folder.entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase));
  };
  fill(File1_, QStringLiteral("mervod_update*.mdb"));
  fill(File2_, QStringLiteral("C??????.txt"));
}

bool ftpForm::logIn() {
  // Credentials are copied from settings_ on every attempt, so the latest loaded values are used.
  orderFtp_->host = settings_.orderHost;
  orderFtp_->user = settings_.orderUser;
  orderFtp_->password = settings_.orderPassword;
  if (orderFtp_->connect()) return true;
  // On failure, the line goes to the process log and the client's error text goes to a message
  // box.
  processLog_.append(kCrLf + QStringLiteral("Unable to Connect to FTP Server"));
  services_.prompter.message(ftpErrorText(*orderFtp_), QLatin1String(kTitle), ui::Buttons::Ok);
  return false;
}

bool ftpForm::ftpConnect() {
  if (!logIn()) return false;
  downloadLog_.setText(QStringLiteral("FTP Connection Established ") + kCrLf);
  Command2_->setEnabled(true);
  // Connecting runs Refresh at once, so the server is listed right after login.
  Command2_Click();
  return true;
}

void ftpForm::ftpDisconnect() {
  // A failed disconnect is only reported. The close goes ahead regardless.
  if (!orderFtp_->disconnect()) {
    services_.prompter.message(ftpErrorText(*orderFtp_), QLatin1String(kTitle), ui::Buttons::Ok);
  }
}

void ftpForm::closeEvent(QCloseEvent* event) {
  if (!inTransfer_) {
    ftpDisconnect();
    event->accept();
    return;
  }
  // The transfer's code is still running below this call; the window can
  // only close once it has returned.
  event->ignore();
  // Once the user has agreed to stop, later close attempts are ignored without asking again.
  if (closeWhenIdle_) return;
  const QString question = QStringLiteral(
      "A file transfer is running. Stop it and close Bramlo?\r\n\r\n"
      "The file being transferred is not kept, and nothing is deleted on the server.");
  if (services_.prompter.message(question, QLatin1String(kTitle), ui::Buttons::YesNo) == ui::Answer::Yes) {
    closeWhenIdle_ = true;
    // Both clients are asked to abort because either may be transferring. endBusy then queues the
    // close.
    orderFtp_->requestAbort();
    adminFtp_->requestAbort();
  }
}

void ftpForm::keyPressEvent(QKeyEvent* event) {
  // The keypad's Enter key carries KeypadModifier, so it is accepted as a plain key too.
  const bool plain = event->modifiers() == Qt::NoModifier ||
                     (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
  // Enter and Escape act as Refresh and Exit only on the process tab. Elsewhere the main window
  // handles them.
  if (SSTab1_->currentIndex() == 1 && plain) {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Command7_->click();
        return;
      case Qt::Key_Escape:
        Command6_->click();
        return;
      default:
        break;
    }
  }
  QMainWindow::keyPressEvent(event);
}

bool ftpForm::eventFilter(QObject* watched, QEvent* event) {
  // Returning true swallows the event. This happens only while keepPainting pumps events.
  if (!inTransfer_ || !isInputEvent(event->type())) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // Widgets in other windows, such as a message box, still get input.
  if (widget == nullptr || widget->window() != this) return false;  // a message box may answer
  return widget != Command1_ && widget != Command6_;
}

void ftpForm::setServerWorkEnabled(bool enabled) {
  for (QAction* a : {mnuCreate_, mnuUpload_, mnuUploadTime_, mnuCreateSM_, mnuUploadSM_}) {
    a->setEnabled(enabled);
  }
  Command4_->setEnabled(enabled);
  // Disabling the current tab would make Qt switch to another one, taking
  // the user away from the report; its controls are disabled instead.
  if (enabled || SSTab1_->currentIndex() != 1) SSTab1_->setTabEnabled(1, enabled);
  Command7_->setEnabled(enabled);
  Command5_->setEnabled(enabled);
  Command2_->setEnabled(enabled);
}

void ftpForm::beginBusy() {
  setServerWorkEnabled(false);
  Command3_->setEnabled(false);
  // Stopping the timer keeps a tick from starting a Refresh or a scheduled upload in the middle of
  // the work.
  Timer1_->stop();
}

void ftpForm::endBusy() {
  Timer1_->start();
  setServerWorkEnabled(true);
  // The close is queued so that it runs from the event loop after the busy code has returned, when
  // closeEvent will accept it.
  if (closeWhenIdle_) QTimer::singleShot(0, this, &QWidget::close);
}

bool ftpForm::detailMode() const { return mnuVM_->isChecked(); }

void ftpForm::mnuVM_Click() { Frame1_->setVisible(mnuVM_->isChecked()); }

void ftpForm::OnTransfer(int percentDone, double bytesDone, double bytesTotal) {
  Label5_->setText(QStringLiteral("%1% (%2/%3)")
                       .arg(percentDone)
                       .arg(QString::number(bytesDone, 'f', 0), QString::number(bytesTotal, 'f', 0)));
  Label5_->repaint();
}

void ftpForm::keepPainting() {
  // The first test stops a nested call from the events being pumped. The second limits pumping to
  // once every 50 ms.
  if (inTransfer_ || (sinceEvents_.isValid() && sinceEvents_.elapsed() < kTransferEventsMilliseconds)) {
    return;
  }
  sinceEvents_.start();
  showClock();
  // inTransfer_ is true only while events are pumped, which is when closeEvent and eventFilter can
  // run from inside a transfer.
  inTransfer_ = true;
  // The filter is installed application-wide only for the length of the pump, so input is never
  // blocked outside it.
  qApp->installEventFilter(this);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(this);
  inTransfer_ = false;
}

void ftpForm::showProgressLine(bool visible) {
  // Showing the line clears it, so progress from an earlier transfer is not shown.
  if (visible) Label5_->clear();
  Label5_->setVisible(visible);
  Label5_->repaint();
}

void ftpForm::Command2_Click() {
  Label4_->setText(QStringLiteral("Last Refreshed: ") +
                   QLocale::c().toString(services_.clock.now().time(), QStringLiteral("hh:mm:ss: AP")));
  Label4_->repaint();
  beginBusy();
  downloadLog_.setText(QString());
  // Reconnecting is tried only when the client reports no connection.
  if (!orderFtp_->isConnected() && !logIn()) {
    downloadLog_.setText(QStringLiteral("Unable to Connect to FTP Server"));
    endBusy();
    return;
  }
  // The listing hook closes the busy bracket itself. Without the hook, it is closed here so the
  // controls come back.
  if (hooks_.ftpListing) {
    hooks_.ftpListing();
  } else {
    endBusy();
  }
}

void ftpForm::Command3_Click() {
  downloadLog_.append(kCrLf + QStringLiteral("Downloading orders ... please wait") + kCrLf);
  beginBusy();
  if (hooks_.ftpDownloadFiles) hooks_.ftpDownloadFiles();
  // Unlike listing, the download hook returns inside the bracket, so the bracket is closed here.
  endBusy();
}

void ftpForm::printLog(const LogBox& log, const QString& family) {
  const QString failure = services_.printer.printText(log.text(), family, 10);
  // An empty string means the print succeeded. Any other text is shown to the user.
  if (!failure.isEmpty()) services_.prompter.message(failure, QLatin1String(kTitle), ui::Buttons::Ok);
}

void ftpForm::Command4_Click() { printLog(downloadLog_, QStringLiteral("Times New Roman")); }

void ftpForm::Command5_Click() { printLog(processLog_, QStringLiteral("Arial")); }

void ftpForm::Command7_Click() {
  // The report is cleared before the hook rebuilds it. Without the hook, it stays empty.
  processLog_.setText(QString());
  if (hooks_.checkFiles) hooks_.checkFiles();
}

void ftpForm::SSTab1_Click(int index) {
  const int previous = currentTab_;
  currentTab_ = index;
  // The report refreshes only on a move from the download tab to the process tab.
  if (previous == 0 && index == 1) Command7_->click();
}

ScheduledTime ftpForm::scheduledTime() const {
  // For example, selections 03, 00 and AM give hour 3, minute 0 and not PM.
  return ScheduledTime{Combo1_->currentIndex() + 1, Combo2_->currentIndex(),
                       Combo3_->currentIndex() == 1};
}

void ftpForm::mnuUploadTime_Click() {
  const QDir folder(fromUtf8(settings_.serverPath));
  // Scheduling needs mervod_webU.mdb in the server folder.
  if (folder.entryList({QStringLiteral("mervod_webU.mdb")}, QDir::Files).isEmpty()) {
    services_.prompter.message(QStringLiteral("You must first create an update file from the tools menu."),
                               QStringLiteral("Upload File"), ui::Buttons::Ok);
    return;
  }
  Check1_->setChecked(true);
  Frame3_->show();
  // The schedule starts at 03:00 AM.
  Combo1_->setCurrentIndex(2);  // "03"
  Combo2_->setCurrentIndex(0);  // "00"
  Combo3_->setCurrentIndex(0);  // "AM"
}

void ftpForm::Check1_Click() {
  if (!Check1_->isChecked()) Frame3_->hide();
}

void ftpForm::Timer1_Timer() {
  // The Refresh decided by ticks_ runs before the status line, so the line shows the count after
  // the tick.
  if (ticks_.tick()) Command2_Click();
  setStatusLine(QStringLiteral("Connection Time (Minutes): %1").arg(ticks_.connectionMinutes()));
  showClock();
  if (!Check1_->isChecked()) return;
  // The hook unchecks the box after its attempt, so a due time fires the upload only once.
  if (scheduledTime().isDue(services_.clock.now().time()) && hooks_.ftpUploadScheduled) {
    hooks_.ftpUploadScheduled();
  }
}

}  // namespace mainwindow
