#pragma once

// Test support: a real mosquitto broker on 127.0.0.1 (started by the test, stopped by its pid,
// with a persistent store so sessions survive a restart), a fake broker socket for answers
// mosquitto never gives, and plain command-line MQTT clients.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/util/temp_dir_test_support.hpp"

namespace welk_core::im_core::transport {

// A TCP socket bound to 127.0.0.1 at `port` (0: any free one).
inline int bound_loopback_socket(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  return fd;
}

inline std::uint16_t socket_port(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

inline std::uint16_t free_port() {
  const int fd = bound_loopback_socket(0);
  const auto port = socket_port(fd);
  ::close(fd);
  return port;
}

inline bool port_accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Runs a program to its end; returns its standard output.
inline std::string run_program(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) line += "'" + arg + "' ";
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("popen failed");
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class MosquittoBroker {
 public:
  MosquittoBroker() : port_(free_port()) {
    std::ofstream(dir_.path() / "mosquitto.conf")
        << "listener " << port_ << " 127.0.0.1\n"
        << "allow_anonymous true\n"
        << "persistence true\n"
        << "persistence_location " << dir_.path().string() << "/\n"
        << (::geteuid() == 0 ? "user root\n" : "");
    start();
  }
  MosquittoBroker(const MosquittoBroker&) = delete;
  MosquittoBroker& operator=(const MosquittoBroker&) = delete;
  ~MosquittoBroker() { stop(); }

  std::uint16_t port() const { return port_; }

  void start() {
    const std::string conf = (dir_.path() / "mosquitto.conf").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execlp("mosquitto", "mosquitto", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 500 && !port_accepts(port_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!port_accepts(port_)) throw std::runtime_error("mosquitto did not start");
  }

  // Ends the broker by its pid; it writes its persistent store first.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  util::TempDir dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// A listener that reads one CONNECT and answers with the CONNACK `code`, or never answers
// when `code` is negative; it keeps the bytes the client sends after the CONNECT.
class FakeBroker {
 public:
  explicit FakeBroker(int code) : listener_(bound_loopback_socket(0)) {
    ::listen(listener_, 4);
    thread_ = std::thread([this, code] {
      const int conn = ::accept(listener_, nullptr, nullptr);
      if (conn < 0) return;
      const timeval wait{0, 20'000};
      ::setsockopt(conn, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      char buffer[4096];
      bool answered = false;
      while (!done_) {
        const ssize_t n = ::recv(conn, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) continue;
        if (answered) {
          std::lock_guard lock(mutex_);
          received_.append(buffer, static_cast<std::size_t>(n));
        } else if (code >= 0) {
          // The CONNECT comes whole in the first read on loopback.
          const unsigned char connack[] = {0x20, 0x02, 0x00, static_cast<unsigned char>(code)};
          ::send(conn, connack, sizeof connack, MSG_NOSIGNAL);
          answered = true;
        }
      }
      ::close(conn);
    });
  }
  ~FakeBroker() {
    done_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }

  std::uint16_t port() const { return socket_port(listener_); }

  // What the client sent after its CONNECT.
  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  int listener_;
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

}  // namespace welk_core::im_core::transport
