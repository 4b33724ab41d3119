#pragma once

// The platform's own names as the page and the back end's texts show them: what the system drive
// is called, what the key store is called (the secret store's own name) and how paths are
// separated. The layout decides them; nothing else in the back end or the page names a platform.

#include <string>
#include <string_view>

#include "common/json.h"
#include "platform/home_layout.h"

namespace corvell {

struct PlatformNames {
  std::string systemDriveLabel;  // "C盘" (the drive's letter) or "系统盘（/）"
  std::string keyStoreName;      // "Windows 凭据管理器" or "系统密钥环"
  std::string pathSeparator;     // "\\" or "/"

  bool operator==(const PlatformNames&) const = default;
};

void to_json(Json& out, const PlatformNames& names);

// The names for a layout and the system drive the snapshot describes (its `driveName`).
[[nodiscard]] PlatformNames platform_names(platform::HomeLayout layout,
                                           std::string_view drive_name);

}  // namespace corvell
