# The LAN media port's wire arithmetic: the Range answer, the route and query decoder and
# the split of a download into ranges.
kavilo_fuzz(lan_medya_fuzz lan_medya_fuzz.cpp servisler/lan_medya_bicim.cpp)
