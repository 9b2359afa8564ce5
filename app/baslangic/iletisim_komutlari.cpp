/*
 * Maps one text line to a call on the conversation, blocking or file transfer service, or straight
 * to the signalling client, and writes the result as one JSON object through the caller's
 * callback. iletisimKomutuCalistir checks the command word and its word count, then starts a
 * background coroutine that awaits the service and answers later, so answers need not follow the
 * order of the commands. When a service is absent, the command coroutines still answer, with the
 * start value of their result. iletisimKomutlariniBaslat adds the events nobody asked for:
 * arriving conversation signals and the service's readiness.
 */
#include "baslangic/iletisim_komutlari.h"

#include "cekirdek/gorev.h"
#include "servisler/iletisim/engel_servisi.h"
#include "servisler/iletisim/iletisim_mesajlari.h"
#include "servisler/iletisim/iletisim_servisi.h"
#include "servisler/internet/internet_dosya_transfer_servisi.h"
#include "servisler/internet/internet_eslesme_servisi.h"
#include "veritabani/iletisim_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

using Yazici = std::function<void(const QJsonObject &)>;

const QString kBilesen = u"IletisimKomutlari"_s;

// The arguments are copies because the coroutine outlives the call that started it, and with it
// the split line. This holds for the coroutines below too. "kayit" is 0 when the service is
// absent.
QCoro::Task<void> _gonder(QString cihaz, QStringList dosyalar, Yazici yaz) {
  int n = 0;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->gonder(cihaz, dosyalar);
    n = co_await g;
  }
  yaz({{u"olay"_s, u"gonderildi"_s}, {u"cihazId"_s, cihaz}, {u"kayit"_s, n}});
}

// "ok" is false both when the service is absent and when indir itself returns false; the answer
// does not tell the two apart.
QCoro::Task<void> _indir(QString cihaz, QStringList ids, Yazici yaz) {
  bool ok = false;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->indir(cihaz, ids);
    ok = co_await g;
  }
  yaz({{u"olay"_s, u"indir"_s}, {u"cihazId"_s, cihaz}, {u"ok"_s, ok}});
}

QCoro::Task<void> _reddet(QString cihaz, QStringList ids, Yazici yaz) {
  int n = 0;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->reddet(cihaz, ids);
    n = co_await g;
  }
  yaz({{u"olay"_s, u"reddet"_s}, {u"cihazId"_s, cihaz}, {u"sayi"_s, n}});
}

QCoro::Task<void> _kayitlar(QString cihaz, Yazici yaz) {
  QJsonArray l;
  if (db) {
    // Without a database the list stays empty, which looks the same as a device with no records.
    // grupDahil has to be set for records that belong to a group to be listed with the device's
    // own.
    IletisimSorgulari::IletisimSorgusu s;
    s.esCihazId = cihaz;
    s.grupDahil = true;
    auto sorgu = db->iletisim().iletisimSorgu(s);
    const std::vector<IletisimKaydi> kayitlar = co_await sorgu;
    for (const IletisimKaydi &k : kayitlar)
      l.append(QJsonObject{{u"id"_s, k.id},
                           {u"yon"_s, k.yon},
                           {u"durum"_s, k.durum},
                           {u"tur"_s, k.tur},
                           {u"grupId"_s, k.grupId},
                           {u"dosyaAdi"_s, k.dosyaAdi},
                           {u"boyut"_s, k.boyut},
                           {u"indirIstendi"_s, k.indirIstendi},
                           {u"icerik"_s, k.icerik},
                           {u"yerelYol"_s, k.yerelYol},
                           {u"zaman"_s, k.zaman.toMSecsSinceEpoch()}});
  }
  yaz({{u"olay"_s, u"kayitlar"_s}, {u"cihazId"_s, cihaz}, {u"kayitlar"_s, l}});
}

QCoro::Task<void> _engelle(QString cihaz, Yazici yaz) {
  bool ok = false;
  if (EngelServisi *e = EngelServisi::ornek()) {
    auto g = e->kisiyiEngelle(cihaz);
    ok = co_await g;
  }
  yaz({{u"olay"_s, u"engellendi"_s}, {u"cihazId"_s, cihaz}, {u"ok"_s, ok}});
}

// Takes the id of the block itself, which need not be a device's, and therefore echoes it as "id"
// and not as "cihazId".
QCoro::Task<void> _engelKaldir(QString id, Yazici yaz) {
  bool ok = false;
  if (EngelServisi *e = EngelServisi::ornek()) {
    auto g = e->engeliKaldir(id);
    ok = co_await g;
  }
  yaz({{u"olay"_s, u"engelKaldirildi"_s}, {u"id"_s, id}, {u"ok"_s, ok}});
}

QCoro::Task<void> _bildir(QString cihaz, QString sebep, Yazici yaz) {
  QString durum = u"gecersiz"_s;
  if (EngelServisi *e = EngelServisi::ornek()) {
    auto g = e->bildir(cihaz, sebep);
    const EngelServisi::Bildirim b = co_await g;
    // Only the two named outcomes get their own word; any other value, like an absent service, is
    // reported as "gecersiz".
    durum = b == EngelServisi::Bildirim::gonderildi ? u"gonderildi"_s
            : b == EngelServisi::Bildirim::sirada   ? u"sirada"_s
                                                    : u"gecersiz"_s;
  }
  yaz({{u"olay"_s, u"bildirildi"_s}, {u"cihazId"_s, cihaz}, {u"durum"_s, durum}});
}

// grup names the batch to send again, the "grupId" that "kayitlar" prints, not a group of people.
QCoro::Task<void> _tekrar(QString cihaz, QString grup, Yazici yaz) {
  int n = 0;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->tekrarGonder(cihaz, grup);
    n = co_await g;
  }
  yaz({{u"olay"_s, u"tekrar"_s}, {u"cihazId"_s, cihaz}, {u"sayi"_s, n}});
}

QCoro::Task<void> _ifade(QString cihaz, QString icerik, Yazici yaz) {
  bool ok = false;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    // The conditional below yields the field itself, not a copy, so the assignment fills exactly
    // one of the two: "if_07" goes to ifadeKodu, any other text to emojiler. The other keeps its
    // default.
    IletisimServisi::IfadeSecenekleri se;
    (icerik.startsWith(u"if_"_s) ? se.ifadeKodu : se.emojiler) = icerik;
    auto g = s->ifadeGonder(cihaz, se);
    ok = co_await g;
  }
  yaz({{u"olay"_s, u"ifade"_s}, {u"cihazId"_s, cihaz}, {u"ok"_s, ok}});
}

// The answer carries no result: "silindi" says that the call has finished, or that there was no
// service to call.
QCoro::Task<void> _sil(QString cihaz, QStringList ids, bool herIkisi, Yazici yaz) {
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->sil(cihaz, ids, herIkisi);
    co_await g;
  }
  yaz({{u"olay"_s, u"silindi"_s}, {u"cihazId"_s, cihaz}});
}

// Goes to the transfer service directly, past IletisimServisi, so the offer carries whatever
// record id and file name the command gave. The name is passed apart from the path and may differ
// from it.
QCoro::Task<void> _dosyaTeklif(QString cihaz, QString dosya, QString ad, QString kayit, Yazici yaz) {
  bool ok = false;
  if (internetDosyaTransfer) {
    // An exception from the transfer counts as a failed offer. Without the catch it would leave
    // the coroutine before the answer is written, and a script waiting for "dosyaTeklif" would get
    // none.
    try {
      auto g = internetDosyaTransfer->dosyaGonder(dosya, cihaz, QJsonObject{{u"iletisimId"_s, kayit}}, ad);
      ok = (co_await std::move(g)).has_value();
    } catch (...) {
    }
  }
  yaz({{u"olay"_s, u"dosyaTeklif"_s}, {u"cihazId"_s, cihaz}, {u"ok"_s, ok}});
}

QCoro::Task<void> _tasi(QStringList ids, Yazici yaz) {
  int n = 0;
  if (IletisimServisi *s = IletisimServisi::ornek()) {
    auto g = s->galeriyeTasi(ids);
    n = co_await g;
  }
  yaz({{u"olay"_s, u"tasindi"_s}, {u"sayi"_s, n}});
}

// Unlike the commands, this prints nothing at all when the service is absent. Otherwise it
// suspends until dbHazirBekle ends and passes its result on as "ok", so the event can also report
// a failed start.
QCoro::Task<void> _hazir(Yazici yaz) {
  IletisimServisi *s = IletisimServisi::ornek();
  if (!s)
    co_return;
  auto bekle = s->dbHazirBekle();
  const bool hazir = co_await bekle;
  yaz({{u"olay"_s, u"iletisimHazir"_s}, {u"ok"_s, hazir}});
}

} // namespace

// Returns true once a command is recognised, whatever becomes of it, and false for an unknown word
// or a wrong word count, so that the caller can try the line elsewhere. Words are split at blanks,
// so a file path holding a blank would arrive as two.
bool iletisimKomutuCalistir(const QString &satir, const Yazici &yaz) {
  const QStringList p = satir.split(u' ', Qt::SkipEmptyParts);
  if (p.size() < 2)
    return false;
  const QString &k = p[0];
  if (k == u"gonder"_s && p.size() >= 3) {
    arkaPlandaBaslat(_gonder(p[1], p.mid(2), yaz), kBilesen);
  } else if (k == u"indir"_s && p.size() >= 3) {
    arkaPlandaBaslat(_indir(p[1], p.mid(2), yaz), kBilesen);
  } else if (k == u"reddet"_s && p.size() >= 3) {
    arkaPlandaBaslat(_reddet(p[1], p.mid(2), yaz), kBilesen);
  } else if (k == u"iletisim"_s && p.size() >= 3) {
    // Cut from the raw line, so blanks inside the JSON are kept; rejoining p would shrink runs of
    // them. Each blank counts in this cut, so only one may stand on either side of the device.
    const QJsonObject veri = QJsonDocument::fromJson(satir.section(u' ', 2).toUtf8()).object();
    if (internetEslesme)
      internetEslesme->webrtcSinyalGonder(p[1], veri);
    yaz({{u"olay"_s, u"iletisimGitti"_s}, {u"cihazId"_s, p[1]}, {u"ok"_s, internetEslesme && !veri.isEmpty()}});
  } else if (k == u"kayitlar"_s && p.size() == 2) {
    arkaPlandaBaslat(_kayitlar(p[1], yaz), kBilesen);
  } else if (k == u"engelle"_s && p.size() == 2) {
    arkaPlandaBaslat(_engelle(p[1], yaz), kBilesen);
  } else if (k == u"engel-kaldir"_s && p.size() == 2) {
    arkaPlandaBaslat(_engelKaldir(p[1], yaz), kBilesen);
  } else if (k == u"tekrar"_s && p.size() == 3) {
    arkaPlandaBaslat(_tekrar(p[1], p[2], yaz), kBilesen);
  } else if (k == u"ifade"_s && p.size() == 3) {
    arkaPlandaBaslat(_ifade(p[1], p[2], yaz), kBilesen);
  } else if (k == u"sil"_s && p.size() >= 3) {
    QStringList ids = p.mid(2);
    // removeAll returns how many it took out, so the flag may stand anywhere after the device and
    // never reaches the service as an id. Example: "sil c1 7 --ikisi 9" gives the ids 7 and 9 with
    // herIkisi true.
    const bool herIkisi = ids.removeAll(u"--ikisi"_s) > 0;
    arkaPlandaBaslat(_sil(p[1], ids, herIkisi, yaz), kBilesen);
  } else if (k == u"tasi"_s && p.size() >= 2) {
    arkaPlandaBaslat(_tasi(p.mid(1), yaz), kBilesen);
  } else if (k == u"dosya-teklif"_s && p.size() == 5) {
    // The name travels as Base64 because a blank in it would change the word count, which must be
    // exactly five.
    const QString ad = QString::fromUtf8(QByteArray::fromBase64(p[3].toLatin1()));
    arkaPlandaBaslat(_dosyaTeklif(p[1], p[2], ad, p[4], yaz), kBilesen);
  } else if (k == u"bildir"_s && p.size() == 3) {
    arkaPlandaBaslat(_bildir(p[1], p[2], yaz), kBilesen);
  } else {
    return false;
  }
  return true;
}

void iletisimKomutlariniBaslat(const Yazici &yaz) {
  static bool basladi = false;
  // The flag is raised even when internetEslesme is still null, and later calls then return at
  // once, so the signalling client must exist before the first call.
  if (std::exchange(basladi, true) || !internetEslesme)
    return;
  // Static, so that listening goes on after this function returns.
  static Abonelik sinyaller;
  sinyaller = internetEslesme->webrtcSinyalleri().dinle(internetEslesme, [yaz](const WebrtcSinyal &s) {
    const QString asama = s.veri.value(u"asama"_s).toString();
    if (!asama.startsWith(u"iletisim_"_s))
      return;
    // A signal lacking a field is still printed: unreadable ids become an empty list, a missing
    // "kayitlar" counts as 0 and a missing "durum" is an empty string.
    yaz({{u"olay"_s, u"iletisimSinyali"_s},
         {u"gonderenCihazId"_s, s.gonderenCihazId},
         {u"asama"_s, asama},
         {u"ids"_s, QJsonArray::fromStringList(iletisim::idlerOku(s.veri).value_or(QStringList()))},
         {u"kayitSayisi"_s, s.veri.value(u"kayitlar"_s).toArray().size()},
         {u"durum"_s, s.veri.value(u"durum"_s).toString()}});
  });
  // Started after the subscription, so signals that arrive while the service is still getting
  // ready are printed too.
  arkaPlandaBaslat(_hazir(yaz), kBilesen);
}

} // namespace kavilo
