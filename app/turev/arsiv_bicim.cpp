/*
 * Reads the text of a 7-Zip listing and decides, from that text alone and without touching a disk,
 * which entries may be unpacked. sltBloklari cuts the listing into blocks and passes them to a
 * callback; listing, refusal and extraction plan are separate readings of those blocks. Names go
 * about in two forms: the raw one, which arsivAdiYazilabilir needs, and the one from
 * arsivAdiNormal, which the selection and link tests compare.
 */
#include "turev/arsiv_bicim.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace kavilo {

QString arsivAdiNormal(QString ad) {
  // Backslashes go first so that the loops below strip them too: "\dir\a.txt\" becomes
  // "dir/a.txt".
  ad.replace(u'\\', u'/');
  ad = ad.trimmed();
  while (ad.startsWith(u'/'))
    ad.remove(0, 1);
  while (ad.endsWith(u'/'))
    ad.chop(1);
  return ad;
}

// Takes the raw name because arsivAdiNormal strips the leading "/" that marks an absolute one.
bool arsivAdiYazilabilir(const QString &ham) {
  QString ad = ham;
  ad.replace(u'\\', u'/');
  if (ad.startsWith(u'/'))
    return false;
  if (ad.size() >= 2 && ad[1] == u':' && ad[0].isLetter())
    return false;
  // Whole segments are compared: "a/../b" is refused, "a..b" passes.
  for (const QStringView p : QStringView(ad).split(u'/'))
    if (p == u"..")
      return false;
  return true;
}

namespace {

// 7-Zip's technical listing (-slt): blocks of "Key = value" lines (a key with nothing after
// "=" holds an empty text) separated by blank lines; `blokBitti` sees each block.
template <typename F>
void sltBloklari(const QByteArray &cikti, F &&blokBitti) {
  QHash<QString, QString> blok;
  auto bitir = [&] {
    // Several blank lines in a row end only one block.
    if (!blok.isEmpty())
      blokBitti(std::as_const(blok));
    blok.clear();
  };
  for (const QByteArray &satirB : cikti.split('\n')) {
    QString satir = QString::fromUtf8(satirB);
    if (satir.endsWith(u'\r'))
      satir.chop(1);
    if (satir.trimmed().isEmpty()) {
      bitir();
      continue;
    }
    // The first " = " divides the line, so a value may hold another: "Path = a = b" gives "a = b".
    const qsizetype i = satir.indexOf(QStringLiteral(" = "));
    if (i > 0)
      blok.insert(satir.left(i), satir.mid(i + 3));
    else if (satir.endsWith(QStringLiteral(" =")))
      blok.insert(satir.left(satir.size() - 2), QString());
  }
  // The last block may have no blank line after it.
  bitir();
}

} // namespace

QStringList yediZipYazilmazlar(const QByteArray &cikti) {
  // Finds a link by its Unix mode text, such as "lrwxrwxrwx", at the start or after a space, for
  // blocks whose link fields are empty.
  static const QRegularExpression bagKipi(QStringLiteral("(^|\\s)l[r-][w-][xsStT-][r-][w-][xsStT-][r-][w-][xtT-]"));
  QStringList sonuc;
  sltBloklari(cikti, [&](const QHash<QString, QString> &blok) {
    const QString ham = blok.value(QStringLiteral("Path"));
    if (!ham.isEmpty()) {
      const bool bag = !blok.value(QStringLiteral("Symbolic Link")).isEmpty() ||
                       !blok.value(QStringLiteral("Hard Link")).isEmpty() ||
                       bagKipi.match(blok.value(QStringLiteral("Mode"))).hasMatch() ||
                       bagKipi.match(blok.value(QStringLiteral("Attributes"))).hasMatch();
      if (bag || !arsivAdiYazilabilir(ham)) {
        // Both forms are kept: "../a/./b" gives itself and "a/b". For plain link names they are
        // equal, hence removeDuplicates below.
        sonuc << arsivAdiNormal(ham);
        QStringList parcalar;
        for (const QString &p : arsivAdiNormal(ham).split(u'/', Qt::SkipEmptyParts))
          if (p != u"." && p != u"..")
            parcalar << p;
        sonuc << parcalar.join(u'/');
      }
    }
  });
  sonuc.removeDuplicates();
  return sonuc;
}

bool arsivSecimde(const QString &ad, const std::optional<QStringList> &secim) {
  // No selection takes everything, while an empty list takes nothing.
  if (!secim)
    return true;
  for (const QString &s0 : *secim) {
    const QString s = arsivAdiNormal(s0);
    // The added "/" keeps a selected "doc" from taking "docs/x".
    if (ad == s || ad.startsWith(s + u'/'))
      return true;
  }
  return false;
}

bool arsivBagAltinda(const QString &ad, const QSet<QString> &baglar) {
  // For "a/b/c" this tests "a" and "a/b" but not the full name, so a link doesn't count as below
  // itself.
  for (qsizetype i = ad.indexOf(u'/'); i > 0; i = ad.indexOf(u'/', i + 1))
    if (baglar.contains(ad.left(i)))
      return true;
  return false;
}

ArsivCikarmaPlani yediZipCikarmaPlani(const QByteArray &cikti, const std::optional<QStringList> &secim) {
  static const QRegularExpression bagKipi(QStringLiteral("(^|\\s)l[r-][w-][xsStT-][r-][w-][xsStT-][r-][w-][xtT-]"));
  struct Girdi {
    QString ham, ad;
    bool bag = false, klasor = false;
  };
  QList<Girdi> girdiler;
  QSet<QString> baglar;
  sltBloklari(cikti, [&](const QHash<QString, QString> &blok) {
    Girdi g;
    g.ham = blok.value(QStringLiteral("Path"));
    g.ad = arsivAdiNormal(g.ham);
    if (g.ad.isEmpty())
      return;
    g.bag = !blok.value(QStringLiteral("Symbolic Link")).isEmpty() ||
            !blok.value(QStringLiteral("Hard Link")).isEmpty() ||
            bagKipi.match(blok.value(QStringLiteral("Mode"))).hasMatch() ||
            bagKipi.match(blok.value(QStringLiteral("Attributes"))).hasMatch();
    g.klasor = !g.bag && (blok.value(QStringLiteral("Folder")) == u"+" ||
                          blok.value(QStringLiteral("Attributes")).startsWith(u'D'));
    if (g.bag) {
      // also as 7-Zip would place it, its "." and ".." segments dropped
      baglar.insert(g.ad);
      QStringList parcalar;
      for (const QString &p : g.ad.split(u'/', Qt::SkipEmptyParts))
        if (p != u"." && p != u"..")
          parcalar << p;
      baglar.insert(parcalar.join(u'/'));
    }
    girdiler.append(g);
  });
  ArsivCikarmaPlani plan;
  // A second pass, because a link may be listed after the entries below it. Links outside the
  // selection count too.
  for (const Girdi &g : std::as_const(girdiler)) {
    if (!arsivSecimde(g.ad, secim))
      continue;
    if (g.bag || !arsivAdiYazilabilir(g.ham) || arsivBagAltinda(g.ad, baglar) || g.ham.contains(u'\n') ||
        g.ham.contains(u'\r'))
      plan.reddedilenler << g.ad;
    else if (g.klasor)
      plan.klasorler << g.ad;
    else
      plan.dosyalar << g.ham;
  }
  return plan;
}

QString ArsivGirdisi::ad() const {
  const qsizetype i = yol.lastIndexOf(u'/');
  return i < 0 ? yol : yol.mid(i + 1);
}

QString ArsivGirdisi::ust() const {
  const qsizetype i = yol.lastIndexOf(u'/');
  return i < 0 ? QString() : yol.left(i);
}

QList<ArsivGirdisi> yediZipSltCoz(const QByteArray &cikti) {
  QList<ArsivGirdisi> sonuc;
  sltBloklari(cikti, [&](const QHash<QString, QString> &blok) {
    const QString yol = arsivAdiNormal(blok.value(QStringLiteral("Path")));
    if (!yol.isEmpty()) {
      bool tamam = false;
      const qint64 boyut = blok.value(QStringLiteral("Size")).trimmed().toLongLong(&tamam);
      const bool klasor =
          blok.value(QStringLiteral("Folder")) == u"+" || blok.value(QStringLiteral("Attributes")).startsWith(u'D');
      // A missing, unreadable or negative size becomes 0.
      sonuc.append({yol, tamam && boyut > 0 ? boyut : 0, klasor});
    }
  });
  return sonuc;
}

QList<ArsivGirdisi> arsivAgaciniTamamla(QList<ArsivGirdisi> girdiler) {
  QSet<QString> yollar;
  for (const ArsivGirdisi &g : girdiler)
    yollar.insert(g.yol);
  // Collected apart, since appending to the list being walked would invalidate the loop.
  QList<ArsivGirdisi> eklenen;
  for (const ArsivGirdisi &g : girdiler) {
    QString ust = g.ust();
    // "a/b/c.txt" alone adds "a/b", then "a". The climb can stop at a known path, as that path's
    // own parents are handled in its own turn.
    while (!ust.isEmpty() && !yollar.contains(ust)) {
      yollar.insert(ust);
      eklenen.append({ust, 0, true});
      const qsizetype i = ust.lastIndexOf(u'/');
      ust = i < 0 ? QString() : ust.left(i);
    }
  }
  girdiler.append(eklenen);
  return girdiler;
}

} // namespace kavilo
