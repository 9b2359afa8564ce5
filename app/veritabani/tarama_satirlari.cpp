#include "veritabani/tarama_satirlari.h"

#include "veritabani/sql_baglantisi.h"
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

std::vector<TaramaSatiri> yerelTaramaSatirlariOku(vt::SqlBaglantisi &b) {
  std::vector<TaramaSatiri> l;
  QString sonKlasor;
  b.sorgu(QStringLiteral("SELECT uuid, klasor_yolu, dosya_adi, goreli_yol, boyut, silindi, thumbnail_yolu, "
                         "thumb_hata_boyut, yedekleyen_cihaz_id, sure, faststart FROM ogeler WHERE cihaz_id = ''"),
          {}, [&](const vt::Satir &s) {
            TaramaSatiri t;
            t.uuid = s.metin(0);
            QString klasor = s.metin(1);
            // Most rows in a row share their folder: one text for them all.
            if (klasor != sonKlasor)
              sonKlasor = std::move(klasor);
            t.klasorYolu = sonKlasor;
            t.dosyaAdi = s.metin(2);
            t.goreliYol = s.metin(3);
            t.boyut = s.tamsayi(4);
            t.silindi = s.tamsayi(5) != 0;
            t.thumbnailYolu = s.metin(6);
            t.thumbHataBoyut = s.tamsayi(7);
            t.yedekleyenCihazId = s.metin(8);
            t.sure = s.tamsayi(9);
            t.faststart = s.tamsayi(10);
            l.push_back(std::move(t));
          });
  return l;
}

} // namespace kavilo
