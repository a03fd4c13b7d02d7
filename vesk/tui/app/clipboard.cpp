#include "vesk/tui/app/clipboard.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fmt/format.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "welk_core/util/log.hpp"

namespace vesk::tui::app {
namespace {

// Xlib's default handlers end the process; a protocol error on the clipboard must not take the
// host interpreter with it.
int log_x_error(Display* display, XErrorEvent* event) {
  std::array<char, 256> text{};
  XGetErrorText(display, event->error_code, text.data(), static_cast<int>(text.size()));
  welk_core::util::logger("vesk::tui::app")->warn("X11 clipboard error: {}", text.data());
  return 0;
}

// A lost connection ends the serving thread, never the process (see mark_connection_lost).
int log_x_io_error(Display*) {
  welk_core::util::logger("vesk::tui::app")->warn("X11 clipboard lost its display connection");
  return 0;
}

// Returning from Xlib's exit handler keeps the process alive; the owner's flag tells it to make
// no further call on that connection.
void mark_connection_lost(Display*, void* lost) {
  static_cast<std::atomic<bool>*>(lost)->store(true);
}

void install_error_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(log_x_error);
    XSetIOErrorHandler(log_x_io_error);
  });
}

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayClose>;

class EventFd {
 public:
  EventFd() : fd_(::eventfd(0, EFD_CLOEXEC)) {}
  EventFd(const EventFd&) = delete;
  EventFd& operator=(const EventFd&) = delete;
  ~EventFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }
  void signal() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(fd_, &one, sizeof one);
  }

 private:
  int fd_;
};

}  // namespace

class Clipboard::Owner {
 public:
  static std::expected<std::unique_ptr<Owner>, ClipboardError> start(std::string text) {
    install_error_handlers();
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
      const char* name = std::getenv("DISPLAY");
      return std::unexpected(ClipboardError{
          ClipboardError::Kind::Unavailable,
          name == nullptr || *name == '\0' ? std::string("no X11 display: DISPLAY is not set")
                                           : fmt::format("cannot open X11 display \"{}\"", name)});
    }
    Display* d = display.get();
    auto owner = std::unique_ptr<Owner>(new Owner(std::move(display), std::move(text)));
    XSetIOErrorExitHandler(d, mark_connection_lost, &owner->connection_lost_);
    if (auto taken = owner->take_selection(); !taken) return std::unexpected(taken.error());
    owner->thread_ = std::jthread([raw = owner.get()] { raw->serve(); });
    return owner;
  }

  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() {
    stop_.signal();
    if (thread_.joinable()) thread_.join();
    if (!connection_lost_) XDestroyWindow(display_.get(), window_);
    // After a lost connection Xlib may still count a failed read as in progress, so any further
    // call on it, closing included, could wait for ever: the Display is left behind.
    if (connection_lost_) {
      [[maybe_unused]] Display* left_behind = display_.release();
#ifdef __SANITIZE_ADDRESS__
      __lsan_ignore_object(left_behind);  // on purpose, so no leak to report
#endif
    }
  }

 private:
  Owner(DisplayPtr display, std::string text)
      : display_(std::move(display)), text_(std::move(text)) {
    Display* d = display_.get();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window_, PropertyChangeMask);
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    utf8_string_ = XInternAtom(d, "UTF8_STRING", False);
    targets_ = XInternAtom(d, "TARGETS", False);
  }

  std::expected<void, ClipboardError> take_selection() {
    Display* d = display_.get();
    // Requests larger than the server takes would need the incremental protocol.
    const long max_request_bytes =
        std::max(XExtendedMaxRequestSize(d), XMaxRequestSize(d)) * 4 - 1024;
    if (static_cast<long>(text_.size()) > max_request_bytes) {
      return std::unexpected(ClipboardError{
          ClipboardError::Kind::Refused,
          fmt::format("text of {} bytes is larger than the X server takes", text_.size())});
    }
    // The selection is claimed with a server time, not CurrentTime: a zero-length append to our
    // own window answers with one.
    XChangeProperty(d, window_, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(d, window_, PropertyChangeMask, &event);
    owned_since_ = event.xproperty.time;
    XSetSelectionOwner(d, clipboard_, window_, owned_since_);
    if (XGetSelectionOwner(d, clipboard_) != window_) {
      return std::unexpected(ClipboardError{ClipboardError::Kind::Refused,
                                            "the X server kept another clipboard owner"});
    }
    XFlush(d);
    return {};
  }

  void serve() {
    Display* d = display_.get();
    std::array<pollfd, 2> fds = {{{ConnectionNumber(d), POLLIN, 0}, {stop_.fd(), POLLIN, 0}}};
    for (;;) {
      while (!connection_lost_ && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == SelectionClear) return;
        if (event.type == SelectionRequest) answer(event.xselectionrequest);
      }
      if (connection_lost_) return;
      if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[1].revents != 0) return;
      if ((fds[0].revents & (POLLERR | POLLHUP)) != 0) {
        log_x_io_error(d);
        connection_lost_ = true;
        return;
      }
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    Display* d = display_.get();
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // Obsolete requestors name no property: the target is the property then.
    reply.property = request.property == None ? request.target : request.property;

    const bool in_time = request.time == CurrentTime || request.time >= owned_since_;
    if (request.selection != clipboard_ || !in_time) {
      reply.property = None;
    } else if (request.target == targets_) {
      const std::array<Atom, 3> offered = {targets_, utf8_string_, XA_STRING};
      XChangeProperty(d, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()),
                      static_cast<int>(offered.size()));
    } else if (request.target == utf8_string_ || request.target == XA_STRING) {
      XChangeProperty(d, request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()),
                      static_cast<int>(text_.size()));
    } else {
      reply.property = None;
    }
    XEvent event{};
    event.xselection = reply;
    XSendEvent(d, request.requestor, False, NoEventMask, &event);
    XFlush(d);
  }

  DisplayPtr display_;
  std::string text_;
  Window window_ = 0;
  Atom clipboard_ = 0;
  Atom utf8_string_ = 0;
  Atom targets_ = 0;
  Time owned_since_ = CurrentTime;
  EventFd stop_;
  std::atomic<bool> connection_lost_{false};
  std::jthread thread_;
};

Clipboard::Clipboard() = default;
Clipboard::~Clipboard() = default;
Clipboard::Clipboard(Clipboard&&) noexcept = default;
Clipboard& Clipboard::operator=(Clipboard&&) noexcept = default;

std::expected<void, ClipboardError> Clipboard::set_text(std::string text) {
  auto owner = Owner::start(std::move(text));
  if (!owner) return std::unexpected(std::move(owner.error()));
  // The new owner has taken the selection; the old one has been told and ends.
  owner_ = std::move(*owner);
  return {};
}

}  // namespace vesk::tui::app
