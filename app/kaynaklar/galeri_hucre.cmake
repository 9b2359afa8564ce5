target_sources(app PRIVATE ekranlar/galeri_hucre_cizici.h)
