#include "host/desktop/bridge_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace corvell::desktop {
namespace {

struct Answers {
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

// A reply that notes what the bridge answered.
struct NotedReply {
  std::shared_ptr<Answers> answers;
  void resolve(std::string text) { answers->resolved = std::move(text); }
  void reject(std::string text) { answers->rejected = std::move(text); }
};

// Sends one message; the handler answers every command with `true`.
Answers dispatch(const std::string& text, bool& handled) {
  auto answers = std::make_shared<Answers>();
  CommandHandler handler = [&](std::string_view, const Json&, Responder& responder) {
    handled = true;
    responder.complete(Json(true));
  };
  dispatch_bridge_message(
      text, NotedReply{answers}, handler, [](const std::string&, auto) {},
      [](auto task) { task(); });
  return *answers;
}

// A message longer than any request is refused before it is parsed; the next is answered.
TEST(BridgeDispatch, RefusesAnOverlongMessageUnparsed) {
  std::string text = R"({"kind":"invoke","command":"list_quarantine","args":{},"pad":")";
  text.append(kMaxRequestBytes, 'x');
  text += "\"}";
  bool handled = false;
  const auto refused = dispatch(text, handled);
  EXPECT_EQ(refused.rejected, "request is longer than 33554432 bytes");
  EXPECT_FALSE(handled);

  const auto answered =
      dispatch(R"({"kind":"invoke","command":"list_quarantine","args":{}})", handled);
  EXPECT_EQ(answered.resolved, "true");
  EXPECT_TRUE(handled);
}

}  // namespace
}  // namespace corvell::desktop
