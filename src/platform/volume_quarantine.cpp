/*
 * Maps each refusal reason except `system` to fixed wording, leaving `error` unread for those.
 */
#include "platform/volume_quarantine.h"

namespace corvell::platform {

std::string VolumeQuarantineError::text() const {
  switch (reason) {
    case VolumeRefusal::read_only:
      return "该磁盘为只读";
    case VolumeRefusal::network:
      return "该位置是网络共享";
    case VolumeRefusal::no_permissions:
      return "该磁盘的文件系统不支持仅限本人访问的文件夹";
    case VolumeRefusal::unsafe_top:
      return "该磁盘的顶层文件夹人人可写且未设粘滞位";
    case VolumeRefusal::link:
      return "该磁盘的顶层文件夹或隔离文件夹是链接";
    case VolumeRefusal::not_owned:
      return "该磁盘上的隔离文件夹不属于当前用户或他人可以访问";
    case VolumeRefusal::system:
      return error.text();
  }
  // Reached only if `reason` holds no listed value; without a default case, compilers can warn
  // when a new enumerator is unhandled.
  return error.text();
}

}  // namespace corvell::platform
