/*
 * Looks up the user's known folders once and shares the answer. getir returns the kept list if
 * there is one, else joins the look-up in progress, else starts hesapla, which gathers candidate
 * paths from the platform and hands the existence tests to isciyeVer. On the XDG path sec turns
 * the candidates into the result, matching them to table rows by index, so both orders must stay
 * the same. The kept list and the running future are function-level statics changed without a
 * lock, which relies on getir being called from one thread.
 */
#include "platform/kullanici_klasorleri.h"
#include "platform/kullanici_klasorleri_windows_bicim.h"

#include "cekirdek/gorev.h"
#include "platform/harici_program.h"

#include <QDebug>
#include <QDir>
#include <QException>
#include <QFile>
#include <QFuture>
#include <QPromise>
#include <QStandardPaths>

#include <qcoro/qcorofuture.h>

#include <filesystem>
#include <system_error>

namespace kavilo {

namespace bicim = kullanici_klasorleri_bicim;

namespace kullanici_klasorleri_bicim {

const QList<Satir> &tablo() {
  static const QList<Satir> t = {
      {QStringLiteral("gezgin_kk_masaustu"), QStringLiteral("Desktop"), QStringLiteral("Desktop")},
      {QStringLiteral("gezgin_kk_belgeler"), QStringLiteral("Personal"), QStringLiteral("Documents")},
      {QStringLiteral("gezgin_indirilenler"), QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"),
       QStringLiteral("Downloads")},
      {QStringLiteral("gezgin_kk_resimler"), QStringLiteral("My Pictures"), QStringLiteral("Pictures")},
      {QStringLiteral("gezgin_kk_muzik"), QStringLiteral("My Music"), QStringLiteral("Music")},
      {QStringLiteral("gezgin_kk_videolar"), QStringLiteral("My Video"), QStringLiteral("Videos")},
  };
  return t;
}

QList<KullaniciKlasoru> sec(const QStringList &adaylar, const QString &ev, QChar ayirici,
                            Qt::CaseSensitivity harfDuyarli, const KlasorVarMi &klasorVarMi) {
  QList<KullaniciKlasoru> sonuc;
  QStringList tutulan;
  const auto &satirlar = tablo();
  for (qsizetype i = 0; i < satirlar.size(); ++i) {
    // A list shorter than the table counts as having no folder for the remaining rows.
    const QString aday = i < adaylar.size() ? adaylar.at(i) : QString();
    QString yol;
    // A candidate that is gone falls back like an empty one: with `ev` "/home/u" and '/', the
    // first row then tries "/home/u/Desktop".
    if (!aday.isEmpty() && klasorVarMi(aday)) {
      yol = aday;
    } else {
      if (ev.isEmpty())
        continue;
      yol = ev + ayirici + satirlar.at(i).varsayilanAd;
      if (!klasorVarMi(yol))
        continue;
    }
    // Two rows set to one folder give one shortcut, under the earlier row's label.
    if (tutulan.contains(yol, harfDuyarli))
      continue;
    tutulan << yol;
    sonuc << KullaniciKlasoru{satirlar.at(i).etiketAnahtari, yol};
  }
  return sonuc;
}

QList<KullaniciKlasoru> xdgSecimi(const QStringList &xdgKlasorleri, const QString &ev, const KlasorVarMi &klasorVarMi) {
  // user-dirs.dirs turns a folder off by pointing it at the home folder.
  const QString temizEv = ev.isEmpty() ? QString() : QDir::cleanPath(ev);
  QStringList adaylar;
  QList<bool> kapali;
  for (const QString &k : xdgKlasorleri) {
    // Both paths are cleaned, so "/home/u/" counts as the home "/home/u".
    const bool evin = !temizEv.isEmpty() && !k.isEmpty() && QDir::cleanPath(k) == temizEv;
    kapali << evin;
    adaylar << (evin ? QString() : k);
  }
  QList<KullaniciKlasoru> secilen = sec(adaylar, ev, u'/', Qt::CaseSensitive, klasorVarMi);
  const auto &satirlar = tablo();
  // sec treats the emptied candidate as missing and may offer the default, such as
  // "/home/u/Music", so turned-off rows are taken out again. They are found by label because sec
  // may have dropped rows and shifted the positions.
  secilen.removeIf([&](const KullaniciKlasoru &k) {
    for (qsizetype i = 0; i < satirlar.size() && i < kapali.size(); ++i)
      if (satirlar.at(i).etiketAnahtari == k.etiketAnahtari)
        return kapali.at(i);
    return false;
  });
  return secilen;
}

bool klasorVar(const QString &yol) {
  const std::filesystem::path p(QFile::encodeName(yol).toStdString());
  // The throwing form reports a missing path as "not a directory" and every other
  // failure of the operating system as an error.
  return std::filesystem::is_directory(p);
}

} // namespace kullanici_klasorleri_bicim

namespace {

std::optional<QString> ortamDegiskeni(const QString &ad) {
  const QByteArray a = ad.toLocal8Bit();
  if (!qEnvironmentVariableIsSet(a.constData()))
    return std::nullopt;
  return qEnvironmentVariable(a.constData());
}

QList<KullaniciKlasoru> xdgHesapla() {
  // One location per row of tablo, in the same order; a swapped pair would put a folder under the
  // wrong label.
  static const QStandardPaths::StandardLocation turler[] = {
      QStandardPaths::DesktopLocation,  QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
      QStandardPaths::PicturesLocation, QStandardPaths::MusicLocation,     QStandardPaths::MoviesLocation,
  };
  QStringList klasorler;
  for (const auto t : turler)
    klasorler << QStandardPaths::writableLocation(t);
  // Without HOME this is empty, and sec then has no default to fall back on.
  const QString ev = ortamDegiskeni(QStringLiteral("HOME")).value_or(QString());
  return bicim::xdgSecimi(klasorler, ev, bicim::klasorVar);
}

[[maybe_unused]] QCoro::Task<QList<KullaniciKlasoru>> windowsHesapla() {
  const QString profil = ortamDegiskeni(QStringLiteral("USERPROFILE")).value_or(QString());
  const QString program = QStringLiteral("reg");
  const QStringList argumanlar = bicim::kayitSorgusuArgumanlari();
  auto calisma = HariciProgram::calistir(program, argumanlar, bicim::kKayitSorgusuZamanAsimiMs);
  const ProgramSonucu s = co_await calisma;
  // Stays empty when the program fails, so the selection gets no registry values and the look-up
  // goes on instead of failing.
  QHash<QString, QString> kayit;
  if (s.basarili())
    kayit = bicim::kayitCiktisiniAyristir(QString::fromLocal8Bit(s.cikti), ortamDegiskeni);
  else
    qInfo().noquote() << QStringLiteral("KullaniciKlasorleri: kayıt defteri okunamadı (%1); varsayılan klasörler "
                                        "kullanılıyor.")
                             .arg(s.hata.isEmpty() ? QString::number(s.cikisKodu) : s.hata);
  auto secim = [kayit, profil] { return bicim::windowsSecimi(kayit, profil, bicim::klasorVar); };
  auto is = isciyeVer(std::move(secim));
  QList<KullaniciKlasoru> sonuc = co_await is;
  co_return sonuc;
}

std::optional<QList<KullaniciKlasoru>> &tutulanSonuc() {
  static std::optional<QList<KullaniciKlasoru>> s;
  return s;
}

std::optional<QFuture<QList<KullaniciKlasoru>>> &surenBakis() {
  static std::optional<QFuture<QList<KullaniciKlasoru>>> f;
  return f;
}

} // namespace

QCoro::Task<QList<KullaniciKlasoru>> KullaniciKlasorleri::hesapla() {
#ifdef Q_OS_WIN
  auto g = windowsHesapla();
  QList<KullaniciKlasoru> sonuc = co_await g;
#else
  auto g = isciyeVer(&xdgHesapla);
  QList<KullaniciKlasoru> sonuc = co_await g;
#endif
  co_return sonuc;
}

QCoro::Task<QList<KullaniciKlasoru>> KullaniciKlasorleri::getir() {
  if (tutulanSonuc())
    co_return *tutulanSonuc();
  if (surenBakis()) {
    // A copy, because the first caller resets the shared one before it finishes the promise.
    QFuture<QList<KullaniciKlasoru>> f = *surenBakis();
    QList<KullaniciKlasoru> r = co_await f; // re-throws the first caller's error
    co_return r;
  }
  QPromise<QList<KullaniciKlasoru>> soz;
  soz.start();
  // Set before the first co_await, so a call arriving while this one is suspended joins it instead
  // of starting a second look-up.
  surenBakis() = soz.future();
  try {
    auto g = hesapla();
    QList<KullaniciKlasoru> r = co_await g;
    // The result is kept and the future cleared before the promise finishes, so a call made by a
    // woken waiter takes the kept list.
    tutulanSonuc() = r;
    surenBakis().reset();
    soz.addResult(r);
    soz.finish();
    co_return r;
  } catch (...) {
    // Cleared on failure too, so the next call starts a fresh look-up instead of joining the
    // failed one.
    surenBakis().reset();
    soz.setException(std::current_exception());
    soz.finish();
    throw;
  }
}

} // namespace kavilo
