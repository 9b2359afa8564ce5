# The operation log: records, text rules and file form, the service with its navigator
# and lifecycle observers, frame timing, the application object, process facts.
target_sources(app PRIVATE
  servisler/islem_log_kaydi.h
  servisler/islem_log_bicim.h servisler/islem_log_bicim.cpp
  servisler/islem_log_kare_izleyici.h servisler/islem_log_kare_izleyici.cpp
  servisler/gecici_islem_log_servisi.h servisler/gecici_islem_log_servisi.cpp
  servisler/kavilo_uygulama_nesnesi.h servisler/kavilo_uygulama_nesnesi.cpp
  platform/surec_bilgisi.h platform/surec_bilgisi.cpp
)
