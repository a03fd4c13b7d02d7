/*
 * Sends one POST per call on a fresh libcurl easy handle, after a global set-up done once per
 * process. Two callbacks fill a per-request Transfer: one collects the body up to
 * max_reply_body_bytes, the other tracks status lines to learn whether a final head has ended.
 * post turns curl failures into HttpFailure and uses that flag to report whether a reply was being
 * read.
 */
#include "welk_core/api/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace welk_core::api {

namespace {

struct EasyCleanup {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct SlistCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistCleanup>;

// libcurl's global set-up, done once on the first request rather than at import.
CURLcode global_init_result() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  // call_once also keeps a failing result, so every later request reports the same init error
  // without retrying.
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

struct Transfer {
  std::string body;
  bool body_too_large = false;
  long head_status = 0;        // status of the head being read
  bool head_received = false;  // a final (non-1xx) head has ended
};

// Returning less than was given ends the transfer, so the rest of an oversized body is never read.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // The limit is 4 << 20 = 4194304 bytes, and a body of exactly that size is kept. A chunk that
  // would pass it sets the flag and returns 0, which curl treats as a write error.
  if (transfer.body.size() + size * count > max_reply_body_bytes) {
    transfer.body_too_large = true;
    return 0;
  }
  transfer.body.append(data, size * count);
  return size * count;
}

// Interim 1xx heads (100 Continue) are followed by the real one; only a final head counts.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    const auto space = line.find(' ');
    // atol reads the number after the first space, so "HTTP/1.1 100 Continue" gives 100. The blank
    // line ending that head leaves head_received false; only a later head of 200 or above sets it.
    transfer.head_status = space == std::string_view::npos ? 0 : std::atol(line.data() + space + 1);
  } else if (line == "\r\n" || line == "\n") {
    if (transfer.head_status >= 200) transfer.head_received = true;
  }
  return size * count;
}

}  // namespace

std::expected<std::string, HttpFailure> HttpClient::post(
    const std::string& url, std::string_view body, const std::vector<std::string>& headers) const {
  if (const CURLcode init = global_init_result(); init != CURLE_OK) {
    return std::unexpected(HttpFailure{
        false, fmt::format("Failed to create HTTP client: {}", curl_easy_strerror(init))});
  }
  EasyHandle curl(curl_easy_init());
  if (!curl) return std::unexpected(HttpFailure{false, "Failed to create HTTP client"});

  HeaderList header_list;
  for (const std::string& header : headers) {
    curl_slist* extended = curl_slist_append(header_list.get(), header.c_str());
    if (!extended) return std::unexpected(HttpFailure{false, "out of memory"});
    // curl_slist_append returns the list head, the same pointer after the first entry, so
    // ownership is released before reset; otherwise reset would free the very list it is handed.
    // On failure the old list stays owned and is freed.
    header_list.release();
    header_list.reset(extended);
  }

  Transfer transfer;
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(timeout_secs_));
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  // With the size given, the body need not end in NUL and may contain NUL bytes.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  // A proxy's tunnel head would otherwise pass for the server's reply head.
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  if (const CURLcode code = curl_easy_perform(h); code != CURLE_OK) {
    if (transfer.body_too_large) {
      return std::unexpected(
          HttpFailure{false, fmt::format("Reply body larger than {} bytes", max_reply_body_bytes)});
    }
    // curl's detailed message is preferred over the generic text for the code.
    std::string text = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code);
    return std::unexpected(HttpFailure{transfer.head_received, std::move(text)});
  }
  return std::move(transfer.body);
}

}  // namespace welk_core::api
