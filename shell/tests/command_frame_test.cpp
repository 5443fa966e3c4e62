// The frame every command runs in, exercised with rows of test bodies.
#include <gtest/gtest.h>

#include <stdexcept>

#include <boost/asio/thread_pool.hpp>

#include "../src/ipc/command_row.hpp"
#include "invoke_support.hpp"

namespace {

using namespace vantorel_lib;
using command_registry::CommandRow;
using command_registry::Runs;

// Puts command rows through the frame that decodes arguments, opens the log span, calls the body
// and delivers the answer. The small bodies throw, report their span or return nothing, and run()
// drives one row and checks that it answers exactly once. The last test sends many real
// invocations through invoke_handler and the harness's thread pool instead.
IpcResult<std::string> throwing_body(std::string id) { throw std::runtime_error("boom " + id); }

std::string span_body(state::AppState&, std::string id, bool value, std::string body) {
  (void)body;
  return logging::current_spans() + "|" + id + "|" + (value ? "1" : "0");
}

IpcResult<void> unit_body() { return {}; }

// Calls the row directly, without invoke_handler. The resolver writes to local variables, so the
// row has to answer before row.run returns, even one declared as Runs::Task.
InvokeAnswer run(const CommandRow& row, std::string_view args, InvokeServices services = {}) {
  InvokeAnswer out;
  int answers = 0;
  InvokeResolver resolve = [&](InvokeAnswer answer) {
    ++answers;
    out = std::move(answer);
  };
  row.run(row, services, std::string(args), resolve);
  EXPECT_EQ(answers, 1) << row.name;
  return out;
}

TEST(CommandFrameTest, AnExceptionEscapingABodyIsAnsweredOnceAsInternal) {
  constexpr CommandRow row = command_registry::detail::command<&throwing_body>("probe_throw", Runs::Task, "", "id");
  const auto answer = run(row, R"({"id":"x"})");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.json, R"({"kind":"Internal","message":"command probe_throw failed: boom x","retriable":false})");
}

TEST(CommandFrameTest, TheSpanRecordsItsFieldsAndNeverTheBody) {
  const CommandRow row = command_registry::detail::command<&span_body>("probe_span", Runs::Task, "", "id", "value", "body")
                             .with_span({"id", "value"});
  state::AppState state;
  InvokeServices services;
  // span_body takes the state as its first parameter. It comes from the services and not from the
  // JSON, so the row names only the three other arguments.
  services.state = &state;
  const auto answer = run(row, R"({"id":"n\"1","value":true,"body":"secret"})", services);
  ASSERT_TRUE(answer.ok) << answer.json;
  // In the span the string is quoted and escaped and the bool is bare; after the bars come the
  // values as the body received them. The argument body is not listed in with_span, so "secret"
  // does not appear.
  EXPECT_EQ(nlohmann::json::parse(answer.json), R"(probe_span{id="n\"1" value=true}|n"1|1)");
  EXPECT_EQ(logging::current_spans(), "");  // closed with the body
}

TEST(CommandFrameTest, UnitAnswersNullAndBadJsonIsRejected) {
  constexpr CommandRow unit = command_registry::detail::command<&unit_body>("probe_unit", Runs::Task, "");
  EXPECT_EQ(run(unit, "garbage").json, "null");  // nothing to decode
  constexpr CommandRow with_arg = command_registry::detail::command<&throwing_body>("probe_arg", Runs::Task, "", "id");
  const auto rejected = run(with_arg, "[1,2]");
  EXPECT_FALSE(rejected.ok);
  // Arguments that cannot be decoded are answered with a plain JSON string, not with an object
  // that has a kind.
  EXPECT_EQ(rejected.json, R"("invalid args for command `probe_arg`: expected a JSON object")");
}

TEST(CommandFrameTest, TasksRunConcurrentlyAndAnswerAsTheyFinish) {
  vantorel_testing::InvokeHarness harness;
  // Many invocations at once: every one is answered exactly once, in any order.
  std::atomic<int> answered{0};
  std::promise<void> all;
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(invoke_handler(harness.services(), "note_read", R"({"id":"x"})", [&](InvokeAnswer) {
      // Only one callback sees the count become 200, so the promise is set once; setting it again
      // would throw.
      if (++answered == kCount) all.set_value();
    }));
  }
  ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Lets the tasks run out before the count is read, so that an invocation answered twice would
  // push it above 200.
  harness.tasks.join();
  EXPECT_EQ(answered.load(), kCount);
}

}  // namespace
