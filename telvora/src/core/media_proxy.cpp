/*
 * Makes media proxies through the factory given to setFactory(), or as HttpMediaProxy if none is
 * set, choosing at each call of the returned function.
 */
#include "telvora/media_proxy.h"

#include "core/http_media_proxy.h"

namespace telvora {

namespace {
MediaProxy::Factory &installedFactory() {
  static MediaProxy::Factory factory;
  return factory;
}
} // namespace

MediaProxy::Factory MediaProxy::defaultFactory() {
  return [] {
    return installedFactory() ? installedFactory()()
                              : std::unique_ptr<MediaProxy>(std::make_unique<detail::HttpMediaProxy>());
  };
}

void MediaProxy::setFactory(Factory factory) { installedFactory() = std::move(factory); }

} // namespace telvora
