/*
 * Decides what the group screens may offer: who can be added, which rights this device has, how
 * members are ordered and which menu entries appear. The functions work only on the rows passed in
 * and touch neither widgets nor the database. The menus trust the view made by grupGorunumu, so it
 * has to be computed again whenever the group or its members change. An empty menu means there is
 * nothing to offer.
 */
#include "ekranlar/grup_ekranlari/grup_kurallari.h"

#include "ekranlar/cihazlar/cihaz_rehber_kurallari.h"

#include <algorithm>

namespace kavilo {

// Built on the first call and then shared. Some icons occur twice, such as the house among the
// first twelve and again near the end, so a value does not identify one position.
const QStringList &grupSimgeleri() {
  static const QStringList l = [] {
    // U+200D joins the three people into one sign and U+FE0F asks for the emoji form; without them
    // separate figures or text-style signs could appear.
    const QString aile = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString ucak = QStringLiteral("\u2708\uFE0F"), kalp = QStringLiteral("\u2764\uFE0F"),
                  gunes = QStringLiteral("\u2600\uFE0F"), kar = QStringLiteral("\u2744\uFE0F"),
                  plaj = QStringLiteral("\U0001F3D6\uFE0F"), dag = QStringLiteral("\u26F0\uFE0F"),
                  zafer = QStringLiteral("\u270C\uFE0F");
    QStringList s{QStringLiteral("👥"), aile, QStringLiteral("🏠"), QStringLiteral("🎉"), ucak, QStringLiteral("🎓"),
                  QStringLiteral("💼"), QStringLiteral("⚽"), QStringLiteral("🎵"), QStringLiteral("📷"),
                  QStringLiteral("🐶"), kalp};
    for (const char *e : {"😀", "😁", "😂", "🤣", "😊", "😍", "🥰", "😘", "😎", "🤩", "🥳", "😇", "🙂", "😉", "😋",
                          "😜", "🤗", "🤔", "😴", "😢", "😭", "😡", "😱", "🤯"})
      s << QString::fromUtf8(e);
    s << kalp;
    for (const char *e : {"🧡", "💛", "💚", "💙", "💜", "🖤", "🤍", "💖", "💕", "💯", "✨", "⭐", "🌟", "🔥", "🎉",
                          "🎊", "🎈", "🎁", "🎂", "🍰", "☕", "🍕", "🍦", "🌸", "🌹", "🌻", "🌷", "🍀", "🌈"})
      s << QString::fromUtf8(e);
    s << gunes << QStringLiteral("🌙") << kar << QStringLiteral("🌊") << plaj << dag;
    for (const char *e : {"👍", "👏", "🙌", "🤝"})
      s << QString::fromUtf8(e);
    s << zafer;
    for (const char *e : {"👌", "💪", "🙏", "👶"})
      s << QString::fromUtf8(e);
    s << aile << QStringLiteral("🐶") << QStringLiteral("🐱") << ucak;
    for (const char *e : {"🚗", "🏠", "📷", "🎵", "⚽", "🏆", "🎓", "💍", "👑", "🕌"})
      s << QString::fromUtf8(e);
    // Two regional indicators that together show as one flag; neither works alone.
    s << QStringLiteral("\U0001F1F9\U0001F1F7");
    return s;
  }();
  return l;
}

// Counts UTF-16 units, so an emoji outside the basic plane uses up two.
bool grupAdiSigar(const QString &ad) { return ad.size() <= kGrupAdSiniri; }

bool grupIcinEslesik(const Cihaz &c) { return !c.guvenToken.isEmpty() && !c.eslesmeKoptu; }

// Every type other than "aile" falls to layer 2, an unknown one included.
int grupKatmani(const QString &tur) { return tur == u"aile" ? 1 : 2; }

std::vector<Cihaz> kurmaAdaylari(const std::vector<Cihaz> &cihazlar, const QString &tur) {
  std::vector<Cihaz> l;
  for (const Cihaz &c : cihazlar)
    if (c.katman == grupKatmani(tur) && grupIcinEslesik(c))
      l.push_back(c);
  return l;
}

// The reverse of grupKatmani for one device: layer 1 gives "aile", 2 gives "arkadas", and another
// layer gives none. The first row with the id decides.
std::optional<QString> onSeciliTur(const std::vector<Cihaz> &cihazlar, const QString &cihazId) {
  if (cihazId.isEmpty())
    return std::nullopt;
  for (const Cihaz &c : cihazlar) {
    if (c.cihazId != cihazId)
      continue;
    if (!grupIcinEslesik(c))
      return std::nullopt;
    if (c.katman == 1)
      return QStringLiteral("aile");
    if (c.katman == 2)
      return QStringLiteral("arkadas");
    return std::nullopt;
  }
  return std::nullopt;
}

QString grupKisiBasligi(const QString &kullaniciAdi, const QString &ad) {
  return kullaniciAdi.isEmpty() ? ad : u'@' + kullaniciAdi;
}

GrupGorunumu grupGorunumu(const std::optional<Grup> &grup, const std::vector<GrupUyesi> &uyeler,
                          const QString &kendiId) {
  GrupGorunumu g;
  g.kendiId = kendiId;
  // An empty own id matches nobody. The own row is found in an inactive group too; only the rights
  // below need "aktif". A founder also counts as yonetici.
  for (const GrupUyesi &u : uyeler)
    if (!kendiId.isEmpty() && u.cihazId == kendiId) {
      g.kendi = u;
      break;
    }
  const bool aktif = grup && grup->durum == u"aktif";
  g.yonetici = aktif && g.kendi && (g.kendi->rol == u"kurucu" || g.kendi->rol == u"yonetici");
  g.kurucu = aktif && g.kendi && g.kendi->rol == u"kurucu";
  return g;
}

std::vector<GrupUyesi> uyeleriSirala(std::vector<GrupUyesi> uyeler) {
  auto sira = [](const GrupUyesi &u) {
    // Being invited outweighs the role, so invited rows come last even if their role says
    // otherwise.
    if (u.durum == u"davetli")
      return 3;
    return u.rol == u"kurucu" ? 0 : u.rol == u"yonetici" ? 1 : 2;
  };
  std::stable_sort(uyeler.begin(), uyeler.end(), [&](const GrupUyesi &a, const GrupUyesi &b) {
    const int sa = sira(a), sb = sira(b);
    if (sa != sb)
      return sa < sb;
    // Equal ranks go by title in code unit order: "@" sorts before letters, and "Z" before "a".
    // Full ties keep their incoming order.
    return grupKisiBasligi(a.kullaniciAdi, a.cihazAdi) < grupKisiBasligi(b.kullaniciAdi, b.cihazAdi);
  });
  return uyeler;
}

QStringList uyeMenusu(const GrupGorunumu &g, const GrupUyesi &u) {
  if (!g.yonetici || u.cihazId == g.kendiId)
    return {};
  if (u.durum == u"davetli")
    return {QStringLiteral("geri")};
  // A founder may act on active managers and members, a manager only on those with role "uye". So
  // a manager gets just "cikar" for a member, while the founder gets "yon", "kurucu" and "cikar".
  if (u.rol == u"kurucu" || u.durum != u"aktif" || !(g.kurucu || u.rol == u"uye"))
    return {};
  QStringList l;
  if (g.kurucu)
    l << QStringLiteral("yon") << QStringLiteral("kurucu");
  l << QStringLiteral("cikar");
  return l;
}

QStringList baslikMenusu(const std::optional<Grup> &grup, const GrupGorunumu &g) {
  if (!grup || !g.yonetici)
    return {};
  QStringList l{QStringLiteral("ad")};
  if (g.kurucu)
    l << QStringLiteral("sil");
  return l;
}

// A waiting group is current too, though grupGorunumu grants no rights in it.
bool grupGuncel(const Grup &g) { return g.durum == u"aktif" || g.durum == u"bekliyor"; }

std::vector<Cihaz> davetAdaylari(const std::vector<Cihaz> &cihazlar, const Grup &grup,
                                 const std::vector<GrupUyesi> &uyeler) {
  std::vector<Cihaz> l;
  for (const Cihaz &c : cihazlar) {
    if (c.katman != grupKatmani(grup.tur) || !grupIcinEslesik(c))
      continue;
    // The member list may span several groups, hence the group id test. A row in this group rules
    // the device out whatever its state, so an invited one is not offered again.
    const bool var = std::any_of(uyeler.begin(), uyeler.end(), [&](const GrupUyesi &u) {
      return u.kumeId == grup.kumeId && u.cihazId == c.cihazId;
    });
    if (!var)
      l.push_back(c);
  }
  return l;
}

QString grupDuzMetin(const QString &metin, bool dugme) {
  // Shortened first and doubled after, so the added signs do not count towards the 64. On a button
  // a single "&" would mark a shortcut key, so "A&B" becomes "A&&B".
  QString s = tekSatir(metin, 64);
  if (dugme)
    s.replace(u'&', QStringLiteral("&&"));
  return s;
}

QString grupIlkGrafem(const QString &simge) { return ilkGrafem(simge); }

} // namespace kavilo
