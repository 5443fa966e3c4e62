// The invoke handler: finds the command by name, then answers during dispatch or hands
// the invocation to a detached task.
#include <boost/asio/post.hpp>

#include "vantorel_lib/command_registry.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/ipc_error.hpp"

namespace vantorel_lib {

namespace {

using command_registry::CommandRow;

// The length of `ping`, the shortest name in the table.
constexpr std::size_t kShortestName = 4;
// The length of `mcp_http_regenerate_token`. A command with a longer name would not be found until
// this is raised.
constexpr std::size_t kLongestName = 25;

const CommandRow* find_command(std::string_view name) {
  if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
  for (const CommandRow& row : command_registry::command_rows()) {
    if (row.name.size() == name.size() && row.name == name) return &row;
  }
  return nullptr;
}

// `make_args` gives the argument object where the command runs: during dispatch, or on
// the task's thread.
template <typename MakeArgs>
bool dispatch(const InvokeServices& services, std::string_view name, MakeArgs make_args, InvokeResolver resolve) {
  const CommandRow* row = find_command(name);
  // False means an unknown name and nothing else; the resolver has not been called and the
  // arguments were not produced.
  if (row == nullptr) return false;
  if (row->runs == command_registry::Runs::Dispatch) {
    row->run(*row, services, CommandArgs(make_args()), resolve);
    return true;
  }
  // The command exists, so this failure goes through the resolver and the handler still returns
  // true.
  if (!services.tasks) {
    resolve(ipc_error::to_invoke_error(
        ipc_error::make_error("Internal", "no task runtime for command " + std::string(row->name), false)));
    return true;
  }
  // The task owns copies of the services and the moved-in resolver, as the caller's may be gone
  // when it runs. `mutable` lets it move the arguments out and pass the resolver by non-const
  // reference.
  boost::asio::post(services.tasks,
                    [row, services, make_args = std::move(make_args), resolve = std::move(resolve)]() mutable {
                      row->run(*row, services, CommandArgs(make_args()), resolve);
                    });
  return true;
}

}  // namespace

bool invoke_handler(const InvokeServices& services, std::string_view name, std::string args_json,
                    InvokeResolver resolve) {
  // The lambda gives its text away, so it works for one call; `dispatch` makes no second one.
  return dispatch(
      services, name, [args = std::move(args_json)]() mutable { return std::move(args); }, std::move(resolve));
}

bool invoke_handler_with_value(const InvokeServices& services, std::string_view name, nlohmann::json args,
                               InvokeResolver resolve) {
  return dispatch(
      services, name, [args = std::move(args)]() mutable { return std::move(args); }, std::move(resolve));
}

bool invoke_handler_finishing_value(const InvokeServices& services, std::string_view name,
                                    std::function<nlohmann::json()> finish, InvokeResolver resolve) {
  // `finish` runs only once the command is known, and for a task command on the task.
  return dispatch(services, name, std::move(finish), std::move(resolve));
}

}  // namespace vantorel_lib
