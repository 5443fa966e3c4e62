// The context builder: constants assembled in a fixed order.
#include "vantorel_lib/app_context.hpp"

#include "vantorel_lib/version.hpp"

namespace vantorel_lib::context {

AppContext build(const frontend::AssetTable& assets) {
  AppContext context;
  context.product_name = std::string(kProductName);
  context.version = kVersion;
  context.identifier = std::string(kIdentifier);
  context.window = WindowConfig{};
  context.content_security_policy = std::string(kContentSecurityPolicy);
  context.updater = update_channel();
  context.assets = &assets;
  return context;
}

}  // namespace vantorel_lib::context
