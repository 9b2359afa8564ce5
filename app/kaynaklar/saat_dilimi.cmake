target_sources(app PRIVATE platform/saat_dilimi.h platform/saat_dilimi.cpp)
