/*
 * Turns what the user picks or types on the send screen into a list of targets, then hands the
 * files to each one. Group recipients are built first, with their usable devices already resolved
 * into them; duzlestir later flattens a mixed selection into targets, and gonder walks those in
 * order. A typed "user/device" command takes a separate path that yields either a chosen device or
 * text to search for. Nothing is kept between calls: devices, groups, services and the time all
 * arrive as arguments.
 */
#include "ekranlar/paylasim/paylasim_gonderim_kurallari.h"

#include "cekirdek/denetim.h"

#include <QSet>

namespace kavilo::gonderim_bicim {

namespace {

void _gonderimYaz(const QString &metin) { qInfo().noquote() << QStringLiteral("Gonderim: ") + metin; }

} // namespace

// The "grup:" prefix keeps a group's key apart from device and user ids, which are returned bare.
// A recipient with none of the three set gives an empty key.
QString Alici::anahtar() const {
  if (grup)
    return QStringLiteral("grup:") + grup->kumeId;
  if (cihaz)
    return cihaz->cihazId;
  if (kullanici)
    return kullanici->kullaniciId;
  return {};
}

Alici Alici::cihazdan(const Cihaz &c) {
  Alici a;
  a.cihaz = c;
  a.gorunenAd = cihazAdi(c);
  return a;
}

Alici Alici::gruptan(const Grup &g, std::vector<Cihaz> cihazlar) {
  Alici a;
  a.grup = g;
  // Trimming drops the leading space left when the group has no symbol.
  a.gorunenAd = (g.simge + u' ' + g.ad).trimmed();
  a.grupCihazlari = std::move(cihazlar);
  return a;
}

Alici Alici::kullanicidan(const BulunanKullanici &k) {
  Alici a;
  a.kullanici = k;
  a.gorunenAd = k.kullaniciAdi;
  return a;
}

// A device counts only while its pairing stands and it holds a token; group building and command
// matching both filter through this.
bool kullanilabilir(const Cihaz &c) { return !c.eslesmeKoptu && !c.guvenToken.isEmpty(); }

QString cihazAdi(const Cihaz &c) { return c.kullaniciAdi.isEmpty() ? c.ad : u'@' + c.kullaniciAdi; }

std::vector<Alici> grupAlicilari(const std::vector<Cihaz> &cihazlar, const std::vector<Grup> &gruplar,
                                 const std::function<std::vector<GrupUyesi>(const QString &)> &uyeler) {
  // The index holds pointers into cihazlar, so it is valid only during this call; the first usable
  // entry wins when an id repeats.
  QHash<QString, const Cihaz *> dizin;
  for (const Cihaz &c : cihazlar)
    if (kullanilabilir(c) && !dizin.contains(c.cihazId))
      dizin.insert(c.cihazId, &c);
  std::vector<Alici> sonuc;
  for (const Grup &g : gruplar) {
    if (g.durum != u"aktif")
      continue;
    std::vector<Cihaz> toplanan;
    // An active member whose device is unknown here or not usable yields a null pointer and is
    // skipped.
    for (const GrupUyesi &u : uyeler(g.kumeId))
      if (u.durum == u"aktif")
        if (const Cihaz *c = dizin.value(u.cihazId))
          toplanan.push_back(*c);
    // A group with no usable device left is not offered at all.
    if (!toplanan.empty())
      sonuc.push_back(Alici::gruptan(g, std::move(toplanan)));
  }
  return sonuc;
}

std::optional<qsizetype> ayirac(const QString &metin) {
  // A backslash wins even when a slash comes earlier: "a/b\c" splits at 3, not 1.
  qsizetype i = metin.indexOf(u'\\');
  if (i < 0)
    i = metin.indexOf(u'/');
  if (i < 0)
    return std::nullopt;
  return i;
}

// Normal form for comparing names: " @Ali " becomes "ali". Only the first @ is removed, wherever
// it stands.
QString sade(const QString &metin) {
  QString t = metin.trimmed();
  const qsizetype i = t.indexOf(u'@');
  if (i >= 0)
    t.remove(i, 1);
  return t.toLower();
}

// Without a separator the whole command becomes search text. Otherwise the user part must match
// exactly and the device part may be any piece of the device's name, so "ali/tel" finds "Telefon"
// of user "Ali".
KomutCozumu komutAliciyiCoz(const QString &komut, bool hemen, const std::vector<Cihaz> &cihazlar) {
  KomutCozumu k;
  const std::optional<qsizetype> a = ayirac(komut);
  if (!a) {
    k.arama = komut.trimmed();
    return k;
  }
  const QString kullanici = sade(komut.left(*a));
  const QString cihaz = sade(komut.mid(*a + 1));
  if (cihaz.isEmpty()) {
    // "ali/": no device named; a search for the user.
    k.arama = komut.left(*a).trimmed();
    _gonderimYaz(QStringLiteral("Komut gönderim: \"%1\" cihaz adı boş → arama.").arg(komut));
    return k;
  }
  for (const Cihaz &c : cihazlar) {
    if (!kullanilabilir(c) || sade(c.kullaniciAdi) != kullanici || !sade(c.ad).contains(cihaz))
      continue;
    // The first match is kept, but counting goes on because the total decides below whether
    // sending at once is allowed.
    if (!k.cihaz)
      k.cihaz = c;
    ++k.eslesen;
  }
  if (!k.cihaz) {
    _gonderimYaz(QStringLiteral("Komut gönderim: \"%1\" eşleşmiş cihazlarda bulunamadı.").arg(komut));
    // Falls back to searching for the user part as typed, without the lowercasing used for
    // matching.
    k.arama = komut.left(*a).trimmed();
    return k;
  }
  // Two or more matches leave the first one selected but never send at once, since the command
  // does not say which device was meant.
  k.hemenGonder = hemen && k.eslesen == 1;
  _gonderimYaz(QStringLiteral("Komut gönderim: %1 seçildi (hemen=%2).")
                   .arg(k.cihaz->ad, k.hemenGonder ? QStringLiteral("true") : QStringLiteral("false")));
  if (hemen && k.eslesen > 1)
    _gonderimYaz(QStringLiteral("Komut gönderim: \"%1\" %2 cihazla eşleşti → hemen gönderilmiyor, ilki seçili.")
                     .arg(komut)
                     .arg(k.eslesen));
  return k;
}

qint64 toplamBoyut(const std::vector<PaylasilanOge> &ogeler) {
  qint64 t = 0;
  for (const PaylasilanOge &o : ogeler)
    t += o.boyut;
  return t;
}

QString ozetAdlari(const std::vector<PaylasilanOge> &ogeler) {
  if (ogeler.empty())
    return {};
  if (ogeler.size() == 1)
    return ogeler[0].ad;
  // Two names at most, then the count of the rest: five items give "a, b +3".
  QString s = ogeler[0].ad + QStringLiteral(", ") + ogeler[1].ad;
  if (ogeler.size() > 2)
    s += QStringLiteral(" +%1").arg(ogeler.size() - 2);
  return s;
}

std::vector<Hedef> duzlestir(const std::vector<Alici> &secim) {
  std::vector<Hedef> h;
  // Device ids already taken, shared by groups and single devices, so a device picked alone and
  // also through a group is sent to once; the earlier entry sets its place and label.
  QSet<QString> alinan;
  for (const Alici &a : secim) {
    if (a.grup) {
      for (const Cihaz &c : a.grupCihazlari)
        if (!alinan.contains(c.cihazId)) {
          alinan.insert(c.cihazId);
          h.push_back(Hedef{c, std::nullopt, cihazAdi(c)});
        }
    } else if (a.cihaz) {
      if (!alinan.contains(a.cihaz->cihazId)) {
        alinan.insert(a.cihaz->cihazId);
        h.push_back(Hedef{a.cihaz, std::nullopt, a.gorunenAd});
      }
    } else if (a.kullanici) {
      h.push_back(Hedef{std::nullopt, a.kullanici, a.gorunenAd});
    }
  }
  return h;
}

// Targets are handled one after another, and each adds to one counter: started, queued or failed.
// The arguments are taken by value so that they outlive the suspensions.
QCoro::Task<GonderimSonucu> gonder(QStringList dosyalar, std::vector<Hedef> hedefler, GonderimServisleri s,
                                   qint64 simdiUs, QDateTime olusturma) {
  GonderimSonucu r;
  const auto bekleyenYaz = [&](BekleyenGonderim g) -> QCoro::Task<bool> {
    // Returning false here makes the caller throw, so a send that could not be stored counts as
    // failed, not as queued.
    if (!s.bekleyenEkle) {
      birKezYaz(QStringLiteral("Gonderim: bekleyen gönderim servisi yok → gönderim kaydedilmedi."));
      co_return false;
    }
    auto y = s.bekleyenEkle(std::move(g));
    co_return co_await y;
  };
  const auto topluGonder = [&](QString cihazId) -> QCoro::Task<void> {
    // Thrown inside the coroutine, this surfaces at the caller's co_await and lands in the loop's
    // catch.
    if (!s.topluGonder)
      throw std::runtime_error("dosya aktarım servisi yok");
    auto g = s.topluGonder(dosyalar, cihazId);
    co_await g;
  };
  for (const Hedef &h : hedefler) {
    // The try sits inside the loop so that one target's failure does not stop the remaining ones.
    try {
      if (h.kullanici) {
        std::optional<Cihaz> c = s.eslesikCihaz ? s.eslesikCihaz(h.kullanici->kullaniciId) : std::nullopt;
        if (!c) {
          // The pairing request goes out only when the server is connected; the send is queued
          // either way.
          if (s.sunucuBagli && s.sunucuBagli() && s.eslesmeIste)
            s.eslesmeIste(h.kullanici->kullaniciId);
          BekleyenGonderim g;
          g.id = QString::number(simdiUs);
          g.dosyalar = dosyalar;
          g.kullaniciId = h.kullanici->kullaniciId;
          g.ad = h.kullanici->kullaniciAdi;
          g.olusturma = olusturma;
          auto y = bekleyenYaz(std::move(g));
          if (!co_await y)
            throw std::runtime_error("bekleyen gönderim yazılamadı");
          ++r.bekleyen;
        } else {
          auto g = topluGonder(c->cihazId);
          co_await g;
          ++r.baslayan;
        }
      } else if (h.cihaz) {
        // With no reachability service the device is taken as reachable and the transfer is tried
        // directly.
        if (s.ulasilabilir && !s.ulasilabilir(*h.cihaz)) {
          BekleyenGonderim g;
          // simdiUs is the same for the whole run, so the device id is appended to tell the
          // entries apart: 1000 and "d1" give "1000_d1".
          g.id = QString::number(simdiUs) + u'_' + h.cihaz->cihazId;
          g.dosyalar = dosyalar;
          g.cihazId = h.cihaz->cihazId;
          g.ad = h.gorunenAd;
          g.olusturma = olusturma;
          auto y = bekleyenYaz(std::move(g));
          if (!co_await y)
            throw std::runtime_error("bekleyen gönderim yazılamadı");
          ++r.bekleyen;
        } else {
          auto g = topluGonder(h.cihaz->cihazId);
          co_await g;
          ++r.baslayan;
        }
      }
    } catch (...) {
      ++r.basarisiz;
      _gonderimYaz(QStringLiteral("%1 için gönderim başarısız: %2").arg(h.gorunenAd, hataMetni(std::current_exception())));
    }
  }
  co_return r;
}

} // namespace kavilo::gonderim_bicim
