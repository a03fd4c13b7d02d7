#pragma once

// The screen side of a pseudo terminal for benchmarks that write real frames: read and dropped
// on a thread so that writes never block.

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <thread>

class DrainedPty {
 public:
  DrainedPty(std::uint16_t rows, std::uint16_t columns) {
    winsize ws{rows, columns, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0)
      throw std::runtime_error("openpty failed");
    drain_ = std::jthread([fd = master_](std::stop_token stop) {
      char buf[65536];
      pollfd p{fd, POLLIN, 0};
      while (!stop.stop_requested()) {
        if (::poll(&p, 1, 20) > 0 && ::read(fd, buf, sizeof buf) <= 0) return;
      }
    });
  }
  DrainedPty(const DrainedPty&) = delete;
  DrainedPty& operator=(const DrainedPty&) = delete;
  ~DrainedPty() {
    drain_.request_stop();
    drain_.join();
    ::close(slave_);
    ::close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::jthread drain_;
};
