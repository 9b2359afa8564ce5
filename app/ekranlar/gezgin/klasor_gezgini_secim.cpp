/*
 * Turns a selection of folder paths and file keys into plain decisions for the browser. Keys made
 * by dosyaAnahtari() go through seciliOgeleriCoz() to become items, and secimCubugu() derives the
 * offered actions from them. korumaKur() builds the lists that korumali() checks, both in the form
 * kanonikYol() gives, so plain string comparison suffices. The link functions test with lstat, so
 * a link is judged as itself and not as its target.
 */
#include "ekranlar/gezgin/klasor_gezgini_secim.h"

#include "indeks/dosya_turleri.h"
#include "indeks/tam_yenileme_servisi.h"
#include "platform/suruculer.h"
#include "platform/yazmadan_tasima.h"
#include "turev/arsiv_servisi.h"
#include "turev/dosya_islem_servisi.h"
#include "veritabani/oge_sorgulari.h"

#include <QFile>
#include <QHash>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kavilo::gezgin {

Koruma korumaKur(const QStringList &izlenen, const QStringList &baglamaNoktalari, const QString &ev,
                 const std::optional<QString> &esitleme) {
  Koruma k;
  k.sabit << u"/"_s;
  // Skips anything that is not an absolute path, which also covers an empty home, and keeps each
  // canonical path once.
  auto ekle = [](QStringList &l, const QString &yol) {
    if (!yol.startsWith(u'/'))
      return;
    const QString c = kanonikYol(yol);
    if (!l.contains(c))
      l << c;
  };
  ekle(k.sabit, ev);
  for (const QString &b : baglamaNoktalari)
    ekle(k.sabit, b);
  if (esitleme)
    ekle(k.sabit, *esitleme);
  for (const QString &i : izlenen)
    ekle(k.izlenen, i);
  return k;
}

bool korumali(const QString &yol, const Koruma &k) {
  const QString c = kanonikYol(yol);
  if (k.sabit.contains(c))
    return true;
  // The folder is the outer path here: watching /a/b/c also protects /a/b, while /a/b/c/d stays
  // free to move.
  for (const QString &i : k.izlenen)
    if (dosya_islem::icinde(c, i))
      return true;
  return false;
}

QString dosyaAnahtari(const DosyaGirdi &d) { return d.oge ? d.oge->uuid : u"gezgin:"_s + d.yol; }

std::vector<Oge> seciliOgeleriCoz(const Model &m, const QStringList &anahtarlar) {
  // The pointers lead into the model's own items, so the table must not outlive `m`; the result
  // holds copies.
  QHash<QString, const Oge *> listede;
  for (const DosyaGirdi &d : m.dosyalar)
    if (d.oge)
      listede.insert(d.oge->uuid, d.oge.get());
  std::vector<Oge> r;
  for (const QString &a : anahtarlar) {
    if (const Oge *o = listede.value(a)) {
      r.push_back(*o);
      continue;
    }
    if (!a.startsWith(u"gezgin:"))
      continue;
    // The prefix has 7 characters: "gezgin:/a/b.pdf" gives "/a/b.pdf". stat follows links, so a
    // link to a file counts and a broken one is skipped.
    const QString yol = a.mid(7);
    struct stat st {};
    if (yol.isEmpty() || ::stat(QFile::encodeName(yol).constData(), &st) != 0 || S_ISDIR(st.st_mode))
      continue;
    r.push_back(sentetikOge(yol, DosyaTurleri::turBul(yol).value_or(u"dokuman"_s)));
  }
  return r;
}

SecimCubugu secimCubugu(int klasorSayisi, const std::vector<Oge> &dosyalar) {
  SecimCubugu c;
  const int dosya = int(dosyalar.size());
  c.baslik = QString::number(klasorSayisi + dosya) + u" seçili"_s;
  c.sabitle = klasorSayisi == 1 && dosya == 0;
  if (dosya == 1 && klasorSayisi == 0)
    if (const std::optional<QString> yol = OgeSorgulari::yerelDosyaYolu(dosyalar.front()))
      c.cikart = ArsivServisi::arsivMi(*yol);
  c.dosyaEylemi = dosya > 0;
  c.sil = dosya > 0 || klasorSayisi > 0;
  return c;
}

Acilis acilisYolu(const QString &yol, const QString &tur) {
  // Tested before the kind, so an archive goes to the archive browser even when it has one.
  if (ArsivServisi::arsivMi(yol))
    return Acilis::arsiv;
  return tur.isEmpty() ? Acilis::disari : Acilis::goruntuleyici;
}

bool baglantiMi(const QString &yol) {
  struct stat st {};
  return ::lstat(QFile::encodeName(yol).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool baglantiyiSil(const QString &yol) {
  const QByteArray y = QFile::encodeName(yol);
  struct stat st {};
  // unlink would remove an ordinary file just as readily, so the type is checked first.
  if (::lstat(y.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
    return false;
  return ::unlink(y.constData()) == 0;
}

std::optional<QString> baglantiyiTasi(const QString &yol, const QString &hedefKlasor) {
  if (!baglantiMi(yol))
    return std::nullopt;
  const QString ad = sonParca(kanonikYol(yol));
  const QString hedef = kanonikYol(hedefKlasor);
  if (ustKlasor(kanonikYol(yol)) == hedef)
    return std::nullopt; // already there
  // Tries up to 1000 names. Only EEXIST, a taken name, leads to the next one; any other error
  // would not be cured by renaming and ends the attempt.
  for (int n = 0; n <= 999; ++n) {
    const QString aday = dosya_islem::adayYol(hedef, ad, n);
    TasimaHatasi hata;
    if (std::optional<QString> t = yazmadanTasi(yol, aday, TasimaAdlandirma::tek, &hata))
      return t;
    if (hata.kod != EEXIST)
      return std::nullopt;
  }
  return std::nullopt;
}

} // namespace kavilo::gezgin
