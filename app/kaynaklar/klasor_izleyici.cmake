# Recursive change notification for folder trees (inotify).
target_sources(app PRIVATE
  platform/klasor_izleyici.h platform/klasor_izleyici.cpp
)
