/*
 * Turns drive sizes, folder paths and search hits into the values that the start page and the
 * painting code show. The functions keep no state between calls. A drive's sizes go through
 * doluluk first, and its free share then picks the colour in dolulukRengi. The two folder checks
 * look at the disk on each call, so their answers can change while the program runs.
 */
#include "ekranlar/gezgin/klasor_gezgini_baslangic.h"

#include "l10n/tarih_bicim.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavilo::gezgin {

namespace {

// `t` 0 gives `a` and 1 gives `b`; the result is opaque, as alpha is not carried over.
QColor _karistir(const QColor &a, const QColor &b, double t) {
  auto kanal = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QColor(kanal(a.red(), b.red()), kanal(a.green(), b.green()), kanal(a.blue(), b.blue()));
}

} // namespace

QColor dolulukRengi(double bos) {
  const QColor kirmizi(0xE5, 0x39, 0x35), sari(0xFD, 0xD8, 0x35), yesil(0x43, 0xA0, 0x47);
  // Written as a negation so that NaN also ends here.
  if (!(bos > 0.2))
    return kirmizi;
  if (bos >= 0.8)
    return yesil;
  // A share of 0.35 gives t = 0.25, halfway from red to yellow; 0.5 gives yellow itself.
  const double t = (bos - 0.2) / 0.6;
  return t < 0.5 ? _karistir(kirmizi, sari, 2 * t) : _karistir(sari, yesil, 2 * (t - 0.5));
}

std::optional<Doluluk> doluluk(qint64 bos, qint64 toplam) {
  if (toplam < 1 || bos < 0)
    return std::nullopt;
  Doluluk d;
  d.bos = std::clamp(double(bos) / double(toplam), 0.0, 1.0);
  const double dolu = 1.0 - d.bos;
  d.cubuk = std::clamp(dolu, 0.02, 1.0);
  d.doluYuzde = int(std::round(dolu * 100));
  // Rounded separately, so the two need not add up to 100: 1 byte free of 8 gives 13 free and 88
  // used.
  d.bosYuzde = int(std::round(d.bos * 100));
  return d;
}

QString surucuBasligi(const Surucu &s) {
  const QString etiket = s.etiket.trimmed();
  // The delegates split the title at this newline, so the label has to come first.
  return etiket.isEmpty() ? s.kok : etiket + u'\n' + s.kok;
}

std::optional<QString> indirilenYol() {
  const QString yol = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (yol.isEmpty() || !QDir::isAbsolutePath(yol) || !QFileInfo(yol).isDir())
    return std::nullopt;
  return QDir::cleanPath(yol);
}

bool esitlemeKartiGosterilir(const std::optional<QString> &esitleme, const std::optional<QString> &indirilen) {
  if (!esitleme || esitleme->isEmpty() || !QDir::isAbsolutePath(*esitleme) || !QFileInfo(*esitleme).isDir())
    return false;
  // cleanPath makes "/a/b/" equal "/a/b", but links are not resolved.
  return !indirilen || QDir::cleanPath(*esitleme) != QDir::cleanPath(*indirilen);
}

std::vector<AramaGrubu> aramaGrupla(const std::vector<DosyaGirdi> &sonuclar,
                                    const std::function<std::optional<GunEtiketiBilgisi>(const QString &)> &etiketCoz) {
  std::vector<AramaGrubu> gruplar;
  // Holds positions, not pointers, because the vector moves its groups as it grows. The sort below
  // makes them stale, so it must follow the last lookup.
  QHash<QString, std::size_t> yer;
  AramaGrubu diger;
  diger.anahtar = u"~diger"_s;
  for (const DosyaGirdi &d : sonuclar) {
    const std::optional<GunEtiketiBilgisi> g = etiketCoz(d.yol);
    if (!g) {
      diger.sonuclar.push_back(d);
      continue;
    }
    const QDate tarih = QDateTime::fromMSecsSinceEpoch(d.tarihMs).date();
    // The day and its name come from the folder's label, the month and year from the file's own
    // date. Files under one label dated in May and June therefore form two groups.
    const QString satir =
        u"%1 %2 %3 %4"_s.arg(g->gun, 2, 10, QChar(u'0')).arg(TarihBicim::ayAdi(tarih)).arg(tarih.year()).arg(g->gunAdi);
    const QString anahtar = g->etiket + u'|' + satir;
    auto it = yer.constFind(anahtar);
    if (it == yer.constEnd()) {
      it = yer.insert(anahtar, gruplar.size());
      gruplar.push_back({anahtar, g->etiket, satir, {}});
    }
    gruplar[*it].sonuclar.push_back(d);
  }
  // front() is valid because a group is created only when a result is about to be added. Groups
  // with equal dates keep the order in which they first appeared.
  std::stable_sort(gruplar.begin(), gruplar.end(), [](const AramaGrubu &a, const AramaGrubu &b) {
    return a.sonuclar.front().tarihMs > b.sonuclar.front().tarihMs;
  });
  if (!diger.sonuclar.empty())
    gruplar.push_back(std::move(diger));
  return gruplar;
}

} // namespace kavilo::gezgin
