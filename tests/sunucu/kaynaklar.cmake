# The sources of the test program of sunucu/, one list per folder.
# scripts/katman_denetimi.py checks these lists against the files on disk.

kavilo_test_kaynaklari(sunucu
  adres_yaniti_test.cpp
  aktarma_cercevesi_test.cpp
  bellekli_sunucu_deposu_test.cpp
  epoll_olay_dagitici_test.cpp
  push_gonderici_test.cpp
  http_istegi_test.cpp
  kimlik_belirteci_test.cpp
  websocket_cercevesi_test.cpp)
