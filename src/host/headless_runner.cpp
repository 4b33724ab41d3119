#include "host/headless_runner.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/json.h"
#include "host/command_surface.h"
#include "host/host_handle.h"
#include "host/quarantine_commands.h"
#include "host/runtime.h"

namespace corvell {
namespace {

// Writes whole lines, one at a time, flushed at once.
class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}

  void write(const Json& message) {
    std::lock_guard lock(mutex_);
    json::write_compact(message, out_);
    out_ << '\n';
    out_.flush();
  }

 private:
  std::mutex mutex_;
  std::ostream& out_;
};

class LineEventSink final : public EventSink {
 public:
  explicit LineEventSink(std::shared_ptr<LineWriter> writer) : writer_(std::move(writer)) {}

  void emit(std::string_view event, const Json& payload) noexcept override {
    try {
      Json message = Json::object();
      message["event"] = std::string(event);
      message["payload"] = payload;
      writer_->write(message);
    } catch (...) {
      // Events are fire-and-forget.
    }
  }

 private:
  std::shared_ptr<LineWriter> writer_;
};

// Counts the commands that have not answered yet.
class Outstanding {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void done() {
    {
      std::lock_guard lock(mutex_);
      --count_;
    }
    idle_.notify_all();
  }
  void wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t count_ = 0;
};

Json answer(const Json& id, CommandResult result) {
  Json message = Json::object();
  message["id"] = id;
  message["ok"] = result.has_value();
  if (result) {
    message["result"] = std::move(*result);
  } else {
    message["error"] = std::move(result.error());
  }
  return message;
}

bool is_blank(const std::string& line) {
  return line.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Reads one line without its "\n", keeping at most kMaxRequestBytes of it: false at the end of
// the input. A longer line sets `too_long` and is skipped to its end without being kept.
bool read_request_line(std::istream& in, std::string& line, bool& too_long) {
  line.clear();
  too_long = false;
  auto* buffer = in.rdbuf();
  bool any = false;
  for (;;) {
    const auto next = buffer->sbumpc();
    if (next == std::char_traits<char>::eof()) return any;
    any = true;
    const auto c = std::char_traits<char>::to_char_type(next);
    if (c == '\n') return true;
    if (line.size() < kMaxRequestBytes) {
      line.push_back(c);
    } else {
      too_long = true;
    }
  }
}

// A request's id is echoed in its answer. A number with a fraction, or a whole number beyond 64
// bits (read as one with a fraction), would come back changed.
bool is_echoable_id(const Json& id) {
  return !id.is_number_float();
}

}  // namespace

int run_headless(std::istream& in, std::ostream& out) {
  auto writer = std::make_shared<LineWriter>(out);
  auto outstanding = std::make_shared<Outstanding>();
  bool leaves_leftovers = false;  // a restore or a purge was asked for
  const auto cores = std::max(2U, std::thread::hardware_concurrency());
  Runtime runtime(cores, cores * 2);
  const HostHandle host(runtime, std::make_shared<LineEventSink>(writer));

  std::string line;
  bool too_long = false;
  while (read_request_line(in, line, too_long)) {
    if (too_long) {
      writer->write(answer(nullptr, std::unexpected(request_too_long_text())));
      continue;
    }
    if (is_blank(line)) continue;
    auto request = json::parse_strict(line);
    if (!request || !request->is_object()) {
      const auto problem = request ? std::string("request is not a JSON object")
                                   : "request is not valid JSON: " + request.error();
      writer->write(answer(nullptr, std::unexpected(problem)));
      continue;
    }
    const Json id = request->contains("id") ? (*request)["id"] : Json(nullptr);
    if (!is_echoable_id(id)) {
      writer->write(answer(
          nullptr, std::unexpected(std::string("request id must not be a number with a fraction or "
                                               "beyond 64 bits"))));
      continue;
    }
    const auto command = request->find("command");
    if (command == request->end() || !command->is_string()) {
      writer->write(answer(id, std::unexpected(std::string("request has no command name"))));
      continue;
    }
    const auto args_member = request->find("args");
    Json args = Json::object();
    if (args_member != request->end() && !args_member->is_null()) {
      if (!args_member->is_object()) {
        writer->write(answer(id, std::unexpected(std::string("args must be a JSON object"))));
        continue;
      }
      args = *args_member;
    }

    outstanding->add();
    Responder responder([writer, outstanding, id](CommandResult result) {
      writer->write(answer(id, std::move(result)));
      outstanding->done();
    });
    const auto name = command->get<std::string>();
    leaves_leftovers = leaves_leftovers || name == "restore_items" || name == "purge_items";
    if (!handle_command(name, args, host, responder)) {
      responder.complete(std::unexpected(unknown_command_text(name)));
    }
  }
  outstanding->wait_idle();
  // What a restore or a purge left to delete after its answer is deleted before the runner ends,
  // rather than dropped from the runtime's queue when it stops.
  if (leaves_leftovers) delete_all_leftovers(host);
  return 0;
}

}  // namespace corvell
