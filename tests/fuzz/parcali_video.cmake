# The sparse video cache's tail rule and the tagged piece of a chunk request.
kavilo_fuzz(parcali_video_fuzz parcali_video_fuzz.cpp turev/parcali_video_bicim.cpp
  servisler/internet/etiketli_parca.cpp)
