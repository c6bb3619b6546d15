// Order listing benchmark: the listing of the main window (ftpListing with
// its sender look-ups and one log line per file) over 5,000 order files on
// a local FTP server, against a plain FtpClient::listFiles of the same
// folder, in the same run. Prints both times, their ratio and peak memory.
//
// Usage: bench_order_listing HOST:PORT USER ROOT [FILES] [ROUNDS]
// (bench/order_listing.sh starts a server on ROOT and runs this.) The
// password comes from BENCH_FTP_PASSWORD. The order files are written into
// ROOT, the server's root folder.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "intake/window_intake.h"
#include "distributor.h"
#include "jet/dao.h"
#include "mainwindow/ftp_form.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSalespersons = 200;
constexpr int kCustomers = 20000;

// Answers every message box at once: the benchmark runs unattended.
class SilentPrompter : public ui::Prompter {
 public:
  ui::Answer message(const QString&, const QString&, ui::Buttons) override { return ui::Answer::No; }
};

class NoPrinter : public ui::Printer {
 public:
  QString printText(const QString&, const QString&, int) override { return {}; }
};

class NoLauncher : public ui::Launcher {
 public:
  bool start(const QString&, const QStringList&, const QString&) override { return false; }
};

// Every fifth file comes from a salesperson, the others from customers,
// most of them different ones.
void makeOrderFiles(const fs::path& root, int files) {
  char name[64];
  for (int f = 0; f < files; ++f) {
    const bool salesperson = f % 5 == 0;
    const int sender = salesperson ? f % kSalespersons + 1 : f * 7 % kCustomers + 1;
    std::snprintf(name, sizeof name, "%06d_%d_20120414_%06d.rmt", sender, salesperson ? 0 : 1,
                  f % 240000);
    std::ofstream(root / name, std::ios::binary) << "H" << sender << "~A~\r\nI1\r\n";
  }
}

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::getenv("BENCH_FTP_PASSWORD") == nullptr) {
    std::fprintf(stderr, "usage: BENCH_FTP_PASSWORD=... %s HOST:PORT USER ROOT [FILES] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::string host = argv[1], user = argv[2];
  const fs::path root = argv[3];
  const int files = argc > 4 ? std::atoi(argv[4]) : 5000;
  const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
  const std::string password = std::getenv("BENCH_FTP_PASSWORD");

  std::string work = (fs::temp_directory_path() / "bramlo-listing-bench-XXXXXX").string();
  if (!mkdtemp(work.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  makeOrderFiles(root, files);
  bench::makeDistributor(work + "/mervod.mdb", jet::Format::Jet4, kSalespersons, kCustomers);

  QApplication app(argc, argv);
  SilentPrompter prompter;
  ui::SystemClock clock;
  NoPrinter printer;
  NoLauncher launcher;
  ui::SystemClipboard clipboard;
  double bestListing = 0, bestPlain = 0;
  qsizetype logSize = 0;
  {
    mainwindow::ftpForm window(ui::Services{prompter, clock, printer, launcher, clipboard});
    intake::WindowIntake orders(window);
    orders.install(window.hooks());
    core::AppSettings& settings = window.settings();
    settings.databasePath = work + "/mervod.mdb";
    settings.downloadPath = work + "/";
    settings.orderHost = host;
    settings.orderUser = user;
    settings.orderPassword = password;
    window.show();
    if (!window.ftpConnect()) {
      std::fprintf(stderr, "could not log in: %s\n", window.orderFtp().lastErrorText().c_str());
      fs::remove_all(work);
      return 1;
    }

    platform::FtpClient plain;
    plain.host = host;
    plain.user = user;
    plain.password = password;
    plain.connect();
    for (int r = 0; r < rounds; ++r) {
      auto t0 = Clock::now();
      const auto listing = plain.listFiles("/");
      const double plainTime = seconds(t0);
      if (!listing || listing->count() != files) {
        std::fprintf(stderr, "plain listing failed: %s\n", plain.lastErrorText().c_str());
        fs::remove_all(work);
        return 1;
      }
      t0 = Clock::now();
      window.Command2_Click();
      QCoreApplication::processEvents();  // the log lines still waiting to be shown
      const double listingTime = seconds(t0);
      logSize = window.downloadLog().text().size();
      if (r == 0 || plainTime < bestPlain) bestPlain = plainTime;
      if (r == 0 || listingTime < bestListing) bestListing = listingTime;
    }
  }
  fs::remove_all(work);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("order files: %d on the server, %d salespersons, %d customers\n", files, kSalespersons,
              kCustomers);
  std::printf("plain listFiles:    %.4f s\n", bestPlain);
  std::printf("order listing:      %.4f s (%lld characters of log)\n", bestListing,
              static_cast<long long>(logSize));
  std::printf("ratio listing/plain: %.2fx (goal: within 2x)\n", bestListing / bestPlain);
  std::printf("peak memory: %.1f MB\n", usage.ru_maxrss / 1024.0);
  return 0;
}
