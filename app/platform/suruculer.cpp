/*
 * Turns the mounted volumes into the list of drives and applies text-only rules to paths.
 * suruculer() asks the source in use for its volumes and hands them to suruculeriSec, which
 * filters, sorts and then drops repeats. The chosen source is a shared pointer without a lock; the
 * path functions keep no state.
 */
#include "platform/suruculer.h"

#include <QDir>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

class GercekSuruculer final : public SurucuKaynagi {
public:
  QList<BagliBirim> birimler() override {
    QList<BagliBirim> sonuc;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes()) {
      BagliBirim b;
      b.kok = s.rootPath();
      b.etiket = s.name();
      b.tur = QString::fromUtf8(s.fileSystemType());
      b.aygit = QString::fromUtf8(s.device());
      b.hazir = s.isValid() && s.isReady();
      b.bos = b.hazir ? s.bytesAvailable() : 0;
      b.toplam = b.hazir ? s.bytesTotal() : 0;
      sonuc.append(std::move(b));
    }
    return sonuc;
  }
};

// Null means that no source was set, and surucuKaynagi then falls back to the real one.
SurucuKaynagi *&_secilen() {
  static SurucuKaynagi *k = nullptr;
  return k;
}

bool _sahteMi(const BagliBirim &b) {
  static const QSet<QString> sahteTurler = {
      u"tmpfs"_s,      u"devtmpfs"_s, u"ramfs"_s,  u"squashfs"_s,   u"proc"_s,       u"sysfs"_s,
      u"devpts"_s,     u"cgroup"_s,   u"cgroup2"_s, u"securityfs"_s, u"debugfs"_s,    u"tracefs"_s,
      u"pstore"_s,     u"bpf"_s,      u"mqueue"_s, u"hugetlbfs"_s,  u"configfs"_s,   u"fusectl"_s,
      u"autofs"_s,     u"binfmt_misc"_s, u"efivarfs"_s, u"nsfs"_s,   u"rpc_pipefs"_s, u"overlay"_s,
      u"fuse.portal"_s, u"fuse.gvfsd-fuse"_s};
  return sahteTurler.contains(b.tur);
}

} // namespace

SurucuKaynagi &surucuKaynagi() {
  static GercekSuruculer gercek;
  return _secilen() ? *_secilen() : gercek;
}

void surucuKaynagiAyarla(SurucuKaynagi *kaynak) { _secilen() = kaynak; }

QList<Surucu> suruculeriSec(const QList<BagliBirim> &birimler) {
  QList<BagliBirim> adaylar;
  for (const BagliBirim &b : birimler) {
    BagliBirim k = b;
    // Normalised before any comparison, so "/mnt/a/" and "/mnt/a" count as one mount point.
    k.kok = kanonikYol(b.kok);
    if (!k.kok.startsWith(u'/'))
      continue;
    // The root stays whatever it is mounted from (an overlay in a container).
    if (k.kok != u"/" && (!b.hazir || _sahteMi(b)))
      continue;
    adaylar.append(std::move(k));
  }
  // The order decides which entry survives the loop below, where the first one wins. A device
  // mounted on both "/" and "/data" is listed as "/", and a stable sort keeps equal mount points
  // in the order reported.
  std::stable_sort(adaylar.begin(), adaylar.end(), [](const BagliBirim &a, const BagliBirim &b) {
    const bool ak = a.kok == u"/", bk = b.kok == u"/";
    if (ak != bk)
      return ak;
    return a.kok < b.kok;
  });
  QList<Surucu> sonuc;
  QSet<QString> kokler, aygitlar;
  for (const BagliBirim &b : std::as_const(adaylar)) {
    if (kokler.contains(b.kok))
      continue; // mounted over: one entry per mount point
    // A bind mount repeats a device already listed; only block devices are compared,
    // since network and virtual sources name no device of their own.
    if (b.aygit.startsWith(u"/dev/") && aygitlar.contains(b.aygit))
      continue;
    kokler.insert(b.kok);
    aygitlar.insert(b.aygit);
    Surucu s;
    s.kok = b.kok;
    // "/media/usb" gives "usb"; "/" gives an empty text, so the title falls through to "/".
    const QString son = b.kok.mid(b.kok.lastIndexOf(u'/') + 1);
    s.baslik = !b.etiket.isEmpty() ? b.etiket : !son.isEmpty() ? son : u"/"_s;
    s.etiket = b.etiket;
    s.bos = b.bos;
    s.toplam = b.toplam;
    sonuc.append(std::move(s));
  }
  return sonuc;
}

QList<Surucu> suruculer() { return suruculeriSec(surucuKaynagi().birimler()); }

QString kanonikYol(const QString &yol) {
  if (yol.isEmpty())
    return {};
  return QDir::cleanPath(yol);
}

QByteArray kanonikYerel(const QByteArray &yol) {
  if (yol.isEmpty())
    return {};
  const bool mutlak = yol.startsWith('/');
  QList<QByteArray> parcalar;
  for (const QByteArray &p : yol.split('/')) {
    if (p.isEmpty() || p == ".")
      continue;
    // A ".." takes back the last real segment. With none left it is dropped from an absolute path
    // but kept in a relative one: "/a/../../b" becomes "/b", "a/../../b" becomes "../b".
    if (p == ".." && !parcalar.isEmpty() && parcalar.last() != "..")
      parcalar.removeLast();
    else if (p != ".." || !mutlak)
      parcalar.append(p);
  }
  QByteArray sonuc = parcalar.join('/');
  if (mutlak)
    sonuc.prepend('/');
  // A relative path that cancels itself out, such as "a/..", becomes "." because an empty result
  // stands for an empty input.
  return sonuc.isEmpty() ? QByteArray(".") : sonuc;
}

QString volumKokBul(const QString &yol, const QStringList &kokler) {
  if (!yol.startsWith(u'/'))
    return {};
  QString enUzun;
  for (const QString &k : kokler) {
    // Only a longer root can replace the best so far, so the order of `kokler` does not matter and
    // an empty root is never taken.
    if (k.size() <= enUzun.size())
      continue;
    // The match must end at a separator: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab". Equality is
    // tested first, so the path is longer than the root when the character after it is read.
    const bool icinde = yol == k || (yol.startsWith(k) && (k.endsWith(u'/') || yol.at(k.size()) == u'/'));
    if (icinde)
      enUzun = k;
  }
  return enUzun.isEmpty() ? u"/"_s : enUzun;
}

QString ustKlasor(const QString &yol) {
  const qsizetype i = yol.lastIndexOf(u'/');
  if (i < 0)
    return {};
  // For "/a" the separator found is the root itself; cutting there would give an empty text
  // instead of "/".
  if (i == 0)
    return u"/"_s;
  return yol.left(i);
}

} // namespace kavilo
