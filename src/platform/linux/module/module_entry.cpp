// The entry point of corvell-online.so: the one symbol the module exports.

#include "platform/linux/module/module_parts.h"

extern "C" __attribute__((visibility("default"))) const corvell::platform::online::Services*
corvell_online_services() {
  using namespace corvell::platform::online;
  static const Services services{kModuleVersion, &create_curl_transport,
                                 &create_secret_service_store};
  return &services;
}
