/*
 * Picks the store's display name by layout; every layout other than windows gets the keyring
 * wording.
 */
#include "platform/secret_store.h"

namespace corvell::platform {

std::string_view secret_store_name(HomeLayout layout) {
  return layout == HomeLayout::windows ? "Windows 凭据管理器" : "系统密钥环";
}

std::string_view secret_store_name() {
  return secret_store_name(home_layout());
}

}  // namespace corvell::platform
