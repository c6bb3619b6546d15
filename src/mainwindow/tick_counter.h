// The counters the periodic tick advances: connection minutes (one per tick)
// and the ticks towards the next automatic refresh of the order listing.
#pragma once

namespace mainwindow {

class TickCounter {
 public:
  // Counts one tick. True when this tick refreshes the listing: the tenth
  // tick after startup, then every eleventh.
  bool tick() {
    const int remembered = ticksSinceRefresh_;
    ++connectionMinutes_;
    ticksSinceRefresh_ = remembered == 10 ? 0 : remembered + 1;
    return remembered == 10;
  }

  int ticksSinceRefresh() const { return ticksSinceRefresh_; }
  // Wider than the 16 bits of old so a program left running for weeks keeps
  // counting instead of overflowing.
  long connectionMinutes() const { return connectionMinutes_; }

 private:
  int ticksSinceRefresh_ = 1;
  long connectionMinutes_ = 0;
};

}  // namespace mainwindow
