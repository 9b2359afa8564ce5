# The LAN media port's wire arithmetic: the Range answer and the route and query decoder.
kavilo_fuzz(lan_medya_fuzz lan_medya_fuzz.cpp servisler/lan/lan_medya_bicim.cpp)
