#include "telvora/media_proxy.h"

namespace telvora {

namespace {
MediaProxy::Factory &installedFactory() {
  static MediaProxy::Factory factory;
  return factory;
}
} // namespace

MediaProxy::Factory MediaProxy::defaultFactory() {
  return [] { return installedFactory() ? installedFactory()() : std::unique_ptr<MediaProxy>(); };
}

void MediaProxy::setFactory(Factory factory) { installedFactory() = std::move(factory); }

} // namespace telvora
