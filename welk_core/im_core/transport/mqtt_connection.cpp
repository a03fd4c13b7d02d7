#include "welk_core/im_core/transport/mqtt_connection.hpp"

#include <fmt/format.h>
#include <mosquitto.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "welk_core/im_core/transport/mqtt_client.hpp"
#include "welk_core/im_core/transport/packet_size.hpp"
#include "welk_core/util/log.hpp"

namespace welk_core::im_core::transport {

namespace {

using Clock = std::chrono::steady_clock;

// Between two looks at the keep-alive when nothing else happens.
constexpr std::chrono::milliseconds idle_wait{1000};

struct MosquittoDeleter {
  void operator()(struct mosquitto* m) const { mosquitto_destroy(m); }
};
using MosquittoPtr = std::unique_ptr<struct mosquitto, MosquittoDeleter>;

void init_library_once() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string error_text(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
  return mosquitto_strerror(rc);
}

spdlog::logger& event_loop_log() {
  static const auto logger = util::logger("welk_core::im_core::event_loop");
  return *logger;
}

// The SUBACK return code of a refused subscription (MQTT 3.1.1).
constexpr int suback_failure = 0x80;

}  // namespace

struct MqttConnection::Impl {
  ImConfig config;
  std::shared_ptr<RequestQueue> queue;
  MosquittoPtr mosq;
  // Events and errors the callbacks produced, handed out one per poll, in order.
  std::deque<std::expected<MqttEvent, ImError>> pending;
  bool ever_connected = false;  // the first connect sets host and port, later ones reuse them
  bool need_connect = true;
  bool connecting = false;
  bool connected = false;  // CONNACK accepted and no DISCONNECT sent since
  Clock::time_point connect_deadline;
  int in_flight = 0;
  // Every filter subscribed through this client, in the order of the first request; sent again
  // when the broker has lost the session.
  std::vector<std::pair<std::string, int>> subscriptions;
  bool resubscribe = false;
  // Filters of the subscriptions waiting for their SUBACK, by message id.
  std::unordered_map<int, std::string> unacknowledged;

  Impl(ImConfig cfg, std::shared_ptr<RequestQueue> q)
      : config(std::move(cfg)), queue(std::move(q)) {
    mosq.reset(mosquitto_new(config.client_id.c_str(), config.clean_session, this));
    if (!mosq) return;
    mosquitto_int_option(mosq.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq.get(), MOSQ_OPT_SEND_MAXIMUM, max_in_flight);
    mosquitto_username_pw_set(mosq.get(), config.username.c_str(), config.password.c_str());
    mosquitto_connect_with_flags_callback_set(mosq.get(), &Impl::on_connect);
    mosquitto_message_callback_set(mosq.get(), &Impl::on_message);
    mosquitto_publish_callback_set(mosq.get(), &Impl::on_publish);
    mosquitto_subscribe_callback_set(mosq.get(), &Impl::on_subscribe);
  }

  ~Impl() { queue->close(); }

  static Impl& of(void* obj) { return *static_cast<Impl*>(obj); }

  static void on_connect(struct mosquitto*, void* obj, int code, int flags) {
    Impl& self = of(obj);
    const bool session_present = (flags & 1) != 0;
    self.connecting = false;
    self.connected = code == 0;
    self.unacknowledged.clear();
    if (code == 0) {
      self.ever_connected = true;
      self.resubscribe = !session_present && !self.subscriptions.empty();
    }
    self.pending.emplace_back(mqtt_event::ConnAck{code, session_present});
  }

  static void on_message(struct mosquitto*, void* obj, const struct mosquitto_message* message) {
    Impl& self = of(obj);
    const std::size_t payload_bytes = static_cast<std::size_t>(message->payloadlen);
    // The library has read it whole and acknowledges it after this call; an oversize one is
    // dropped here, so the broker does not deliver it again.
    if (publish_packet_size(std::strlen(message->topic), payload_bytes, message->qos) >
        self.config.max_packet_size) {
      return;
    }
    self.pending.emplace_back(mqtt_event::Publish{
        message->topic, std::string(static_cast<const char*>(message->payload), payload_bytes)});
  }

  static void on_publish(struct mosquitto*, void* obj, int) {
    Impl& self = of(obj);
    self.in_flight = std::max(0, self.in_flight - 1);
    self.pending.emplace_back(mqtt_event::Other{});
  }

  static void on_subscribe(struct mosquitto*, void* obj, int mid, int count, const int* granted) {
    Impl& self = of(obj);
    if (auto filter = self.unacknowledged.extract(mid)) {
      if (count > 0 && granted[0] == suback_failure) {
        event_loop_log().error("MQTT subscription to '{}' refused by the broker: {}",
                               filter.mapped(), mosquitto_reason_string(suback_failure));
      }
    }
    self.pending.emplace_back(mqtt_event::Other{});
  }

  void fail(std::string text) {
    connected = false;
    connecting = false;
    need_connect = true;
    pending.emplace_back(std::unexpected(ImError(std::move(text))));
  }

  void start_connect() {
    need_connect = false;
    connected = false;
    const int rc = ever_connected
                       ? mosquitto_reconnect_async(mosq.get())
                       : mosquitto_connect_async(mosq.get(), config.host.c_str(), config.port,
                                                 static_cast<int>(config.keep_alive_secs));
    if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    connecting = true;
    connect_deadline = Clock::now() + connect_timeout;
  }

  bool send_subscribe(const std::string& filter, int qos) {
    int mid = 0;
    const int rc = mosquitto_subscribe(mosq.get(), &mid, filter.c_str(), qos);
    if (rc != MOSQ_ERR_SUCCESS) {
      event_loop_log().error("MQTT subscription to '{}' refused: {}", filter, error_text(rc));
      return false;
    }
    unacknowledged[mid] = filter;
    return true;
  }

  void remember(const std::string& filter, int qos) {
    const auto known = std::find_if(subscriptions.begin(), subscriptions.end(),
                                    [&](const auto& s) { return s.first == filter; });
    if (known == subscriptions.end()) {
      subscriptions.emplace_back(filter, qos);
    } else {
      known->second = qos;
    }
  }

  // Hands queued requests to the library while the connection can take them.
  void send_requests() {
    if (connected && resubscribe) {
      resubscribe = false;
      for (const auto& [filter, qos] : subscriptions) send_subscribe(filter, qos);
    }
    while (connected && in_flight < max_in_flight) {
      auto request = queue->try_pop();
      if (!request) return;
      switch (request->kind) {
        case MqttRequest::Kind::Subscribe:
          if (send_subscribe(request->topic, request->qos)) remember(request->topic, request->qos);
          break;
        case MqttRequest::Kind::Publish:
          if (const int rc =
                  mosquitto_publish(mosq.get(), nullptr, request->topic.c_str(),
                                    static_cast<int>(request->payload.size()),
                                    request->payload.data(), request->qos, request->retain);
              rc != MOSQ_ERR_SUCCESS) {
            event_loop_log().error("MQTT publish to '{}' refused: {}", request->topic,
                                   error_text(rc));
          } else if (request->qos > 0) {
            ++in_flight;
          }
          break;
        case MqttRequest::Kind::Disconnect:
          mosquitto_disconnect(mosq.get());
          connected = false;
          break;
      }
      pending.emplace_back(mqtt_event::Other{});
    }
  }

  // One wait on the socket and the wake-up signal, then whatever the library has to do.
  void wait_and_work() {
    auto timeout = idle_wait;
    if (connecting) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(connect_deadline - Clock::now());
      timeout = std::clamp(left, std::chrono::milliseconds{0}, idle_wait);
    }
    const int sock = mosquitto_socket(mosq.get());
    pollfd fds[2] = {{queue->wake_fd(), POLLIN, 0}, {sock, 0, 0}};
    if (sock >= 0) fds[1].events = POLLIN | (mosquitto_want_write(mosq.get()) ? POLLOUT : 0);
    const int ready = ::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) return fail(error_text(MOSQ_ERR_ERRNO));
    if (fds[0].revents != 0) queue->clear_wake();
    if (sock >= 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const int rc = mosquitto_loop_read(mosq.get(), 1);
      // A refusal has been reported as its ConnAck already.
      if (rc == MOSQ_ERR_CONN_REFUSED) {
        need_connect = true;
        return;
      }
      if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    }
    if (mosquitto_socket(mosq.get()) >= 0 && (fds[1].revents & POLLOUT) != 0) {
      const int rc = mosquitto_loop_write(mosq.get(), 1);
      if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    }
    if (connecting && Clock::now() >= connect_deadline) {
      return fail(fmt::format("connection timed out after {} ms", connect_timeout.count()));
    }
    const int rc = mosquitto_loop_misc(mosq.get());
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) fail(error_text(rc));
  }

  std::expected<MqttEvent, ImError> poll(const std::stop_token& stop) {
    std::stop_callback wake_on_stop(stop, [this] { queue->wake(); });
    while (true) {
      send_requests();
      if (!pending.empty()) {
        auto next = std::move(pending.front());
        pending.pop_front();
        return next;
      }
      if (stop.stop_requested()) return mqtt_event::Interrupted{};
      if (need_connect) {
        start_connect();
        continue;
      }
      wait_and_work();
    }
  }
};

MqttConnection::MqttConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MqttConnection::MqttConnection(MqttConnection&&) noexcept = default;
MqttConnection& MqttConnection::operator=(MqttConnection&&) noexcept = default;
MqttConnection::~MqttConnection() = default;

std::expected<MqttEvent, ImError> MqttConnection::poll(std::stop_token stop) {
  return impl_->poll(stop);
}

std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(ImConfig config) {
  init_library_once();
  auto queue = RequestQueue::open();
  if (!queue) return std::unexpected(std::move(queue.error()));
  const std::uint32_t max_packet_size = config.max_packet_size;
  auto impl = std::make_unique<MqttConnection::Impl>(std::move(config), *queue);
  // The library refuses an empty client id with a kept session, and one that is not UTF-8.
  if (!impl->mosq) {
    return std::unexpected(
        ImError(fmt::format("Invalid MQTT client id '{}'", impl->config.client_id)));
  }
  return std::pair{MqttClient(std::move(*queue), max_packet_size), MqttConnection(std::move(impl))};
}

}  // namespace welk_core::im_core::transport
