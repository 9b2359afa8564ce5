# One datagram of the LAN discovery beacon: the strict UTF-8 check, the JSON decoding and
# the beacon reader and writer.
kavilo_fuzz(lan_kesif_fuzz lan_kesif_fuzz.cpp servisler/lan_ag/lan_kesif_isareti.cpp servisler/lan/json_satir_bicim.cpp)
