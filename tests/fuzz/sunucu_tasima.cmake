# The signalling port's request heads, WebSocket handshake and client frames.
find_package(OpenSSL 3 REQUIRED)
kavilo_fuzz(sunucu_tasima_fuzz sunucu_tasima_fuzz.cpp ../sunucu/http_istegi.cpp ../sunucu/websocket_cercevesi.cpp)
target_include_directories(sunucu_tasima_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(sunucu_tasima_fuzz PRIVATE OpenSSL::Crypto)
