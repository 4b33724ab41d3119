// The table of commands the page can call. Inline commands answer on the caller's thread; unit
// commands start on the runtime; those that walk the file system run it on the blocking pool, and
// those that call the model service wait for it on the waiting pool.

#include <array>
#include <exception>
#include <functional>

#include "host/ai_commands.h"
#include "host/command_support.h"
#include "host/command_surface.h"
#include "host/quarantine_commands.h"
#include "host/settings_commands.h"
#include "host/system_commands.h"
#include "platform/secret_store.h"
#include "quarantine/purge_items.h"
#include "system/scan_answer.h"
#include "system/scan_engine.h"

namespace corvell {
namespace {

using commands::to_answer;

// The settings commands ask the key store. Where the store may wait for the user (a locked
// keyring's unlock prompt), they run off the caller's thread, on the runtime's ordered thread so
// that settings commands still take effect and answer in the order they came; elsewhere they
// answer inline.
void run_settings_command(const HostHandle& host, Responder& responder,
                          std::move_only_function<CommandResult()> work) {
  if (!platform::secret_store_may_wait()) {
    responder.complete(work());
    return;
  }
  host.runtime().run_in_order(
      [work = std::move(work)]() mutable { return work(); },
      [responder = std::move(responder)](auto outcome) mutable {
        if (!outcome) {
          responder.complete(std::unexpected("设置任务异常终止：" + outcome.error().description));
          return;
        }
        responder.complete(std::move(*outcome));
      });
}

// Restore and purge answer first; what they (or interrupted runs) left out of the list is deleted
// afterwards on the blocking pool, so that the clean-up never delays an answer.
void run_then_delete_leftovers(std::string_view command, std::string_view failure, const Json& args,
                               const HostHandle& host, Responder& responder,
                               std::expected<OperationReport, std::string> (*operation)(
                                   const HostHandle&, const IdsRequest&)) {
  spawn_command(
      host, [command, failure, operation, args, host, responder = std::move(responder)]() mutable {
        auto request = commands::decode_request<IdsRequest>(args, command);
        if (!request) return responder.complete(std::unexpected(request.error()));
        host.runtime().run_blocking(
            [host, operation, request = std::move(*request)] { return operation(host, request); },
            [host, failure, responder = std::move(responder)](auto outcome) mutable {
              commands::answer_outcome(responder, std::string(failure), std::move(outcome));
              host.runtime().run_blocking(
                  [host] {
                    delete_all_leftovers(host);
                    return true;
                  },
                  [](auto) {});
            });
      });
}

// The two model commands wait on the model service on the runtime's waiting pool; should that
// task fail, this text leads the runtime's description.
constexpr std::string_view kModelTaskFailure = "模型请求异常终止：";

struct CommandRow {
  std::string_view name;
  void (*run)(const Json& args, const HostHandle& host, Responder& responder);
};

constexpr std::array kCommands{
    // The catalog lists folders and looks for projects on every volume: on the blocking pool,
    // never on the caller's thread (the window's, which also serves the page's files).
    CommandRow{"get_scan_locations",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 commands::answer_from_blocking(host, std::move(responder),
                                                "扫描位置读取任务异常终止：",
                                                [host] { return get_scan_locations(host); });
               }},
    CommandRow{"get_scan_catalog",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 commands::answer_from_blocking(host, std::move(responder),
                                                "扫描位置读取任务异常终止：",
                                                [host] { return get_scan_catalog(host); });
               }},
    CommandRow{"scan_artifacts",
               [](const Json& args, const HostHandle& host, Responder& responder) {
                 spawn_command(host, [args, host, responder = std::move(responder)]() mutable {
                   auto request = commands::decode_request<ScanRequest>(args, "scan_artifacts");
                   if (!request) return responder.complete(std::unexpected(request.error()));
                   auto quarantine = quarantine_root(host);
                   if (!quarantine) return responder.complete(std::unexpected(quarantine.error()));
                   commands::answer_from_blocking(
                       host, std::move(responder), "扫描任务异常终止：",
                       [host, paths = std::move(request->paths), folder = std::move(*quarantine)] {
                         return std::expected<Json, std::string>(
                             scan_answer(run_scan(paths, folder, host_progress_sink(host))));
                       });
                 });
               }},
    // Listing reads one record per item: on the blocking pool, never on the caller's thread.
    CommandRow{"list_quarantine",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 commands::answer_from_blocking(host, std::move(responder),
                                                "隔离区读取任务异常终止：",
                                                [host] { return list_quarantine(host); });
               }},
    CommandRow{"get_system_snapshot",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 commands::answer_from_blocking(host, std::move(responder),
                                                "系统信息任务异常终止：",
                                                [host] { return get_system_snapshot(host); });
               }},
    CommandRow{"quarantine_items",
               [](const Json& args, const HostHandle& host, Responder& responder) {
                 commands::spawn_blocking_command<QuarantineRequest>(
                     "quarantine_items", "隔离任务异常终止：", args, host, responder,
                     quarantine_items);
               }},
    CommandRow{"restore_items",
               [](const Json& args, const HostHandle& host, Responder& responder) {
                 run_then_delete_leftovers("restore_items", "恢复任务异常终止：", args, host,
                                           responder, restore_items);
               }},
    CommandRow{"purge_items",
               [](const Json& args, const HostHandle& host, Responder& responder) {
                 run_then_delete_leftovers("purge_items", "删除任务异常终止：", args, host,
                                           responder, purge_items);
               }},
    CommandRow{"get_settings",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 run_settings_command(host, responder,
                                      [host] { return to_answer(get_settings(host)); });
               }},
    CommandRow{
        "save_settings",
        [](const Json& args, const HostHandle& host, Responder& responder) {
          auto request = commands::decode_request<SaveSettingsRequest>(args, "save_settings");
          if (!request) return responder.complete(std::unexpected(request.error()));
          // Taken on arrival, so that a cancel also stops a save still waiting its turn.
          auto stop = host.settings_saves().token();
          run_settings_command(
              host, responder, [host, request = std::move(*request), stop = std::move(stop)] {
                if (auto checked = check_custom_folders(host, request.customPaths); !checked) {
                  return CommandResult(std::unexpected(std::move(checked.error())));
                }
                return to_answer(save_settings(host, request, stop));
              });
        }},
    // Stops the settings saves in progress or waiting: a save waiting for the key store's unlock
    // prompt dismisses it and answers that nothing changed, unless the key was stored already.
    CommandRow{"cancel_settings_save",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 host.settings_saves().stop_all();
                 responder.complete(Json(nullptr));
               }},
    CommandRow{"reset_settings",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 run_settings_command(host, responder,
                                      [host] { return to_answer(reset_settings(host)); });
               }},
    CommandRow{"review_with_ai",
               [](const Json& args, const HostHandle& host, Responder& responder) {
                 spawn_command(host, [args, host, responder = std::move(responder)]() mutable {
                   auto request = commands::decode_request<AiReviewRequest>(args, "review_with_ai");
                   if (!request) return responder.complete(std::unexpected(request.error()));
                   commands::answer_from_waiting(host, std::move(responder), kModelTaskFailure,
                                                 [host, request = std::move(*request)] {
                                                   return review_with_ai(host, request);
                                                 });
                 });
               }},
    CommandRow{"test_ai_connection",
               [](const Json&, const HostHandle& host, Responder& responder) {
                 commands::answer_from_waiting(host, std::move(responder), kModelTaskFailure,
                                               [host] { return test_ai_connection(host); });
               }},
};

}  // namespace

bool handle_command(std::string_view name, const Json& args, const HostHandle& host,
                    Responder& responder) {
  const auto row =
      std::find_if(kCommands.begin(), kCommands.end(),
                   [name](const CommandRow& candidate) { return candidate.name == name; });
  if (row == kCommands.end()) return false;
  Responder owned = std::move(responder);
  try {
    row->run(args, host, owned);
  } catch (const std::exception& error) {
    owned.complete(std::unexpected("命令执行异常：" + std::string(error.what())));
  } catch (...) {
    owned.complete(std::unexpected(std::string("命令执行异常：unknown exception")));
  }
  return true;
}

std::string unknown_command_text(std::string_view name) {
  return "unknown command `" + std::string(name) + "`";
}

std::string argument_error_text(std::string_view command, std::string_view problem) {
  return "invalid argument `request` of command `" + std::string(command) +
         "`: " + std::string(problem);
}

}  // namespace corvell
