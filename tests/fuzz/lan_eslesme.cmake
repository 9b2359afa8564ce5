# One line of the LAN pairing port: the strict UTF-8 check, the JSON decoding, the field
# readers (layers outside 0-2 refused) and the builders of what was read.
kavilo_fuzz(lan_eslesme_fuzz lan_eslesme_fuzz.cpp servisler/lan_ag/lan_eslesme_mesajlari.cpp servisler/lan/mesaj_alanlari.cpp
  servisler/lan/json_satir_bicim.cpp)
