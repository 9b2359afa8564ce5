/*
 * Supplies the definitions behind the equality, hash, text and JSON functions that kayitlar.h
 * declares for its records, through one KV_TABLO_ISLEVLERI line per table, naming the table
 * definitions from tablolar.h.
 */
#include "veritabani/kayitlar.h"

#include "veritabani/tablolar.h"

namespace kavilo {

KV_TABLO_ISLEVLERI(CihazlarTable)
KV_TABLO_ISLEVLERI(KlasorlerTable)
KV_TABLO_ISLEVLERI(OgelerTable)
KV_TABLO_ISLEVLERI(AlbumlerTable)
KV_TABLO_ISLEVLERI(AlbumOgelerTable)
KV_TABLO_ISLEVLERI(SenkronAyarlariTable)
KV_TABLO_ISLEVLERI(GunEtiketleriTable)
KV_TABLO_ISLEVLERI(KaynakCihazlarTable)
KV_TABLO_ISLEVLERI(IletisimKayitlariTable)
KV_TABLO_ISLEVLERI(GruplarTable)
KV_TABLO_ISLEVLERI(GrupUyeleriTable)
KV_TABLO_ISLEVLERI(BaglantilarTable)
KV_TABLO_ISLEVLERI(BaglantiAlbumleriTable)

} // namespace kavilo
