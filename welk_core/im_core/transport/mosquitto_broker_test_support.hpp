#pragma once

// Test support: a real mosquitto broker on 127.0.0.1 (started by the test, stopped by its pid,
// with a persistent store so sessions survive a restart, unless it is killed), a fake broker
// socket for answers mosquitto never gives, and plain command-line MQTT clients. Tests wait on
// what the broker has logged (a subscription taken, a delivery acknowledged), never for a time.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "welk_core/util/eventually_test_support.hpp"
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

// A socket connected to 127.0.0.1:`port`, or -1.
inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool port_accepts(std::uint16_t port) {
  const int fd = connect_loopback(port);
  if (fd >= 0) ::close(fd);
  return fd >= 0;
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

// The one account a broker lets in.
struct BrokerLogin {
  std::string user;
  std::string password;
};

class MosquittoBroker {
 public:
  // Anonymous clients are let in unless `login` is given; `settings` are more lines of the
  // broker's configuration.
  explicit MosquittoBroker(std::optional<BrokerLogin> login = std::nullopt,
                           const std::string& settings = "")
      : port_(free_port()) {
    std::ofstream conf(dir_.path() / "mosquitto.conf");
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "persistence true\n"
         << "persistence_location " << dir_.path().string() << "/\n"
         << "log_dest file " << (dir_.path() / "broker.log").string() << "\n"
         << "log_type subscribe\n"
         << "log_type debug\n"
         // Benches hand thousands of QoS 1 messages to several clients at once; the default
         // bound of 1,000 queued per client would drop some of them from a slow reader.
         << "max_queued_messages 0\n"
         << settings << (::geteuid() == 0 ? "user root\n" : "");
    if (login) {
      const std::string passwords = (dir_.path() / "passwords").string();
      run_program({"mosquitto_passwd", "-b", "-c", passwords, login->user, login->password});
      conf << "allow_anonymous false\npassword_file " << passwords << "\n";
    } else {
      conf << "allow_anonymous true\n";
    }
    conf.close();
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
    if (!util::eventually([&] { return port_accepts(port_); })) {
      throw std::runtime_error("mosquitto did not start");
    }
  }

  // Ends the broker by its pid; it writes its persistent store first.
  void stop() { end(SIGTERM); }

  // Ends the broker as a crash does: nothing is written, and a store from an earlier stop is
  // removed, so the next start knows no session.
  void kill() {
    end(SIGKILL);
    std::filesystem::remove(dir_.path() / "mosquitto.db");
  }

  // Every subscription the broker took, as "client_id qos filter", in order.
  std::vector<std::string> subscriptions() const {
    std::vector<std::string> taken;
    for (auto& line : log_lines()) {
      // The only lines whose second word is a QoS; the debug lines begin with a verb.
      const auto space = line.find(' ');
      if (space != std::string::npos && line.size() > space + 2 && line[space + 2] == ' ' &&
          line[space + 1] >= '0' && line[space + 1] <= '2') {
        taken.push_back(std::move(line));
      }
    }
    return taken;
  }

  // Whether the broker has taken `subscription` ("client_id qos filter"): from then on it
  // delivers what is published on the filter.
  bool took(const std::string& subscription) const {
    const auto taken = subscriptions();
    return std::find(taken.begin(), taken.end(), subscription) != taken.end();
  }

  bool wait_for_subscription(const std::string& subscription) const {
    return util::eventually([&] { return took(subscription); });
  }

  // Waits until `client_id` has acknowledged a QoS 1 message the broker sent it, which it does
  // once it has read the message whole.
  bool wait_for_acknowledgement_from(const std::string& client_id) const {
    return util::eventually([&] { return acknowledgements_from(client_id) > 0; });
  }

  // How many connections of `client_id` the broker has accepted so far.
  std::size_t connections_of(const std::string& client_id) const {
    const std::string accepted = "Sending CONNACK to " + client_id + " (";
    const auto lines = log_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.starts_with(accepted) && line.ends_with(", 0)");
        }));
  }

  // How many QoS 1 messages `client_id` has acknowledged so far.
  // The PUBLISH packets received from the client.
  std::size_t publishes_from(const std::string& client_id) const {
    return received_from("PUBLISH", client_id);
  }

  std::size_t acknowledgements_from(const std::string& client_id) const {
    return received_from("PUBACK", client_id);
  }

 private:
  std::size_t received_from(const std::string& packet, const std::string& client_id) const {
    const std::string received = "Received " + packet + " from " + client_id + " ";
    const auto lines = log_lines();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&](const std::string& line) { return line.starts_with(received); }));
  }

  std::vector<std::string> log_lines() const {
    std::ifstream log(dir_.path() / "broker.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) {
      // Each line begins with "{unix time}: ".
      if (const auto colon = line.find(": "); colon != std::string::npos) {
        lines.push_back(line.substr(colon + 2));
      }
    }
    return lines;
  }

  void end(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  util::TempDir dir_;
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// A listener that reads one CONNECT and answers with the CONNACK `code`, or never answers
// when `code` is negative; it keeps the bytes the client sends after the CONNECT. With
// `refuse_subscriptions` it answers every SUBSCRIBE with the SUBACK failure code 0x80.
class FakeBroker {
 public:
  explicit FakeBroker(int code, bool refuse_subscriptions = false)
      : listener_(bound_loopback_socket(0)) {
    ::listen(listener_, 4);
    thread_ = std::thread([this, code, refuse_subscriptions] {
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
          if (refuse_subscriptions) refuse_new_subscriptions(conn);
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
  // Answers the SUBSCRIBE packets that have come in whole since the last call.
  void refuse_new_subscriptions(int conn) {
    while (true) {
      std::size_t at = answered_up_to_;
      if (at + 2 > received_.size()) return;
      const auto type = static_cast<unsigned char>(received_[at++]);
      std::size_t length = 0;
      for (int shift = 0;; shift += 7) {
        if (at >= received_.size()) return;
        const auto b = static_cast<unsigned char>(received_[at++]);
        length |= static_cast<std::size_t>(b & 0x7f) << shift;
        if ((b & 0x80) == 0) break;
      }
      if (at + length > received_.size()) return;
      if (type == 0x82) {
        const unsigned char suback[] = {0x90, 0x03, static_cast<unsigned char>(received_[at]),
                                        static_cast<unsigned char>(received_[at + 1]), 0x80};
        ::send(conn, suback, sizeof suback, MSG_NOSIGNAL);
      }
      answered_up_to_ = at + length;
    }
  }

  int listener_;
  std::size_t answered_up_to_ = 0;
  std::atomic<bool> done_{false};
  mutable std::mutex mutex_;
  std::string received_;
  std::thread thread_;
};

}  // namespace welk_core::im_core::transport
