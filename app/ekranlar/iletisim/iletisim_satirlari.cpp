/*
 * Turns a conversation's records into timeline rows in one forward pass that keeps two things: the
 * day last announced and the item row still open for joining. A direct conversation passes all its
 * records to that pass. A group first drops repeated outgoing copies of the same send, runs the
 * same pass on what remains, and then attaches the dropped and kept copies to the outgoing item
 * rows. The pass does not sort, so the input must already be in time order.
 */
#include "ekranlar/iletisim/iletisim_satirlari.h"

#include "cekirdek/saat.h"

#include <QHash>
#include <QSet>

#include <cstdlib>

namespace kavilo {

namespace {

bool _gidenMi(const IletisimKaydi &k) { return k.yon == u"giden"; }

// An invalid time counts as 0 ms, so the gap calculation has a number to work with.
qint64 _zamanMs(const IletisimKaydi &k) { return k.zaman.isValid() ? tarihMs(k.zaman) : 0; }

QDate _yerelGun(const QDateTime &t) { return t.toLocalTime().date(); }

IletisimSatiri _tekKayitli(IletisimSatirTuru tur, const IletisimKaydi &k) {
  IletisimSatiri s;
  s.tur = tur;
  s.kayitlar.push_back(k);
  s.giden = _gidenMi(k);
  return s;
}

// Rows of the records that go on the timeline; `acik` is the index of the open item row.
std::vector<IletisimSatiri> _satirlariKur(const std::vector<const IletisimKaydi *> &kayitlar, bool grup) {
  std::vector<IletisimSatiri> satirlar;
  std::optional<QDate> sonGun;
  // An index and not a pointer, because `push_back` may move the rows; -1 means no row can be
  // joined.
  std::ptrdiff_t acik = -1;
  for (const IletisimKaydi *kp : kayitlar) {
    const IletisimKaydi &k = *kp;
    const QDate gun = _yerelGun(k.zaman);
    if (!sonGun || gun != *sonGun) {
      IletisimSatiri t;
      t.tur = IletisimSatirTuru::tarih;
      t.zaman = k.zaman;
      t.gun = gun;
      satirlar.push_back(std::move(t));
      sonGun = gun;
      // A new day closes the burst, so items at 23:59 and 00:01 get separate rows although only
      // two minutes lie between them.
      acik = -1;
    }
    if (k.durum == u"silindi") {
      // A trace leaves the open item row open.
      satirlar.push_back(_tekKayitli(IletisimSatirTuru::silindi, k));
      continue;
    }
    if (k.tur != u"oge") {
      IletisimSatirTuru tur = IletisimSatirTuru::ifade;
      if (k.tur == u"album")
        tur = IletisimSatirTuru::album;
      else if (k.tur == u"eslesme")
        tur = IletisimSatirTuru::eslesme;
      else if (k.tur == u"grup_davet")
        tur = IletisimSatirTuru::grupDavet;
      satirlar.push_back(_tekKayitli(tur, k));
      acik = -1;
      continue;
    }
    const bool giden = _gidenMi(k);
    if (acik >= 0) {
      IletisimSatiri &s = satirlar[static_cast<std::size_t>(acik)];
      const IletisimKaydi &son = s.kayitlar.back();
      const bool ayniYon = s.giden == giden;
      // The gap runs from the last record in the row, not the first: items at 0, 280 and 560 s
      // share one row, while the next at 861 s is 301 s later and starts another.
      const bool yakin = std::llabs(_zamanMs(k) - _zamanMs(son)) <= kPatlamaAraligiMs;
      const bool ayniGonderen = !grup || giden || k.esCihazId == son.esCihazId;
      if (ayniYon && yakin && ayniGonderen) {
        s.kayitlar.push_back(k);
        continue;
      }
    }
    satirlar.push_back(_tekKayitli(IletisimSatirTuru::oge, k));
    acik = static_cast<std::ptrdiff_t>(satirlar.size()) - 1;
  }
  return satirlar;
}

} // namespace

QString IletisimSatiri::anahtar() const {
  switch (tur) {
  case IletisimSatirTuru::tarih:
    return QStringLiteral("t_") + gun.toString(Qt::ISODate);
  case IletisimSatirTuru::oge:
    return QStringLiteral("b_") + ilk().id;
  default:
    return ilk().id;
  }
}

std::vector<IletisimSatiri> satirlar(const std::vector<IletisimKaydi> &kayitlar, bool grup) {
  // Pointers into the caller's vector avoid copying records while filtering; the rows made from
  // them hold copies.
  std::vector<const IletisimKaydi *> gecenler;
  gecenler.reserve(kayitlar.size());
  if (!grup) {
    for (const IletisimKaydi &k : kayitlar)
      gecenler.push_back(&k);
    return _satirlariKur(gecenler, false);
  }
  // One send to a group: one outgoing record per member, one batch id.
  QHash<QString, std::vector<const IletisimKaydi *>> gruptakiler;
  QSet<QString> gorulen;
  for (const IletisimKaydi &k : kayitlar) {
    if (_gidenMi(k)) {
      // Filled before the duplicate check, so the list of copies also holds the records that the
      // timeline skips.
      gruptakiler[k.grupId].push_back(&k);
      const QString anahtar = k.grupId + u'|' + k.tur + u'|' + k.yerelYol + u'|' + k.icerik + u'|' + k.dosyaAdi;
      if (gorulen.contains(anahtar))
        continue;
      gorulen.insert(anahtar);
    }
    gecenler.push_back(&k);
  }
  std::vector<IletisimSatiri> sonuc = _satirlariKur(gecenler, true);
  for (IletisimSatiri &s : sonuc) {
    if (s.tur != IletisimSatirTuru::oge || !s.giden)
      continue;
    // Several files of one send share a batch id; without this set their copies would be added
    // once per file.
    QSet<QString> alinan;
    for (const IletisimKaydi &k : s.kayitlar) {
      if (alinan.contains(k.grupId))
        continue;
      alinan.insert(k.grupId);
      for (const IletisimKaydi *u : gruptakiler.value(k.grupId))
        s.uyeKayitlari.push_back(*u);
    }
  }
  return sonuc;
}

} // namespace kavilo
