/*
 * Holds the pieces for playing a paired device's item: where its cached data goes, which road to
 * try next, the LAN address, and the life of a whole stream. kaydet takes over a stream that is
 * already started, waits for its length and puts its source on the loopback server. birak undoes
 * this, and kaydet calls it itself when it fails; after a success the caller has to.
 */
#include "ekranlar/goruntuleyici/uzak_butun_akis.h"

#include "cekirdek/buyuyen_akis_kaynagi.h"
#include "platform/uygulama_klasorleri.h"
#include "servisler/internet/internet_senkron_servisi.h"
#include "servisler/lan_ag/lan_ag_servisi.h"
#include "servisler/senkron/uzak_erisim_durumu.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavilo::uzak_akis {

QString klasor(const QString &ad, const QString &cihazId) {
  const QString destek = klasorler::destek();
  if (destek.isEmpty())
    return {};
  const QString k = destek + u'/' + ad + u'/' + cihazId;
  // The permissions are set on each call, so a folder that already existed is narrowed too. If
  // that fails the folder is not used.
  if (!QDir().mkpath(k) ||
      !QFile::setPermissions(k, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
    return {};
  return k;
}

QString guvenliUzanti(const QString &dosyaAdi) {
  static const QRegularExpression desen(u"^\\.[A-Za-z0-9]{1,10}$"_s);
  const qsizetype nokta = dosyaAdi.lastIndexOf(u'.');
  // Refuses names without a dot and names whose only dot comes first, such as ".mp4".
  // "film.tar.gz" gives ".gz", and "film.m p4" gives nothing because of the space.
  if (nokta <= 0)
    return {};
  const QString u = dosyaAdi.mid(nokta);
  return desen.match(u).hasMatch() ? u : QString();
}

// Each answer lies further down the enum than the road that ended, so the caller's loop runs out
// of roads. An SD video whose roads all fail to start goes lan, parcali, akis, soruluIndirme, then
// yok.
Yol sonrakiYol(Yol yol, Sonuc sonuc, bool hd) {
  if (sonuc == Sonuc::acildi || sonuc == Sonuc::vazgecildi)
    return Yol::yok;
  switch (yol) {
  case Yol::lan:
    return sonuc != Sonuc::baslamadi && hd ? Yol::indirme : Yol::parcali;
  case Yol::parcali:
    return sonuc != Sonuc::baslamadi && hd ? Yol::soruluIndirme : Yol::akis;
  case Yol::akis:
    if (sonuc == Sonuc::baslamadi)
      return Yol::soruluIndirme;
    return sonuc == Sonuc::oynamadiTam ? Yol::akisDosyasi : Yol::indirme;
  case Yol::akisDosyasi:
    return Yol::indirme;
  case Yol::soruluIndirme:
  case Yol::indirme:
  case Yol::yok:
    break;
  }
  return Yol::yok;
}

std::optional<LanAdresi> lanAdresi(const Cihaz &c, const QString &rota, const QString &uuid) {
  if (c.guvenToken.isEmpty() || !LanAgServisi::cihazLanUzerindeMi(c.cihazId))
    return std::nullopt;
  // The address seen live wins over the one stored in the row.
  const QString host = LanAgServisi::canliIp(c.cihazId).value_or(c.sonIp);
  const QHostAddress adres(host);
  if (adres.isNull() || UzakLanErisimDurumu::lanAtlanmali(c.cihazId, host))
    return std::nullopt;
  // An IPv6 address needs brackets in a URL, or its colons would run into the port. `adres` keeps
  // the plain form.
  const QString konak =
      adres.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + adres.toString() + u']' : adres.toString();
  return LanAdresi{u"http://%1:34804/%2/%3?token=%4"_s.arg(konak, rota, uuid,
                                                            QString::fromLatin1(QUrl::toPercentEncoding(c.guvenToken))),
                   adres.toString(), host};
}

// The arguments are taken by value, since they are used after the wait, when the caller's own may
// be gone.
QCoro::Task<std::optional<ButunAkis>> kaydet(QString uuid, QString yol, YerelAkisSunucusu::Rota rota,
                                             std::function<bool()> istenir, QString ad) {
  std::optional<qint64> boyut;
  if (internetSenkron) {
    QCoro::Task<std::optional<qint64>> bekle = internetSenkron->akisBoyutuBekle(uuid);
    boyut = co_await std::move(bekle);
  }
  std::shared_ptr<BuyuyenAkisKaynagi> kaynak = internetSenkron ? internetSenkron->akisKaynagi(uuid) : nullptr;
  // Checked after the wait, because the page may have moved on and the services may have gone
  // during it.
  if (!istenir() || !boyut || !kaynak || !yerelAkis) {
    qInfo().noquote() << ad + u"akışın boyutu gelmedi."_s;
    birak(uuid, yol, rota);
    co_return std::nullopt;
  }
  yerelAkis->kaynakKoy(rota, uuid, kaynak);
  co_return ButunAkis{std::move(kaynak), *boyut, yerelAkis->url(rota, uuid)};
}

void birak(const QString &uuid, const QString &yol, YerelAkisSunucusu::Rota rota) {
  // Off the route first, so the server stops offering the source before the stream ends and its
  // file goes.
  if (yerelAkis)
    yerelAkis->kaynakKaldir(rota, uuid);
  if (internetSenkron)
    internetSenkron->akisUnut(uuid);
  QFile::remove(yol);
}

} // namespace kavilo::uzak_akis
