/*
 * Builds the text for a refused move: a failed system call is first reduced to a reason, and the
 * reason then becomes a fixed phrase behind a common prefix.
 */
#include "quarantine/move_refusal.h"

#include <string_view>

namespace corvell {
namespace {

std::string_view reason_text(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::not_absolute:
      return "不是完整的绝对路径";
    case RefusalReason::too_shallow:
      return "路径层级过浅";
    case RefusalReason::missing:
      return "路径不存在";
    case RefusalReason::unreadable:
      return "无法读取该路径";
    case RefusalReason::through_link:
      return "路径中含有链接";
    case RefusalReason::inside_quarantine:
      return "位于隔离区内";
    case RefusalReason::protected_location:
      return "受保护的系统位置";
    case RefusalReason::not_file_or_folder:
      return "不是普通文件或文件夹";
    case RefusalReason::not_recognised:
      return "已不再是可清理项";
    case RefusalReason::changed:
      return "路径在检查后发生了变化";
  }
  // Reached only by a value outside the enumerators, as each of them returns above. Without a
  // default case, a compiler can warn about a new enumerator that has no text.
  return "";
}

}  // namespace

MoveRefusal MoveRefusal::from_error(const platform::OsError& error) {
  switch (platform::error_kind(error)) {
    case platform::ErrorKind::not_found:
      return {RefusalReason::missing, {}};
    case platform::ErrorKind::link:
      return {RefusalReason::through_link, {}};
    // Any other error keeps the system's text, since the reason alone would not tell what went
    // wrong.
    default:
      return {RefusalReason::unreadable, error.text()};
  }
}

std::string refusal_message(const MoveRefusal& refusal) {
  std::string text = "后端安全校验未通过，已拒绝移动：";
  text += reason_text(refusal.reason);
  if (!refusal.detail.empty()) text += "：" + refusal.detail;
  return text;
}

}  // namespace corvell
