/*
 * Runs the make-demo program into a fresh temporary folder and checks what it builds. MadeDemo
 * runs the program once, in its constructor, and keeps the exit code and the combined output;
 * path() turns names inside the folder into full paths. The first test loads the demo's settings
 * through the same loaders the program uses, then checks the order files and databases left
 * behind. The second test reads each demo database three ways: through our engine, through
 * mdb-export and through a Node script. It compares the table lists and the CSV text, for both
 * file formats.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <sstream>

#include "core/installation_settings.h"
#include "core/local_control.h"
#include "core/options.h"
#include "jet/csv_export.h"
#include "jet/database.h"
#include "support/temp_folder.h"

namespace {

// Runs make-demo into a fresh folder; `extra` adds e.g. "--jet4".
class MadeDemo {
 public:
  // Members are initialised before this body runs, so the temporary folder already exists and its
  // path can go on the command line. The order and hosting arguments are fixed, and the first test
  // expects these exact values back in the loaded settings.
  explicit MadeDemo(const QStringList& extra = {}) {
    QProcess maker;
    maker.start(QStringLiteral(MAKE_DEMO_PATH),
                QStringList{QString::fromStdString(root.path().string()), "--order-host", "127.0.0.1:2121", "--order-user", "D0042",
                            "--hosting-domain", "127.0.0.1:2122", "--hosting-user", "webadmin",
                            "--hosting-password", "demo-pw99"} + extra);
    maker.waitForFinished(120000);
    // Standard error comes first, so the assertion message for a failed run starts with the
    // program's complaints.
    output = maker.readAllStandardError() + maker.readAllStandardOutput();
    exitCode = maker.exitCode();
  }
  // For example, "work/bramlo.ini" becomes that file under the temporary root.
  QString path(const QString& relative) const { return QString::fromStdString(root.file(relative.toStdString())); }

  testsupport::TempFolder root;
  QByteArray output;
  int exitCode = -1;
};

// Gives an outside reader up to 60 seconds. A non-zero exit is recorded as a non-fatal failure
// that names the command and shows its error output. Standard output is returned either way, so
// the comparison that follows still reports.
QByteArray run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(60000);
  EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << " " << args.join(' ').toStdString() << ": "
                             << p.readAllStandardError().toStdString();
  return p.readAllStandardOutput();
}

// mdb-export prints an empty text like a null (an empty bare field); write
// ours the same way before comparing.
std::string withEmptyTextBare(const std::string& csv) {
  // Matches a field that is exactly two quotes: line start or a comma before it, a comma or line
  // end after it. The multiline option makes ^ and $ match at every line. In 1,"",x the middle
  // field matches, but the doubled quote inside "a""b" does not, because a letter comes before it.
  static const QRegularExpression quotedEmpty(QStringLiteral("(^|,)\"\"(?=,|$)"),
                                              QRegularExpression::MultilineOption);
  // Puts back the captured comma, or nothing at line start, so 1,"",x becomes 1,,x.
  return QString::fromStdString(csv).replace(quotedEmpty, QStringLiteral("\\1")).toStdString();
}

// Empty when equal; otherwise the first line that differs, from both sides.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  // Equal texts give the empty string that the EXPECT_EQ calls compare against, so a pass prints
  // nothing.
  if (expected == actual) return {};
  const QStringList e = QString::fromStdString(expected).split('\n');
  const QStringList a = QString::fromStdString(actual).split('\n');
  // Walks to the end of the longer side. A side that has run out shows <end>, so a missing last
  // line is reported as such. Line numbers in the message start at 1, and the reader's text is the
  // left side.
  for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
    const QString left = i < e.size() ? e[i] : QStringLiteral("<end>");
    const QString right = i < a.size() ? a[i] : QStringLiteral("<end>");
    if (left != right) {
      return "line " + std::to_string(i + 1) + ": reader " + left.toStdString() + " | ours " +
             right.toStdString();
    }
  }
  return "same lines, different text";
}

std::string ourCsv(jet::Database& db, const std::string& table) {
  std::ostringstream out;
  jet::exportCsv(db.table(table), out);
  return out.str();
}

// Builds a Jet4 demo and checks the settings the program would load from it, then the order files
// and databases it leaves.
TEST(MakeDemo, TheProgramLoadsItsSettingsFromTheDemo) {
  MadeDemo demo({"--jet4"});
  ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();

  const QFileInfo ini(demo.path("work/bramlo.ini"));
  // Only the owner may read the ini file, not the group or others.
  EXPECT_FALSE(ini.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
  const QString previous = QDir::currentPath();
  // The installation and local-control loaders run with the work folder as the current directory.
  // It is restored before the options are read.
  QDir::setCurrent(demo.path("work"));
  core::AppSettings s;
  core::loadInstallationSettings(s);
  core::loadLocalControl(s);
  QDir::setCurrent(previous);
  core::loadOptions(s);
  EXPECT_EQ(s.databasePath, demo.path("server/mervod.mdb").toStdString());
  EXPECT_EQ(s.downloadPath, demo.path("download").toStdString() + "/");
  EXPECT_EQ(s.orderHost, "127.0.0.1:2121");
  EXPECT_EQ(s.orderUser, "D0042");
  // No order password goes on make-demo's command line, so this value comes from what the demo
  // wrote.
  EXPECT_EQ(s.orderPassword, "#D0042");
  // The hosting domain becomes an ftp URL. The distributor folder sits under
  // /sites/<domain>/database/<user>/, and that folder must also exist inside hosting-ftp.
  EXPECT_EQ(s.adminHost(), "ftp://127.0.0.1:2122/");
  EXPECT_EQ(s.distributorFolder, "/sites/127.0.0.1:2122/database/D0042/");
  EXPECT_TRUE(QDir(demo.path("hosting-ftp") + QString::fromStdString(s.distributorFolder)).exists());
  EXPECT_TRUE(s.itemMessageOption);
  EXPECT_TRUE(s.altDescOption);
  EXPECT_FALSE(s.vendorItemNumberOption);
  EXPECT_FALSE(s.categorySlots[1].enabled);
  EXPECT_EQ(s.categorySlots[1].label, "Frozen Foods");
  EXPECT_EQ(s.customerUpdateCounter, 41);
  EXPECT_EQ(s.distributorPassword, "D0042pw");

  const QStringList orders = QDir(demo.path("order-ftp")).entryList({"*.rmt"}, QDir::Files, QDir::Name);
  ASSERT_EQ(orders.size(), 4);
  // Each name has 28 characters: six sender digits, one kind digit, eight date digits and six time
  // digits, three separators, and ".rmt" (6+1+1+1+8+1+6+4).
  for (const QString& name : orders) EXPECT_EQ(name.size(), 28) << name.toStdString();
  EXPECT_EQ(orders[0], "000001-0-20240305-153012.rmt");
  EXPECT_TRUE(QDir(demo.path("order-ftp/updates/customer")).exists());
  for (const char* file : {"mervod_webU.mdb", "custUpdate.mdb", "mervod_update99.mdb"}) {
    EXPECT_TRUE(QFileInfo::exists(demo.path("server/") + file)) << file;
  }
}

// Every table of every demo database reads the same through our engine,
// mdbtools and mdb-reader, in both file versions.
TEST(MakeDemo, IndependentReadersAgreeOnEveryTable) {
  // Two passes: one with "--jet4" and one with no flag, which the trace labels Jet3.
  for (const QStringList& format : {QStringList{"--jet4"}, QStringList{}}) {
    MadeDemo demo(format);
    ASSERT_EQ(demo.exitCode, 0) << demo.output.toStdString();
    // The update databases are empty: their table lists are what matters.
    const std::pair<const char*, bool> files[] = {
        {"work/mvctl_web.mdb", true},      {"server/mervod.mdb", true},
        {"server/mervod_webU.mdb", false}, {"server/custUpdate.mdb", false},
        {"server/mervod_update99.mdb", false}};
    // For the update databases only the table lists are compared. The two databases with rows are
    // also compared table by table.
    for (const auto& [file, everyRow] : files) {
      SCOPED_TRACE(std::string(file) + (format.isEmpty() ? " Jet3" : " Jet4"));
      const QString path = demo.path(QLatin1String(file));
      auto db = jet::Database::open(path.toStdString(), true);
      std::string ourTables;
      for (const std::string& t : db->tableNames()) ourTables += t + "\n";
      // Given only a path, the Node script prints the table names one per line; they must match
      // ours, in the same order.
      EXPECT_EQ(run("node", {QStringLiteral(BRAMLO_SOURCE_DIR "/tests/node/export.mjs"), path}).toStdString(),
                ourTables);
      if (!everyRow) continue;
      for (const std::string& table : db->tableNames()) {
        SCOPED_TRACE(table);
        const std::string csv = ourCsv(*db, table);
        const QString name = QString::fromStdString(table);
        // mdb-export gets our date and time layout. Its text is the expected side, and our CSV is
        // compared only after its quoted empty fields are made bare.
        EXPECT_EQ(firstDifference(run("mdb-export", {"-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", path, name})
                                      .toStdString(),
                                  withEmptyTextBare(csv)),
                  "");
        // The Node reader is compared with our CSV as written, quoted empty fields included.
        EXPECT_EQ(firstDifference(run("node", {QStringLiteral(BRAMLO_SOURCE_DIR "/tests/node/export.mjs"), path, name})
                                      .toStdString(),
                                  csv),
                  "");
      }
    }
  }
}

}  // namespace
