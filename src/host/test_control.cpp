/*
 * With QUORLIN_TEST_HOOKS set, lets a test drive the running program in two ways. A client of a
 * Unix socket sends one JSON line naming a window and a script; a thread per connection reads it,
 * has the loop run the script in that window's view, waits on a future and writes the result back
 * as one line. A page instead calls the functions of an injected script, whose messages end up in
 * the operation handler. The socket object owns the listener and its accept thread, and destroying
 * it stops both. Without the macro, the same three entry points do nothing.
 */
#include "host/test_control.hpp"

#if QUORLIN_TEST_HOOKS

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "app/command.hpp"
#include "app/events.hpp"
#include "core/debug_log.hpp"
#include "core/gobject_ptr.hpp"
#include "core/json.hpp"
#include "core/main_loop.hpp"
#include "host/web_host.hpp"

namespace ql::host {
namespace {

// Checked before each read, so a line can end up to 65,535 bytes over these 64 MiB.
constexpr std::size_t kMaxRequest = 64u << 20;
constexpr auto kScriptTimeout = std::chrono::seconds(60);
constexpr auto kLoopWait = std::chrono::seconds(10);

std::string error_reply(const std::string& text) {
  return to_page_json(json{{"ok", false}, {"error", text}});
}

// Carries one result from the loop to the waiting connection thread. It is on the heap because the
// waiter may give up first; whoever sets the value on the loop also frees it.
struct Evaluation {
  std::promise<std::string> done;
};

void on_script_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
  GError* error = nullptr;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, &error));
  GErrorPtr failure(error);
  if (!value) {
    evaluation->done.set_value(error_reply(failure ? failure->message : "script failed"));
    return;
  }
  const GCharPtr text(jsc_value_to_json(value.get(), 0));
  // A result with no JSON form, such as undefined, gives no text and is answered as null; parsing
  // without exceptions keeps a throw out of this GLib callback.
  json parsed = text ? json::parse(text.get(), nullptr, false) : json();
  if (parsed.is_discarded()) parsed = nullptr;
  evaluation->done.set_value(to_page_json(json{{"ok", true}, {"value", parsed}}));
}

// Blocks until the loop has produced the answer, so it must run off the loop's thread: the
// script's completion is delivered there and could not arrive while it waits.
std::string run_request(WebHost& host, const std::string& line) {
  json request = json::parse(line, nullptr, false);
  if (!request.is_object() || !request.contains("window") || !request["window"].is_string() ||
      !request.contains("script") || !request["script"].is_string())
    return error_reply("expected {\"window\": LABEL, \"script\": TEXT}");
  const std::string label = request["window"];
  // The script has to be an expression. The line breaks keep a trailing line comment in it from
  // swallowing the closing parenthesis: "1 + 1 // sum" still returns 2.
  const std::string body = "return (\n" + request["script"].get<std::string>() + "\n);";
  auto* evaluation = new Evaluation;
  // Taken before the hand-over, since the loop may have freed the evaluation by the time
  // run_on_main returns.
  auto future = evaluation->done.get_future();
  run_on_main([&host, label, body, evaluation] {
    PageWindow* window = host.find(label);
    if (!window) {
      evaluation->done.set_value(error_reply("no window " + label));
      delete evaluation;
      return;
    }
    webkit_web_view_call_async_javascript_function(window->view(), body.c_str(), -1, nullptr,
                                                   nullptr, nullptr, nullptr, on_script_finished,
                                                   evaluation);
  });
  // Giving up cancels nothing: the script runs on, and its late result goes into a promise nobody
  // reads before on_script_finished frees it.
  if (future.wait_for(kScriptTimeout) != std::future_status::ready)
    return error_reply("script did not finish within 60 s");
  return future.get();
}

void serve_connection(WebHost& host, int fd) {
  std::string line;
  char buffer[65536];
  // End of input also ends a request, so a client may shut down its sending side instead of
  // sending a newline.
  while (line.find('\n') == std::string::npos && line.size() < kMaxRequest) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  // Without a newline find gives npos and the whole text stays; whatever follows a first newline
  // is dropped, as a connection carries one request.
  line = line.substr(0, line.find('\n'));
  std::string reply = run_request(host, line) + "\n";
  // A stream socket may take only part of the reply per write, so the rest is offered again from
  // where it stopped.
  for (std::size_t sent = 0; sent < reply.size();) {
    ssize_t n = ::write(fd, reply.data() + sent, reply.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

class SocketControl : public TestControl {
 public:
  SocketControl(WebHost& host, int listener, std::string path)
      : host_(host), listener_(listener), path_(std::move(path)) {
    if (::pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
    // Started last, because accept_loop polls the stop pipe from its first round.
    thread_ = std::thread([this] { accept_loop(); });
  }
  ~SocketControl() override {
    if (stop_[1] >= 0) [[maybe_unused]]
      auto n = ::write(stop_[1], "x", 1);
    // The descriptors are closed only after the join; closed earlier, their numbers could be
    // reused while the accept thread still polls them.
    thread_.join();
    ::close(listener_);
    ::unlink(path_.c_str());
    if (stop_[0] >= 0) ::close(stop_[0]);
    if (stop_[1] >= 0) ::close(stop_[1]);
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so a stop wins over a connection that arrives at the same
      // moment.
      if (fds[1].revents) return;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // A thread of its own keeps a script that takes up to a minute from holding up other
      // connections.
      std::thread([this, fd] { serve_connection(host_, fd); }).detach();
    }
  }

  WebHost& host_;
  int listener_;
  std::string path_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// Answers through a Reply on a thread of its own, which then holds the last copy of the call,
// as a task does that answers a command and goes on a little.
void answer_from_thread(const std::function<void(bool, std::string)>& sink) {
  std::thread([answer = Reply(sink)] {
    // The loop has come back from the page's call, and lets go of what it held of it.
    call_on_main([] { return true; }, kLoopWait);
    answer.resolve(json("answered from a thread"));
    // The answer has reached the page; the loop holds nothing of the call any more.
    call_on_main([] { return true; }, kLoopWait);
  }).detach();
}

}  // namespace

// The operation names passed to call have to match the branches of handle_test_message. A reply is
// an envelope in JSON text: its value resolves the promise, its error is thrown. The property is
// neither writable nor configurable, so running the script twice in one document throws.
const char* test_page_script() {
  return R"JS((function () {
  const channel = window.webkit.messageHandlers.quorlin;
  const call = async (op, args) => {
    const envelope = JSON.parse(await channel.postMessage({kind: 'test', op, args}));
    if (envelope.ok) return envelope.value;
    throw envelope.error;
  };
  Object.defineProperty(window, '__QL_TEST__', {value: Object.freeze({
    emitNative: (name, payload) => call('emitNative', {name, payload}),
    createWindow: (spec) => call('createWindow', spec),
    contextMenu: (label) => call('contextMenu', {label}),
    answerFromThread: () => call('answerFromThread', {}),
  })});
})();)JS";
}

// Returns true even for an unknown operation, since that too has been answered through reply. The
// args must be a JSON object, as value() throws on other types.
bool handle_test_message(WebHost& host, const std::string& op, const json& args,
                         const std::function<void(bool, std::string)>& reply) {
  if (op == "emitNative") {
    send_event(host, args.value("name", ""), args.value("payload", json()));
    reply(true, "null");
    return true;
  }
  if (op == "createWindow") {
    WindowSpec spec;
    spec.label = args.value("label", "");
    spec.page = args.value("page", "index.html");
    // Falls back to the label, which therefore is read first: {"label": "a"} gives a visible 500
    // by 380 window titled "a".
    spec.title = args.value("title", spec.label);
    spec.width = args.value("width", 500);
    spec.height = args.value("height", 380);
    spec.visible = args.value("visible", true);
    if (spec.label.empty() || !host.create_window(spec))
      reply(false, "cannot create window " + spec.label);
    else
      reply(true, "null");
    return true;
  }
  if (op == "contextMenu") {
    const PageWindow* window = host.find(args.value("label", ""));
    if (!window) {
      reply(false, "no window " + args.value("label", ""));
      return true;
    }
    const ContextMenuRecord& menu = window->context_menu();
    reply(true, to_page_json(
                    json{{"menus", menu.menus}, {"offered", menu.offered}, {"kept", menu.kept}}));
    return true;
  }
  if (op == "answerFromThread") {
    // The reply comes later, from the other thread, after this function has returned.
    answer_from_thread(reply);
    return true;
  }
  reply(false, "unknown test operation " + op);
  return true;
}

std::unique_ptr<TestControl> start_test_control(WebHost& host, const std::string& path) {
  sockaddr_un address{};
  // The path must fit with its terminating zero, which the copy below includes: a 108-byte
  // sun_path takes at most 107 characters.
  if (path.empty() || path.size() >= sizeof address.sun_path) return nullptr;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  struct stat info {};
  // A socket file left at the path would make bind fail. Only sockets are removed, and lstat does
  // not follow links, so a regular file or a symbolic link stays and bind reports the error.
  if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) ::unlink(path.c_str());
  // Nobody can connect before listen(), so tightening the mode in between leaves no window.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    debug_log("test-control: cannot listen at " + path + ": " + std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  // From here the object owns the descriptor and the socket file, and removes both when destroyed.
  return std::make_unique<SocketControl>(host, fd, path);
}

}  // namespace ql::host

#else

namespace ql::host {
// Null is also what the real version returns when it cannot listen, so callers need to cope with
// it in either build.
std::unique_ptr<TestControl> start_test_control(WebHost&, const std::string&) {
  return nullptr;
}
const char* test_page_script() {
  return "";
}
// False means the message was not taken: reply has not been called.
bool handle_test_message(WebHost&, const std::string&, const json&,
                         const std::function<void(bool, std::string)>&) {
  return false;
}
}  // namespace ql::host

#endif
