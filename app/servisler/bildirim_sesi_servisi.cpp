/*
 * Keeps the chosen notification sound in memory and in the preference store, and plays sounds
 * through one libmpv player. baslat has to run before sesSec can store a choice; playing works
 * without it, using the default. A sound goes from the built-in resource to a cache file and from
 * there to the player, which is made only when the first file is ready.
 */
#include "servisler/bildirim_sesi_servisi.h"

#include "cekirdek/denetim.h"
#include "platform/atomik_dosya.h"
#include "platform/mpv_oynatici.h"
#include "platform/tercih_deposu.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QStandardPaths>

namespace kavilo {

namespace {

const QString kAnahtar = QStringLiteral("bildirim_sesi");

struct Durum {
  bool basladi = false;
  QString secilen = BildirimSesiServisi::kVarsayilan;
  QPointer<TercihDeposu> depo;
  QPointer<MpvOynatici> oynatici;
  // Set when the player could not be made, so that creation is tried only once per process.
  bool oynaticiOlmadi = false;
  QString sonCalinan;
  int calinan = 0;
};

Durum &durum() {
  static Durum d;
  return d;
}

// The sound's file for libmpv: the built-in one copied into the cache folder (once per
// run; a copy left by an earlier run is written anew, so a changed file reaches the disk).
std::optional<QString> _dosya(const QString &ad) {
  static QHash<QString, QString> hazir;
  // Copied again when the cache folder was emptied meanwhile.
  if (auto it = hazir.constFind(ad); it != hazir.cend() && QFileInfo::exists(*it))
    return *it;
  QFile kaynak(BildirimSesiServisi::kaynakYolu(ad));
  if (!kaynak.open(QIODevice::ReadOnly))
    return std::nullopt;
  const QString klasor = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/ses");
  if (!QDir().mkpath(klasor))
    return std::nullopt;
  const QString yol = klasor + QStringLiteral("/") + QFileInfo(kaynak.fileName()).fileName();
  QString hata;
  if (!atomikYaz(yol, kaynak.readAll(), false, &hata))
    return std::nullopt;
  // Remembered only after the write succeeded, so a failed copy is tried again at the next sound.
  hazir.insert(ad, yol);
  return yol;
}

MpvOynatici *_oynatici() {
  Durum &d = durum();
  if (d.oynatici || d.oynaticiOlmadi)
    return d.oynatici;
  auto s = MpvOynatici::yalitimSecenekleri();
  // "idle" keeps libmpv running with no file loaded, so the one player can take the next sound;
  // "vid" and "vo" keep it from opening a window.
  s.insert(s.end(),
           {{"vid", "no"}, {"vo", "null"}, {"audio-display", "no"}, {"idle", "yes"}, {"audio-client-name", "kavilo"}});
  const QByteArray ao = qgetenv("KAVILO_MPV_AO");
  if (!ao.isEmpty())
    s.emplace_back("ao", ao);
  auto *o = new MpvOynatici(QCoreApplication::instance());
  QString hata;
  if (!o->olustur(s, &hata)) {
    delete o;
    d.oynaticiOlmadi = true;
    qWarning().noquote() << QStringLiteral("BildirimSesi: oynatıcı kurulamadı: ") + hata;
    return nullptr;
  }
  // Kept only once olustur has succeeded, so a half-made player is never handed out. Its parent is
  // the application object; the QPointer turns null when that deletes it.
  d.oynatici = o;
  return o;
}

} // namespace

const QStringList &BildirimSesiServisi::sesler() {
  static const QStringList l{QStringLiteral("bag_marimba"),
                             QStringLiteral("bag_ud"),
                             QStringLiteral("halka_marimba"),
                             QStringLiteral("halka_ud"),
                             QStringLiteral("kavusma_marimba"),
                             QStringLiteral("kavusma_ud"),
                             kSistem};
  return l;
}

void BildirimSesiServisi::baslat(TercihDeposu &depo) {
  Durum &d = durum();
  if (d.basladi)
    return;
  // Set before the read, so a second call returns above and cannot swap the store or undo a choice
  // made since.
  d.basladi = true;
  d.depo = &depo;
  const std::optional<QString> kayitli = depo.metin(kAnahtar);
  if (kayitli && sesler().contains(*kayitli))
    d.secilen = *kayitli;
}

QString BildirimSesiServisi::secilen() { return durum().secilen; }

QCoro::Task<void> BildirimSesiServisi::sesSec(QString ad) {
  Durum &d = durum();
  if (!sesler().contains(ad) || ad == d.secilen)
    co_return;
  // The choice counts in memory before it is saved, so it holds for this run even without a store
  // or when the write fails.
  d.secilen = ad;
  if (!d.depo) {
    birKezYaz(QStringLiteral("BildirimSesi: tercih deposu yok → seçim saklanmadı."));
    co_return;
  }
  auto g = d.depo->metinYaz(kAnahtar, ad);
  if (!co_await g)
    qWarning().noquote() << QStringLiteral("BildirimSesi: seçim kaydedilemedi.");
}

void BildirimSesiServisi::sesCal(std::optional<QString> ad) {
  const QString ses = ad.value_or(durum().secilen);
  if (ses == kSistem || !sesler().contains(ses))
    return;
  const std::optional<QString> dosya = _dosya(ses);
  if (!dosya) {
    qWarning().noquote() << QStringLiteral("BildirimSesi: ses dosyası hazırlanamadı: ") + ses;
    return;
  }
  MpvOynatici *o = _oynatici();
  if (!o)
    return;
  QString hata;
  if (!o->dosyaYukle(*dosya, &hata)) {
    qWarning().noquote() << QStringLiteral("BildirimSesi: çalınamadı: ") + hata;
    return;
  }
  // The pause property of mpv outlives a file, so it is cleared for the new sound to start.
  o->ozellikAyarla("pause", false);
  // Counted once the player has accepted the file, which does not say that it was heard to the
  // end.
  durum().sonCalinan = *dosya;
  ++durum().calinan;
}

QString BildirimSesiServisi::kaynakYolu(const QString &ad) {
  return QStringLiteral(":/assets/ses/kavilo_ses_") + ad + QStringLiteral(".wav");
}

QString BildirimSesiServisi::sonCalinan() { return durum().sonCalinan; }
int BildirimSesiServisi::calinanSayisi() { return durum().calinan; }

// The player and its failure flag stay as they are: after a reset no second player is made and a
// failed creation is not repeated.
void BildirimSesiServisi::sifirla() {
  Durum &d = durum();
  d.basladi = false;
  d.secilen = kVarsayilan;
  d.depo = nullptr;
  d.sonCalinan.clear();
  d.calinan = 0;
}

} // namespace kavilo
