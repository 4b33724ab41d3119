#include "system/platform_names.h"

#include "platform/secret_store.h"

namespace corvell {

void to_json(Json& out, const PlatformNames& names) {
  out = Json::object();
  out["systemDriveLabel"] = names.systemDriveLabel;
  out["keyStoreName"] = names.keyStoreName;
  out["pathSeparator"] = names.pathSeparator;
}

PlatformNames platform_names(platform::HomeLayout layout, std::string_view drive_name) {
  if (layout == platform::HomeLayout::windows) {
    // "C:\" reads "C盘"; anything that is not a drive letter (a mount folder) is shown as it is.
    std::string label = "系统盘（" + std::string(drive_name) + "）";
    if (drive_name.size() >= 2 && drive_name[1] == ':' &&
        ((drive_name[0] >= 'A' && drive_name[0] <= 'Z') ||
         (drive_name[0] >= 'a' && drive_name[0] <= 'z'))) {
      label = std::string(1, static_cast<char>(drive_name[0] & ~0x20)) + "盘";
    }
    return {std::move(label), std::string(platform::secret_store_name(layout)), "\\"};
  }
  return {"系统盘（" + std::string(drive_name) + "）",
          std::string(platform::secret_store_name(layout)), "/"};
}

}  // namespace corvell
