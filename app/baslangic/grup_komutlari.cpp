/*
 * Turns one text line into a call on the group service, the database or the signalling client and
 * reports the outcome as one JSON object through the caller's callback. grupKomutuCalistir splits
 * the line, picks the command by its first word and word count, and starts a coroutine in the
 * background, so it returns before the answer is written and a later command may be answered
 * first. The coroutines look up the service when they run and still answer when it is absent.
 * Separately, grupKomutlariniBaslat subscribes once to the incoming signals and prints those of
 * the groups.
 */
#include "baslangic/grup_komutlari.h"

#include "cekirdek/gorev.h"
#include "servisler/grup/grup_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

using GrupYazici = std::function<void(const QJsonObject &)>;

const QString kGrupKomutBileseni = u"GrupKomutlari"_s;

// Decoding skips characters outside the Base64 alphabet instead of failing, so a mistyped word
// gives a wrong or empty text and no error. Example: "QWxp" becomes "Ali".
QString _b64(const QString &s) { return QString::fromUtf8(QByteArray::fromBase64(s.toLatin1())); }

// An empty Hata means success and becomes JSON null, so "hata" is present in the answer either
// way.
QJsonValue _hata(const GrupServisi::Hata &h) { return h ? QJsonValue(*h) : QJsonValue(QJsonValue::Null); }

// Takes its arguments by value, as do the coroutines below: they go on after grupKomutuCalistir
// has returned and its word list is gone. The error narrows step by step: "grup_yok" without the
// service or database, "gecersiz" when no record has this id, else what davetYanitla returned.
QCoro::Task<void> _yanitla(QString kayitId, bool kabul, GrupYazici yaz) {
  GrupServisi::Hata h = u"grup_yok"_s;
  if (GrupServisi *g = GrupServisi::ornek(); g && db) {
    auto oku = db->iletisim().iletisimKaydiGetir(kayitId);
    const auto k = co_await oku;
    h = u"gecersiz"_s;
    // Asked for again because the read above suspends, and the service may have gone by the time
    // it resumes.
    if (k && GrupServisi::ornek()) {
      auto is = GrupServisi::ornek()->davetYanitla(*k, kabul);
      h = co_await is;
    }
  }
  yaz({{u"olay"_s, u"grupYanit"_s}, {u"kayit"_s, kayitId}, {u"hata"_s, _hata(h)}});
}

// "alici" is the number the service returns, and 0 when there is no service.
QCoro::Task<void> _gonder(QString kume, QStringList dosyalar, GrupYazici yaz) {
  int n = 0;
  if (GrupServisi *g = GrupServisi::ornek()) {
    auto is = g->gonder(kume, dosyalar);
    n = co_await is;
  }
  yaz({{u"olay"_s, u"grupGonderildi"_s}, {u"kumeId"_s, kume}, {u"alici"_s, n}});
}

QCoro::Task<void> _ifade(QString kume, QString icerik, GrupYazici yaz) {
  int n = 0;
  if (GrupServisi *g = GrupServisi::ornek()) {
    // The prefix decides which of the two arguments is filled, and the other stays empty: "if_07"
    // goes out as the code, any other text as emoji.
    const bool kod = icerik.startsWith(u"if_"_s);
    auto is = g->ifadeGonder(kume, kod ? icerik : QString(), kod ? QString() : icerik);
    n = co_await is;
  }
  yaz({{u"olay"_s, u"grupIfade"_s}, {u"kumeId"_s, kume}, {u"alici"_s, n}});
}

// p starts at the operation's name, so p[1] is the group for every operation but "kur". Each
// branch checks the word count before it indexes p; a wrong count ends in the last branch as
// "gecersiz", just like an unknown name.
QCoro::Task<void> _islem(QStringList p, GrupYazici yaz) {
  const QString islem = p.value(0);
  QJsonObject c{{u"olay"_s, u"grupIslem"_s}, {u"islem"_s, islem}};
  GrupServisi *g = GrupServisi::ornek();
  if (!g) {
    c.insert(u"hata"_s, u"grup_yok"_s);
    yaz(c);
    co_return;
  }
  const QString kume = p.value(1);
  c.insert(u"kumeId"_s, kume);
  GrupServisi::Hata h;
  // Here p[1] is the type, and at least one device must follow the icon, hence five words. The
  // "kumeId" filled in above holds that type for now, so it is overwritten with the new group's
  // id, or null when none was made.
  if (islem == u"kur"_s && p.size() >= 5) {
    auto is = g->grupKur(_b64(p[2]), _b64(p[3]), p[1], p.mid(4));
    const GrupSonucu s = co_await is;
    h = s.hata;
    c.insert(u"kumeId"_s, s.kumeId ? QJsonValue(*s.kumeId) : QJsonValue(QJsonValue::Null));
  } else if (islem == u"davet"_s && p.size() == 3) {
    auto is = g->davetEt(kume, p[2]);
    h = (co_await is).hata;
  } else if (islem == u"geri"_s && p.size() == 3) {
    auto is = g->davetiGeriCek(kume, p[2]);
    h = co_await is;
  } else if (islem == u"ayril"_s && p.size() == 2) {
    // Neither this call nor arsivSil below hands back an error here, so h stays empty and "hata"
    // is null once they finish.
    auto is = g->ayril(kume);
    co_await is;
  } else if (islem == u"cikar"_s && p.size() == 3) {
    auto is = g->cikar(kume, p[2]);
    h = co_await is;
  } else if (islem == u"yonetici"_s && p.size() == 4) {
    auto is = g->yoneticiYap(kume, p[2], p[3] == u"evet"_s);
    h = co_await is;
  } else if (islem == u"devret"_s && p.size() == 3) {
    auto is = g->kurucuDevret(kume, p[2]);
    h = co_await is;
  } else if (islem == u"ad"_s && p.size() == 4) {
    auto is = g->adDegistir(kume, _b64(p[2]), _b64(p[3]));
    h = co_await is;
  } else if (islem == u"sil"_s && p.size() == 2) {
    auto is = g->grupSil(kume);
    h = co_await is;
  } else if (islem == u"arsiv"_s && p.size() == 2) {
    auto is = g->arsivSil(kume);
    co_await is;
  } else if (islem == u"goster"_s && p.size() == 2 && db) {
    // Without a database this branch is not taken and the answer is "gecersiz". A missing row is
    // no error: it shows as "<yok>" with an empty name and version 0.
    auto satirOku = db->iletisim().grupGetir(kume);
    const std::optional<Grup> satir = co_await satirOku;
    auto uyeOku = db->iletisim().grupUyeleriGetir(kume);
    const std::vector<GrupUyesi> uyeler = co_await uyeOku;
    QJsonArray l;
    for (const GrupUyesi &u : uyeler)
      l.append(u.cihazId + u':' + u.rol + u':' + u.durum);
    c.insert(u"durum"_s, satir ? satir->durum : u"<yok>"_s);
    c.insert(u"ad"_s, satir ? satir->ad : QString());
    c.insert(u"surum"_s, satir ? satir->surum : 0);
    c.insert(u"uyeler"_s, l);
  } else {
    h = u"gecersiz"_s;
  }
  c.insert(u"hata"_s, _hata(h));
  yaz(c);
}

// The row, its members and the held signed state with its digest.
QCoro::Task<void> _goster(QString kume, GrupYazici yaz) {
  // Starts from "<yok>", which stays when the database or the row is missing. The other keys
  // appear only as far as the data reaches: "uyeler" with a database, "ad" and "surum" with a row,
  // "ozet" and "imzali" when the stored state can be read.
  QJsonObject c{{u"olay"_s, u"grupGoster"_s}, {u"kumeId"_s, kume}, {u"durum"_s, u"<yok>"_s}};
  if (db) {
    auto satirOku = db->iletisim().grupGetir(kume);
    const std::optional<Grup> satir = co_await satirOku;
    auto uyeOku = db->iletisim().grupUyeleriGetir(kume);
    const std::vector<GrupUyesi> uyeler = co_await uyeOku;
    QJsonArray l;
    for (const GrupUyesi &u : uyeler)
      l.append(u.cihazId + u':' + u.rol + u':' + u.durum);
    c.insert(u"uyeler"_s, l);
    if (satir) {
      c.insert(u"durum"_s, satir->durum);
      c.insert(u"ad"_s, satir->ad);
      c.insert(u"surum"_s, satir->surum);
      if (const auto i = ImzaliGrupDurumu::coz(satir->imzaliDurum.toUtf8())) {
        c.insert(u"ozet"_s, i->d.ozet());
        c.insert(u"imzali"_s, i->toJson());
      }
    }
  }
  yaz(c);
}

} // namespace

void grupKomutlariniBaslat(const GrupYazici &yaz) {
  static bool basladi = false;
  // The flag is set before the client is tested, so a first call made without internetEslesme uses
  // up the only start. Call this after the client exists.
  if (std::exchange(basladi, true) || !internetEslesme)
    return;
  // Static, so that the subscription outlives this function; the callback is copied into the
  // listener for the same reason.
  static Abonelik sinyaller;
  sinyaller = internetEslesme->webrtcSinyalleri().dinle(internetEslesme, [yaz](const WebrtcSinyal &s) {
    const QString asama = s.veri.value(u"asama"_s).toString();
    if (!asama.startsWith(u"grup_"_s))
      return;
    QJsonObject o{{u"olay"_s, u"grupSinyali"_s},
                  {u"gonderenCihazId"_s, s.gonderenCihazId},
                  {u"asama"_s, asama},
                  {u"kume"_s, s.veri.value(u"kume"_s)}};
    // The carried state's version and digest when it reads (what the rules would judge).
    if (const auto i = ImzaliGrupDurumu::coz(s.veri.value(u"durum"_s))) {
      // Overwrites the "kume" taken from the signal's own field with the one inside the state.
      o.insert(u"kume"_s, i->d.kume);
      o.insert(u"surum"_s, i->d.surum);
      o.insert(u"ozet"_s, i->d.ozet());
    }
    yaz(o);
  });
}

// True means the command was recognised and started, not that it succeeded; failures show only in
// the JSON answer. A known command with a wrong word count gives false.
bool grupKomutuCalistir(const QString &satir, const GrupYazici &yaz) {
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() < 2)
    return false;
  const QString &k = p[0];
  if (k == u"grup-yanitla"_s && p.size() == 3)
    arkaPlandaBaslat(_yanitla(p[1], p[2] == u"evet"_s, yaz), kGrupKomutBileseni);
  else if (k == u"grup-gonder"_s && p.size() >= 3)
    arkaPlandaBaslat(_gonder(p[1], p.mid(2), yaz), kGrupKomutBileseni);
  else if (k == u"grup-ifade"_s && p.size() == 3)
    arkaPlandaBaslat(_ifade(p[1], p[2], yaz), kGrupKomutBileseni);
  else if (k == u"grup-goster"_s && p.size() == 2)
    arkaPlandaBaslat(_goster(p[1], yaz), kGrupKomutBileseni);
  else if (k == u"grup-sinyal"_s && p.size() >= 3) {
    // A literal signal, as typed, straight to the signalling client.
    const QJsonObject veri = QJsonDocument::fromJson(satir.section(u' ', 2).toUtf8()).object();
    // The object was cut from the raw line, not from p, so blanks inside the JSON survive. That
    // cut counts every blank, so exactly one must stand before and after the device. Text that is
    // no JSON object gives an empty one, which is not sent and is answered with "ok" false.
    if (internetEslesme && !veri.isEmpty())
      internetEslesme->webrtcSinyalGonder(p[1], veri);
    yaz({{u"olay"_s, u"grupSinyalGitti"_s}, {u"cihazId"_s, p[1]}, {u"ok"_s, internetEslesme && !veri.isEmpty()}});
  } else if (k == u"grup-islem"_s)
    arkaPlandaBaslat(_islem(p.mid(1), yaz), kGrupKomutBileseni);
  else
    return false;
  return true;
}

} // namespace kavilo
