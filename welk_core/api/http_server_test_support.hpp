/*
 * The constructor binds a listening socket, then starts one thread that accepts and serves
 * connections in turn. Each request is parsed, recorded under the mutex, passed to the handler and
 * answered from the reply it returns. A pipe wakes every wait when the destructor stops the
 * server, and requests() gives the test a copy of what arrived.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 for the client tests: one connection at a time,
// one request per connection, replies chosen by the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace welk_core::api::testing {

inline bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // ranges::equal also compares lengths, so a prefix never matches.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

struct TestHttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Returns the first header whose name matches, ignoring case, so a repeated header yields its
  // first value.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (equals_ignoring_case(key, name)) return value;
    }
    return std::nullopt;
  }
};

struct TestHttpReply {
  int status = 200;
  std::string body;
  // A Content-Length larger than the body makes the client fail while reading it.
  std::optional<std::size_t> declared_length;
  // False: send only `before_silence`, then nothing more (the client times out).
  bool answer = true;
  std::string before_silence;

  static TestHttpReply with(int status, std::string body) {
    return {status, std::move(body), std::nullopt, true, {}};
  }
  static TestHttpReply cut_short(std::string body, std::size_t declared_length) {
    return {200, std::move(body), declared_length, true, {}};
  }
  // No bytes at all are sent, so the client waits until its time-out.
  static TestHttpReply never() { return {0, {}, std::nullopt, false, {}}; }
  // A proxy that opens the tunnel and then lets nothing through.
  static TestHttpReply dead_tunnel() {
    return {0, {}, std::nullopt, false, "HTTP/1.1 200 Connection established\r\n\r\n"};
  }
};

class TestHttpServer {
 public:
  using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port is left at 0, so the kernel picks a free port, which getsockname then reads back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listen_fd_, 8) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe(wake_) != 0) {
      throw std::runtime_error("test server set-up failed");
    }
    port_ = ntohs(addr.sin_port);
    // The thread starts last, once every descriptor it uses is set up.
    thread_ = std::thread([this] { serve(); });
  }

  // The byte written to the pipe is never read, so the pipe stays readable and every wait in the
  // thread, including one inside handle, returns false. Joining before the closes keeps the thread
  // off closed descriptors.
  ~TestHttpServer() {
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<TestHttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits until `fd` is readable; false once the server is stopping.
  bool wait_readable(int fd) {
    // The listener or client is polled together with the pipe; if both are ready, stopping wins.
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    ::poll(fds, 2, -1);
    return (fds[1].revents & POLLIN) == 0;
  }

  void serve() {
    while (wait_readable(listen_fd_)) {
      const int client = ::accept(listen_fd_, nullptr, nullptr);
      if (client < 0) continue;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    std::string data;
    std::optional<TestHttpRequest> request;
    // Reads until a whole request has arrived; the connection is dropped on end of file, on a read
    // error or on a stop.
    while (!request) {
      if (!wait_readable(client)) return;
      char buffer[4096];
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      data.append(buffer, static_cast<std::size_t>(n));
      request = parse(data);
    }
    {
      std::lock_guard lock(mutex_);
      // The request is recorded before the handler runs, so requests that never get an answer
      // still show up.
      requests_.push_back(*request);
    }
    const TestHttpReply reply = handler_(*request);
    if (!reply.answer) {
      if (!write_all(client, reply.before_silence)) return;
      // Hold the connection until the client gives up.
      char buffer[256];
      // Drains whatever the client sends until it closes or the server stops.
      while (wait_readable(client) && ::read(client, buffer, sizeof buffer) > 0) {}
      return;
    }
    // The reason phrase is always "Reply". The server closes after one reply, so a Content-Length
    // above the body size leaves the client short of bytes.
    const std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\n" +
                            "Content-Type: application/json\r\nContent-Length: " +
                            std::to_string(reply.declared_length.value_or(reply.body.size())) +
                            "\r\nConnection: close\r\n\r\n" + reply.body;
    write_all(client, out);
  }

  static bool write_all(int fd, std::string_view out) {
    for (std::size_t sent = 0; sent < out.size();) {
      // A client that stops reading must not end the test with SIGPIPE.
      const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The whole request once its head and Content-Length bytes of body are in `data`.
  static std::optional<TestHttpRequest> parse(const std::string& data) {
    // Example: "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc" gives method POST, target /x,
    // one header and body "abc". With only "ab" of the body received it returns nullopt, and
    // handle reads more.
    const auto head_end = data.find("\r\n\r\n");
    if (head_end == std::string::npos) return std::nullopt;
    TestHttpRequest request;
    std::size_t pos = data.find("\r\n");
    const std::string request_line = data.substr(0, pos);
    const auto first_space = request_line.find(' ');
    const auto second_space = request_line.find(' ', first_space + 1);
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    std::size_t content_length = 0;
    // pos sits on the CRLF that ends the previous line, so each header line starts at pos + 2. The
    // loop stops when pos reaches the CRLF that opens the blank-line sequence.
    while (pos < head_end) {
      const std::size_t next = data.find("\r\n", pos + 2);
      const std::string line = data.substr(pos + 2, next - pos - 2);
      const auto colon = line.find(':');
      std::string name = line.substr(0, colon);
      const auto value_start = line.find_first_not_of(' ', colon + 1);
      std::string value = value_start == std::string::npos ? "" : line.substr(value_start);
      if (equals_ignoring_case(name, "Content-Length")) content_length = std::stoul(value);
      request.headers.emplace_back(std::move(name), std::move(value));
      pos = next;
    }
    if (data.size() < head_end + 4 + content_length) return std::nullopt;
    request.body = data.substr(head_end + 4, content_length);
    return request;
  }

  Handler handler_;
  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  // The mutex is mutable so the const requests() can lock it while the serving thread appends.
  mutable std::mutex mutex_;
  std::vector<TestHttpRequest> requests_;
  std::thread thread_;
};

}  // namespace welk_core::api::testing
