#include "veritabani/tarama_satirlari.h"

#include "veritabani/veritabani.h"

namespace kavilo {

QCoro::Task<std::vector<Oge>> boyutuUymayanImzalilar(Veritabani &db) {
  return db.calistir([](vt::SqlBaglantisi &b) {
    std::vector<Oge> l;
    b.sorgu(
        QStringLiteral("SELECT uuid, cihaz_id, klasor_yolu, dosya_adi, goreli_yol, yerel_onbellek_yolu, tur, boyut, "
                       "icerik_imzasi FROM ogeler WHERE silindi = 0 AND cihaz_id = '' AND icerik_imzasi <> '' AND "
                       "substr(icerik_imzasi, 1, length(CAST(boyut AS TEXT)) + 1) <> CAST(boyut AS TEXT) || '-'"),
        {}, [&](const vt::Satir &s) {
          Oge o;
          o.uuid = s.metin(0);
          o.cihazId = s.metin(1);
          o.klasorYolu = s.metin(2);
          o.dosyaAdi = s.metin(3);
          o.goreliYol = s.metin(4);
          o.yerelOnbellekYolu = s.metin(5);
          o.tur = s.metin(6);
          o.boyut = s.tamsayi(7);
          o.icerikImzasi = s.metin(8);
          l.push_back(std::move(o));
        });
    return l;
  });
}

} // namespace kavilo
