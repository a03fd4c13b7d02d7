#pragma once

// Test support: a TCP proxy between MQTT clients and a broker on 127.0.0.1 that reads the packets
// going by, so a test can make the link fail where it wants: cut it in the middle of a publish,
// drop the broker's acknowledgements of the client's publishes, or hold back what the broker
// sends until it comes all at once, or let the links it has die without a word.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "welk_core/im_core/transport/mosquitto_broker_test_support.hpp"

namespace welk_core::im_core::transport {

class MqttProxy {
 public:
  explicit MqttProxy(std::uint16_t broker_port)
      : broker_port_(broker_port), listener_(bound_loopback_socket(0)) {
    ::listen(listener_, 8);
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  MqttProxy(const MqttProxy&) = delete;
  MqttProxy& operator=(const MqttProxy&) = delete;
  ~MqttProxy() {
    thread_.request_stop();
    thread_.join();
    for (auto& link : links_) link.close();
    ::close(listener_);
  }

  std::uint16_t port() const { return socket_port(listener_); }

  // The next `times` publishes of at least `bytes` bytes from a client each end their connection
  // halfway: the broker gets the first half of the packet, then both sides are cut.
  void cut_publishes(int times, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    cuts_left_ = times;
    cut_bytes_ = bytes;
  }
  int cuts_left() const {
    std::lock_guard lock(mutex_);
    return cuts_left_;
  }
  // Resets every connection at once, as a link that fails does; returns once it has.
  void reset_links() {
    std::unique_lock lock(mutex_);
    reset_ = true;
    reset_done_.wait(lock, [this] { return !reset_; });
  }
  // The links open now go silent, as a path that dies without FIN or RST: what either side sends
  // is taken and dropped, and nothing closes them; connections made later pass as usual.
  void silence_links() {
    std::lock_guard lock(mutex_);
    silence_ = true;
  }
  // While on, the broker's PUBACKs go nowhere: the client's publishes stay in flight.
  void drop_acknowledgements(bool on) {
    std::lock_guard lock(mutex_);
    drop_acknowledgements_ = on;
  }
  // While on, what the broker sends to a client is held back; it goes at once when it ends.
  void hold_to_client(bool on) {
    std::lock_guard lock(mutex_);
    hold_to_client_ = on;
  }
  // The PUBLISH packets from the broker held back so far.
  std::size_t publishes_held() const {
    std::lock_guard lock(mutex_);
    return publishes_held_;
  }

 private:
  struct Link {
    int client = -1;
    int broker = -1;
    std::string from_client;  // the start of a packet not yet whole
    std::string from_broker;
    std::string held;  // whole packets for the client, held back
    bool silent = false;

    void close() {
      if (client >= 0) ::close(client);
      if (broker >= 0) ::close(broker);
      client = broker = -1;
    }
  };

  // The size of the whole packet at the start of `bytes`, once its fixed header is there.
  static std::optional<std::size_t> packet_size(const std::string& bytes) {
    std::size_t length = 0;
    for (std::size_t at = 1; at < bytes.size() && at <= 4; ++at) {
      const auto b = static_cast<unsigned char>(bytes[at]);
      length |= static_cast<std::size_t>(b & 0x7f) << (7 * (at - 1));
      if ((b & 0x80) == 0) return at + 1 + length;
    }
    return std::nullopt;
  }

  static void send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Reads what `from` has; false once it is closed.
  static bool read_into(int from, std::string& into) {
    char buffer[65536];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  // Passes on the whole packets from the client; false when the link was cut.
  bool pass_to_broker(Link& link) {
    while (const auto size = packet_size(link.from_client)) {
      if (*size > link.from_client.size()) return true;
      const bool publish = (static_cast<unsigned char>(link.from_client[0]) >> 4) == 3;
      {
        std::lock_guard lock(mutex_);
        if (publish && cuts_left_ > 0 && *size >= cut_bytes_) {
          --cuts_left_;
          send_all(link.broker, std::string_view(link.from_client).substr(0, *size / 2));
          return false;
        }
      }
      send_all(link.broker, std::string_view(link.from_client).substr(0, *size));
      link.from_client.erase(0, *size);
    }
    return true;
  }

  void pass_to_client(Link& link) {
    std::lock_guard lock(mutex_);
    while (const auto size = packet_size(link.from_broker)) {
      if (*size > link.from_broker.size()) break;
      const auto type = static_cast<unsigned char>(link.from_broker[0]) >> 4;
      if (type != 4 || !drop_acknowledgements_) {
        link.held.append(link.from_broker, 0, *size);
        if (hold_to_client_ && type == 3) ++publishes_held_;
      }
      link.from_broker.erase(0, *size);
    }
    if (hold_to_client_) return;
    send_all(link.client, link.held);
    link.held.clear();
  }

  void reset_if_asked() {
    std::lock_guard lock(mutex_);
    if (!reset_) return;
    for (auto& link : links_) {
      const linger at_once{1, 0};
      ::setsockopt(link.client, SOL_SOCKET, SO_LINGER, &at_once, sizeof at_once);
      link.close();
    }
    links_.clear();
    reset_ = false;
    reset_done_.notify_all();
  }

  void silence_if_asked() {
    std::lock_guard lock(mutex_);
    if (!std::exchange(silence_, false)) return;
    for (auto& link : links_) link.silent = true;
  }

  // Takes what a silent link's ends send; a side that closes is let go, the client's end ending
  // the link.
  static void drop_silently(Link& link, short from_client, short from_broker) {
    std::string dropped;
    if (from_client != 0 && !read_into(link.client, dropped)) link.close();
    if (link.broker >= 0 && from_broker != 0 && !read_into(link.broker, dropped)) {
      ::close(link.broker);
      link.broker = -1;
    }
  }

  void run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      reset_if_asked();
      silence_if_asked();
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const auto& link : links_) {
        fds.push_back({link.client, POLLIN, 0});
        fds.push_back({link.broker, POLLIN, 0});
      }
      ::poll(fds.data(), fds.size(), 20);
      for (std::size_t i = 0; i < links_.size(); ++i) {
        Link& link = links_[i];
        const short from_client = fds[1 + 2 * i].revents;
        const short from_broker = fds[2 + 2 * i].revents;
        if (link.silent) {
          drop_silently(link, from_client, from_broker);
          continue;
        }
        bool open = true;
        if (from_client != 0) {
          open = read_into(link.client, link.from_client) && pass_to_broker(link);
        }
        if (open && from_broker != 0) open = read_into(link.broker, link.from_broker);
        if (open) pass_to_client(link);
        if (!open) link.close();
      }
      std::erase_if(links_, [](const Link& link) { return link.client < 0; });
      if (fds[0].revents & POLLIN) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        const int broker = client >= 0 ? connect_loopback(broker_port_) : -1;
        if (broker >= 0) {
          links_.push_back({client, broker, {}, {}, {}});
        } else if (client >= 0) {
          ::close(client);
        }
      }
    }
  }

  const std::uint16_t broker_port_;
  const int listener_;
  mutable std::mutex mutex_;
  int cuts_left_ = 0;
  std::size_t cut_bytes_ = 0;
  bool drop_acknowledgements_ = false;
  bool hold_to_client_ = false;
  std::size_t publishes_held_ = 0;
  bool reset_ = false;
  bool silence_ = false;
  std::condition_variable reset_done_;
  std::vector<Link> links_;  // the proxy thread's
  std::jthread thread_;      // last: it starts once the rest is there
};

}  // namespace welk_core::im_core::transport
