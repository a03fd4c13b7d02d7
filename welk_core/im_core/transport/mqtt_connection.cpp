#include "welk_core/im_core/transport/mqtt_connection.hpp"

#include <fmt/format.h>
#include <linux/sockios.h>
#include <mosquitto.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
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

// The bytes in one of the socket's queues: SIOCINQ, received and not read yet; SIOCOUTQ, written
// and not acknowledged by the peer yet. 0 when unknown.
int queued_bytes(int sock, unsigned long queue) {
  int bytes = 0;
  if (sock < 0 || ::ioctl(sock, queue, &bytes) != 0) return 0;
  return bytes;
}

}  // namespace

struct MqttConnection::Impl {
  ImConfig config;
  ResolveHost resolve;
  std::shared_ptr<RequestQueue> queue;
  MosquittoPtr mosq;
  const MqttConnection::Receive* receive = nullptr;  // the current poll's
  // Events and errors the callbacks produced, handed out one per poll, in order.
  std::deque<std::expected<MqttEvent, ImError>> pending;
  bool need_connect = true;
  std::unique_ptr<HostLookup> lookup;  // while the host is looked up
  bool connecting = false;             // CONNECT under way, CONNACK awaited
  bool connected = false;              // CONNACK accepted and no DISCONNECT sent since
  bool ended = false;                  // Disconnected handed out
  Clock::time_point connect_deadline;
  Clock::time_point next_connect;
  std::chrono::milliseconds reconnect_pause = first_reconnect_pause;
  int in_flight = 0;
  // Every filter subscribed through this client, in the order of the first request; sent again
  // when the broker has lost the session.
  std::vector<std::pair<std::string, int>> subscriptions;
  bool resubscribe = false;
  // Filters of the subscriptions waiting for their SUBACK, by message id.
  std::unordered_map<int, std::string> unacknowledged;
  // From an accepted ConnAck until Ready or a refused subscription.
  bool ready_due = false;
  // Publishes awaiting their PUBACK, by message id, numbered in the order sent; the library
  // sends an unacknowledged publish again, under the same id, after a reconnect.
  struct Sent {
    std::uint64_t order;
    MqttRequest request;
  };
  std::unordered_map<int, Sent> awaiting_puback;
  std::uint64_t sent_count = 0;
  // Publishes to hand to the library again, before the queue's, once it was reset.
  std::deque<MqttRequest> send_again;
  // The oldest unacknowledged publish at the last losses of the connection, and how many in a
  // row found it so.
  std::uint64_t suspect = 0;
  int suspect_losses = 0;
  // Publishes set aside, told so once the loss that set them aside is handed out: whoever
  // follows the connection hears of the loss first.
  std::vector<MqttRequest> set_aside_untold;
  // Signs that the link still carries what we send, while connected: the last packet read from
  // the broker, the last acknowledgement by the peer of bytes we wrote, and since when publishes
  // await their PUBACK.
  Clock::time_point last_heard;
  Clock::time_point last_progress;
  Clock::time_point awaited_since;

  Impl(ImConfig cfg, ResolveHost resolve_host, std::shared_ptr<RequestQueue> q)
      : config(std::move(cfg)), resolve(std::move(resolve_host)), queue(std::move(q)) {
    mosq.reset(mosquitto_new(config.client_id.c_str(), config.clean_session, this));
    if (mosq) set_up_client();
  }

  void set_up_client() {
    mosquitto_int_option(mosq.get(), MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_int_option(mosq.get(), MOSQ_OPT_SEND_MAXIMUM, max_in_flight);
    mosquitto_username_pw_set(mosq.get(), config.username.c_str(), config.password.c_str());
    mosquitto_connect_with_flags_callback_set(mosq.get(), &Impl::on_connect);
    mosquitto_message_callback_set(mosq.get(), &Impl::on_message);
    mosquitto_publish_callback_set(mosq.get(), &Impl::on_publish);
    mosquitto_subscribe_callback_set(mosq.get(), &Impl::on_subscribe);
  }

  ~Impl() { queue->close(); }

  // The connection was lost with publishes unacknowledged: the oldest of them may be one the
  // broker refuses by dropping the connection, or one the link cannot carry for now.
  void note_lost_connection() {
    const auto oldest = std::ranges::min_element(
        awaiting_puback, {}, [](const auto& entry) { return entry.second.order; });
    if (oldest == awaiting_puback.end()) return;
    if (suspect == oldest->second.order) {
      ++suspect_losses;
    } else {
      suspect = oldest->second.order;
      suspect_losses = 1;
    }
    if (suspect_losses >= losses_before_set_aside) set_aside(oldest->first);
  }

  // Hands the publish `mid` back to its sender. The library would send it again after every
  // reconnect, and has no way to forget one: it starts afresh, and the other unacknowledged
  // publishes go again, in their order, before the queue's.
  void set_aside(int mid) {
    auto aside = awaiting_puback.extract(mid);
    MqttRequest& request = aside.mapped().request;
    event_loop_log().error(
        "MQTT publish to '{}' of {} bytes set aside: the connection was lost {} times in a row "
        "before the broker acknowledged it",
        request.topic, request.payload.size(), suspect_losses);
    std::vector<Sent> others;
    for (auto& [id, sent] : awaiting_puback) others.push_back(std::move(sent));
    std::ranges::sort(others, {}, &Sent::order);
    for (auto& sent : others) send_again.push_back(std::move(sent.request));
    awaiting_puback.clear();
    in_flight = 0;
    suspect_losses = 0;
    mosquitto_reinitialise(mosq.get(), config.client_id.c_str(), config.clean_session, this);
    set_up_client();
    set_aside_untold.push_back(std::move(request));
  }

  static Impl& of(void* obj) { return *static_cast<Impl*>(obj); }

  static void on_connect(struct mosquitto*, void* obj, int code, int flags) {
    Impl& self = of(obj);
    const bool session_present = (flags & 1) != 0;
    self.connecting = false;
    self.connected = code == 0;
    self.last_heard = Clock::now();
    self.unacknowledged.clear();
    if (code == 0) {
      self.reconnect_pause = first_reconnect_pause;
      self.resubscribe = !session_present && !self.subscriptions.empty();
      self.ready_due = true;
    }
    self.pending.emplace_back(mqtt_event::ConnAck{code, session_present});
  }

  static void on_message(struct mosquitto*, void* obj, const struct mosquitto_message* message) {
    Impl& self = of(obj);
    const std::size_t payload_bytes = static_cast<std::size_t>(message->payloadlen);
    // The library has read it whole and acknowledges it after this call; an oversize one is
    // dropped here, so the broker does not deliver it again.
    if (const auto size =
            publish_packet_size(std::strlen(message->topic), payload_bytes, message->qos);
        size > self.config.max_packet_size) {
      event_loop_log().error("MQTT message on '{}' dropped: {} bytes exceed the limit of {} bytes",
                             util::log_value(message->topic), size, self.config.max_packet_size);
      return;
    }
    if (self.receive != nullptr && *self.receive) {
      (*self.receive)(message->topic,
                      std::string(static_cast<const char*>(message->payload), payload_bytes));
    }
    self.pending.emplace_back(mqtt_event::Received{});
  }

  static void on_publish(struct mosquitto*, void* obj, int mid) {
    Impl& self = of(obj);
    self.in_flight = std::max(0, self.in_flight - 1);
    if (auto waiting = self.awaiting_puback.extract(mid)) {
      if (waiting.mapped().order == self.suspect) self.suspect_losses = 0;
      if (waiting.mapped().request.done) waiting.mapped().request.done(PublishOutcome::Delivered);
    }
    self.pending.emplace_back(mqtt_event::Other{});
  }

  static void on_subscribe(struct mosquitto*, void* obj, int mid, int count, const int* granted) {
    Impl& self = of(obj);
    auto filter = self.unacknowledged.extract(mid);
    if (filter && count > 0 && granted[0] == suback_failure) {
      event_loop_log().error("MQTT subscription to '{}' refused by the broker: {}", filter.mapped(),
                             mosquitto_reason_string(suback_failure));
      self.ready_due = false;
      self.pending.emplace_back(mqtt_event::SubscriptionRefused{std::move(filter.mapped())});
      return;
    }
    self.pending.emplace_back(mqtt_event::Other{});
  }

  // Each failed attempt doubles the pause before the next one; an accepted ConnAck resets it.
  void schedule_reconnect() {
    event_loop_log().debug("MQTT connects again in {} ms", reconnect_pause.count());
    next_connect = Clock::now() + reconnect_pause;
    reconnect_pause = std::min(reconnect_pause * 2, longest_reconnect_pause);
    need_connect = true;
    connected = false;
    connecting = false;
    ready_due = false;
    lookup.reset();
  }

  void fail(std::string text) {
    if (connected) note_lost_connection();
    schedule_reconnect();
    pending.emplace_back(std::unexpected(ImError(std::move(text))));
  }

  void start_lookup() {
    need_connect = false;
    connected = false;
    connect_deadline = Clock::now() + connect_timeout;
    lookup = std::make_unique<HostLookup>(resolve, config.host, [q = queue] { q->wake(); });
  }

  // Opens the connection once the lookup has found the host.
  void take_lookup() {
    auto address = lookup->result();
    if (!address) return;
    lookup.reset();
    if (!*address) return fail(address->error().to_string());
    const int rc = mosquitto_connect_async(mosq.get(), (*address)->c_str(), config.port,
                                           static_cast<int>(config.keep_alive_secs));
    if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    connecting = true;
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
      std::optional<MqttRequest> request;
      if (!send_again.empty()) {
        request = std::move(send_again.front());
        send_again.pop_front();
      } else {
        request = queue->try_pop();
      }
      if (!request) return;
      switch (request->kind) {
        case MqttRequest::Kind::Subscribe:
          if (send_subscribe(request->topic, request->qos)) remember(request->topic, request->qos);
          break;
        case MqttRequest::Kind::Publish: {
          int mid = 0;
          if (const int rc =
                  mosquitto_publish(mosq.get(), &mid, request->topic.c_str(),
                                    static_cast<int>(request->payload.size()),
                                    request->payload.data(), request->qos, request->retain);
              rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO) {
            // The connection failed before this loop has noticed: it goes first once connected
            // again. Only a publish the library refuses as such is given up.
            send_again.push_front(std::move(*request));
            return;
          } else if (rc != MOSQ_ERR_SUCCESS) {
            event_loop_log().error("MQTT publish to '{}' refused: {}", request->topic,
                                   error_text(rc));
            if (request->done) request->done(PublishOutcome::Refused);
          } else if (request->qos > 0) {
            if (awaiting_puback.empty()) awaited_since = Clock::now();
            ++in_flight;
            awaiting_puback[mid] = Sent{++sent_count, std::move(*request)};
          }
          break;
        }
      }
      pending.emplace_back(mqtt_event::Other{});
    }
  }

  // After what was queued before it, as far as the connection takes it now.
  void disconnect() {
    if (connected) mosquitto_disconnect(mosq.get());
    connected = false;
    connecting = false;
    lookup.reset();
    ended = true;
    pending.emplace_back(mqtt_event::Disconnected{});
  }

  std::chrono::milliseconds wait_limit() const {
    const auto until = [](Clock::time_point at) {
      return std::clamp(std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()),
                        std::chrono::milliseconds{0}, idle_wait);
    };
    if (need_connect) return until(next_connect);
    if (lookup || connecting) return until(connect_deadline);
    return idle_wait;
  }

  // Whether the broker has been silent too long: a publish awaits its PUBACK, or the library's
  // keep-alive has pinged (it does within the keep-alive of the last packet read), and neither
  // the broker nor the peer's acknowledgement of our bytes has shown life for the timeout since.
  bool broker_silent() const {
    const auto now = Clock::now();
    const auto alive = std::max(last_heard, last_progress);
    if (!awaiting_puback.empty() && now - std::max(alive, awaited_since) >= answer_timeout)
      return true;
    return config.keep_alive_secs > 0 && now - last_progress >= answer_timeout &&
           now - last_heard >= std::chrono::seconds(config.keep_alive_secs) + answer_timeout;
  }

  // One wait on the socket and the wake-up signal, then whatever the library has to do.
  void wait_and_work() {
    const int sock = mosquitto_socket(mosq.get());
    const short events =
        static_cast<short>(POLLIN | (mosquitto_want_write(mosq.get()) ? POLLOUT : 0));
    const bool watch_socket = sock >= 0 && events != 0 && !need_connect && !lookup;
    pollfd fds[2] = {{queue->wake_fd(), POLLIN, 0}, {sock, events, 0}};
    const int unacknowledged_before = queued_bytes(sock, SIOCOUTQ);
    const int ready = ::poll(fds, watch_socket ? 2 : 1, static_cast<int>(wait_limit().count()));
    if (ready < 0 && errno != EINTR) return fail(error_text(MOSQ_ERR_ERRNO));
    if (fds[0].revents != 0) queue->clear_wake();
    if (watch_socket && queued_bytes(sock, SIOCOUTQ) < unacknowledged_before)
      last_progress = Clock::now();
    // Heard even when it is left unread for now.
    if (watch_socket && queued_bytes(sock, SIOCINQ) > 0) last_heard = Clock::now();
    if (lookup) {
      take_lookup();
    } else if (watch_socket && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const int rc = mosquitto_loop_read(mosq.get(), 1);
      // A refusal has been reported as its ConnAck already.
      if (rc == MOSQ_ERR_CONN_REFUSED) return schedule_reconnect();
      if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    }
    if (watch_socket && mosquitto_socket(mosq.get()) >= 0 && (fds[1].revents & POLLOUT) != 0) {
      const int rc = mosquitto_loop_write(mosq.get(), 1);
      if (rc != MOSQ_ERR_SUCCESS) return fail(error_text(rc));
    }
    if (lookup && Clock::now() >= connect_deadline) {
      return fail(fmt::format("looking up '{}' took longer than {} ms", config.host,
                              connect_timeout.count()));
    }
    if (connecting && Clock::now() >= connect_deadline) {
      return fail(fmt::format("connection timed out after {} ms", connect_timeout.count()));
    }
    if (need_connect || lookup) return;
    if (connected && broker_silent()) {
      return fail(fmt::format("no answer from the broker in {} s", answer_timeout.count()));
    }
    const int rc = mosquitto_loop_misc(mosq.get());
    // The library may have closed the socket on its own; without a failure nothing reconnects.
    if (rc == MOSQ_ERR_NO_CONN && (connected || connecting))
      return fail(error_text(MOSQ_ERR_CONN_LOST));
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_NO_CONN) fail(error_text(rc));
  }

  std::expected<MqttEvent, ImError> poll(const std::stop_token& stop,
                                         const MqttConnection::Receive& receive_now) {
    std::stop_callback wake_on_stop(stop, [this] { queue->wake(); });
    receive = &receive_now;
    const struct Done {
      Impl& impl;
      ~Done() { impl.receive = nullptr; }
    } done{*this};
    while (true) {
      if (pending.empty()) {
        for (auto& request : std::exchange(set_aside_untold, {}))
          if (request.done) request.done(PublishOutcome::SetAside);
      }
      send_requests();
      if (ready_due && connected && unacknowledged.empty()) {
        ready_due = false;
        pending.emplace_back(mqtt_event::Ready{});
      }
      if (!ended && queue->disconnect_requested()) disconnect();
      if (!pending.empty()) {
        auto next = std::move(pending.front());
        pending.pop_front();
        return next;
      }
      if (stop.stop_requested() || ended) return mqtt_event::Interrupted{};
      if (need_connect && Clock::now() >= next_connect) start_lookup();
      wait_and_work();
    }
  }
};

MqttConnection::MqttConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MqttConnection::MqttConnection(MqttConnection&&) noexcept = default;
MqttConnection& MqttConnection::operator=(MqttConnection&&) noexcept = default;
MqttConnection::~MqttConnection() = default;

std::expected<MqttEvent, ImError> MqttConnection::poll(std::stop_token stop,
                                                       const Receive& receive) {
  return impl_->poll(stop, receive);
}

std::expected<std::pair<MqttClient, MqttConnection>, ImError> create_mqtt_client(
    ImConfig config, ResolveHost resolve) {
  init_library_once();
  auto queue = RequestQueue::open();
  if (!queue) return std::unexpected(std::move(queue.error()));
  const std::uint32_t max_packet_size = config.max_packet_size;
  auto impl = std::make_unique<MqttConnection::Impl>(std::move(config), std::move(resolve), *queue);
  // The library refuses an empty client id with a kept session, and one that is not UTF-8.
  if (!impl->mosq) {
    return std::unexpected(
        ImError(fmt::format("Invalid MQTT client id '{}'", impl->config.client_id)));
  }
  return std::pair{MqttClient(std::move(*queue), max_packet_size), MqttConnection(std::move(impl))};
}

}  // namespace welk_core::im_core::transport
