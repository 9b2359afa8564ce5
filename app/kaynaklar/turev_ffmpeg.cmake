# Finding, fetching and running the FFmpeg programs.
find_package(LibArchive REQUIRED)
target_sources(app PRIVATE
  turev/ffmpeg_yoneticisi.h turev/ffmpeg_yoneticisi.cpp
)
# Public: the tests build their archive fixtures with it too.
target_link_libraries(app PUBLIC LibArchive::LibArchive)
