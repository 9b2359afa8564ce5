# One relayed conversation message: every reader of its fields, and the offer read back
# from what this device would write of it.
kavilo_fuzz(iletisim_fuzz iletisim_fuzz.cpp servisler/iletisim/iletisim_mesajlari.cpp)
