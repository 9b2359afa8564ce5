# Finding, fetching and running the FFmpeg programs.
list(APPEND KAVILO_TESTLER_turev
  turev/ffmpeg_yoneticisi_test.cpp
)
