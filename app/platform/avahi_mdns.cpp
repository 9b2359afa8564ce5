/*
 * Publishes one service and browses for one service type through the avahi daemon. What the caller
 * wants is stored first, and the library objects are made only while the client runs, so yayinla()
 * and taramaBaslat() may come before that state and istemciDurumu() catches up. A find passes from
 * the browser to a resolver, then to the ledger that merges the addresses of one instance, and
 * reaches the listener through ilet(). Work put off until a callback has returned checks that the
 * object still lives, and events and retries also check that their browse is still the current
 * one.
 */
#include "platform/avahi_mdns.h"

#include "cekirdek/denetim.h"
#include "platform/avahi_qt_yoklayici.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <net/if.h>

#include <map>

namespace kavilo {

// ---- MdnsCozumDefteri

MdnsOlayi MdnsCozumDefteri::cozuldu(const QString &ad, qint64 yer, const QString &adres, QMap<QString, QString> txt,
                                    quint16 port, QStringList txtMetinleri) {
  // One record is kept per instance name, with one address for each place (interface and protocol)
  // it was found at. A repeated find at a place replaces its address, while txt and port come from
  // the latest resolution, whichever place it was for.
  Kayit &k = kayitlar_[ad];
  bool vardi = false;
  for (auto &[y, a] : k.adresler)
    if (y == yer) {
      a = adres;
      vardi = true;
    }
  if (!vardi)
    k.adresler.emplaceBack(yer, adres);
  k.txt = std::move(txt);
  k.port = port;
  k.txtMetinleri = std::move(txtMetinleri);
  MdnsOlayi o;
  o.tur = MdnsOlayi::Tur::cozuldu;
  o.ad = ad;
  o.port = k.port;
  o.txtMetinleri = k.txtMetinleri;
  // The event carries the full address list, each address once. The record itself keeps
  // duplicates: the same address found at two places stays listed after one of them goes.
  for (const auto &[y, a] : k.adresler)
    if (!o.adresler.contains(a))
      o.adresler << a;
  o.txt = k.txt;
  return o;
}

// Forgets one place of an instance. Found over IPv4 and IPv6, an instance that loses the IPv6
// place yields a cozuldu event with the IPv4 address left; losing that as well yields kayboldu. An
// unknown name or place yields nothing.
std::optional<MdnsOlayi> MdnsCozumDefteri::kayboldu(const QString &ad, qint64 yer) {
  const auto i = kayitlar_.find(ad);
  if (i == kayitlar_.end())
    return std::nullopt;
  const qsizetype once = i->adresler.size();
  i->adresler.removeIf([yer](const auto &p) { return p.first == yer; });
  if (i->adresler.size() == once)
    return std::nullopt;
  MdnsOlayi o;
  o.ad = ad;
  o.txt = i->txt;
  o.port = i->port;
  o.txtMetinleri = i->txtMetinleri;
  if (i->adresler.isEmpty()) {
    o.tur = MdnsOlayi::Tur::kayboldu;
    // The event was filled from the record beforehand, because erasing it invalidates the
    // iterator.
    kayitlar_.erase(i);
    return o;
  }
  o.tur = MdnsOlayi::Tur::cozuldu;
  for (const auto &[y, a] : i->adresler)
    if (!o.adresler.contains(a))
      o.adresler << a;
  return o;
}

// ---- AvahiMdns

namespace {

QString hataMetni(int kod) { return QString::fromUtf8(avahi_strerror(kod)); }

// Frees a library object after the callback that runs now has returned.
template <typename F>
void sonra(F f) {
  QTimer::singleShot(0, std::move(f));
}

} // namespace

// The library side of AvahiMdns. yayin and olay hold what the caller wants and outlast a freed
// group or browser; grup and tarayici are null whenever nothing is set up. yoklayici has to
// outlive the client that runs on it, which holds because the destructor body frees the client
// before any member is destroyed.
struct AvahiMdns::Ic {
  AvahiQtYoklayici yoklayici;
  AvahiClient *istemci = nullptr;
  // True from the running state until the client fails; without it grupKur() and tarayiciKur() do
  // nothing.
  bool calisiyor = false;

  struct Yayin {
    QString ad, tur;
    quint16 port = 0;
    QMap<QString, QString> txt;
  };
  std::optional<Yayin> yayin;
  QString yayinAdi; // the name in use (an alternative after a collision)
  AvahiEntryGroup *grup = nullptr;

  QString taramaTuru;
  std::function<void(const MdnsOlayi &)> olay;
  AvahiServiceBrowser *tarayici = nullptr;
  // The resolutions under way, each with the attempts made for its instance so far.
  std::map<AvahiServiceResolver *, int> cozuculer;
  MdnsCozumDefteri defter;
  quint64 taramaNesli = 0; // moves on with every browse that ends

  // Set while the object lives: deferred frees check it.
  std::shared_ptr<bool> yasiyor = std::make_shared<bool>(true);

  ~Ic() {
    *yasiyor = false;
    // The resolvers, the browser and the group go before the client, since avahi_client_free frees
    // whatever still belongs to it and their pointers would then dangle.
    tarayiciBirak();
    grupBirak();
    if (istemci)
      avahi_client_free(istemci);
  }

  void grupBirak() {
    if (grup)
      avahi_entry_group_free(grup);
    grup = nullptr;
  }

  void tarayiciBirak() {
    for (const auto &[r, deneme] : cozuculer)
      avahi_service_resolver_free(r);
    cozuculer.clear();
    if (tarayici)
      avahi_service_browser_free(tarayici);
    tarayici = nullptr;
    defter.temizle();
    // Events and retries already queued carry the old number and are dropped when their turn
    // comes.
    ++taramaNesli;
  }

  // Hands an event on after the library's callback has returned, so that a listener may
  // stop or restart the browse; an event of a browse that ended meanwhile is dropped.
  void ilet(MdnsOlayi o) {
    // The order of the tests matters: taramaNesli and olay belong to this object and may be read
    // only once the weak pointer has shown that it still exists.
    sonra([this, y = std::weak_ptr<bool>(yasiyor), nesil = taramaNesli, o = std::move(o)] {
      if (const auto l = y.lock(); l && *l && nesil == taramaNesli && olay)
        olay(o);
    });
  }

  void istemciDurumu(AvahiClient *c, AvahiClientState durum) {
    istemci = c; // the first call comes from inside avahi_client_new
    switch (durum) {
    case AVAHI_CLIENT_S_RUNNING:
      calisiyor = true;
      // This state can come again after the host name was registered anew. The group was reset
      // meanwhile, so grupKur() fills it again, while tarayiciKur() leaves an existing browser
      // alone.
      grupKur();
      tarayiciKur();
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The host name changes: the records go again once the daemon runs.
      if (grup)
        avahi_entry_group_reset(grup);
      break;
    case AVAHI_CLIENT_FAILURE: {
      // Cleared at once, so that nothing new is built on the broken client before the deferred
      // step frees it; the freeing waits because this callback was called by that very client.
      calisiyor = false;
      qWarning().noquote() << "Mdns: avahi bağlantısı koptu:" << hataMetni(avahi_client_errno(c));
      sonra([this, y = std::weak_ptr<bool>(yasiyor)] {
        if (const auto l = y.lock(); l && *l) {
          tarayiciBirak();
          grupBirak();
          if (istemci)
            avahi_client_free(istemci);
          istemci = nullptr;
        }
      });
      break;
    }
    case AVAHI_CLIENT_CONNECTING:
      break;
    }
  }

  void grupKur() {
    if (!yayin || !istemci || !calisiyor)
      return;
    if (!grup) {
      grup = avahi_entry_group_new(
          istemci, [](AvahiEntryGroup *g, AvahiEntryGroupState d, void *u) { static_cast<Ic *>(u)->grupDurumu(g, d); },
          this);
      if (!grup) {
        qWarning().noquote() << "Mdns: yayın grubu açılamadı:" << hataMetni(avahi_client_errno(istemci));
        return;
      }
    }
    // A group that holds records is already set up, so a repeated call adds nothing twice. To
    // publish again, the group has to be reset or freed first.
    if (!avahi_entry_group_is_empty(grup))
      return;
    AvahiStringList *txt = nullptr;
    // Each call returns the new head of the list, which has to be kept for the next call and for
    // the release at the end.
    for (auto i = yayin->txt.cbegin(); i != yayin->txt.cend(); ++i)
      txt = avahi_string_list_add_pair(txt, i.key().toUtf8().constData(), i.value().toUtf8().constData());
    // A collision known at once, while adding, is settled here: the name is changed and the
    // service added again, for at most sixteen names. Success or another error ends the loop. A
    // collision found on the network after the commit arrives in grupDurumu() instead.
    for (int deneme = 0; deneme < 16; ++deneme) {
      const int r = avahi_entry_group_add_service_strlst(
          grup, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), yayinAdi.toUtf8().constData(),
          yayin->tur.toUtf8().constData(), nullptr, nullptr, yayin->port, txt);
      if (r == AVAHI_ERR_COLLISION) {
        digerAd();
        continue;
      }
      if (r < 0)
        qWarning().noquote() << "Mdns: hizmet eklenemedi:" << hataMetni(r);
      else if (const int c = avahi_entry_group_commit(grup); c < 0)
        qWarning().noquote() << "Mdns: yayın başlatılamadı:" << hataMetni(c);
      break;
    }
    avahi_string_list_free(txt);
  }

  // Moves yayinAdi on to the library's next alternative, for example from "Ev" to "Ev #2", and
  // cuts it to the length limit again. yayin->ad keeps the name asked for. The returned text
  // belongs to the caller and is released with avahi_free.
  void digerAd() {
    char *yeni = avahi_alternative_service_name(yayinAdi.toUtf8().constData());
    yayinAdi = AvahiMdns::adiKisalt(QString::fromUtf8(yeni));
    avahi_free(yeni);
  }

  void grupDurumu(AvahiEntryGroup *g, AvahiEntryGroupState d) {
    if (g != grup)
      return;
    if (d == AVAHI_ENTRY_GROUP_COLLISION) {
      digerAd();
      qInfo().noquote() << "Mdns: ad ağda kullanılıyor, yeni ad:" << yayinAdi;
      // grupKur() fills only an empty group, so without the reset the new name would not be
      // published.
      avahi_entry_group_reset(grup);
      grupKur();
    } else if (d == AVAHI_ENTRY_GROUP_FAILURE) {
      qWarning().noquote() << "Mdns: yayın başarısız:" << hataMetni(avahi_client_errno(istemci));
    }
  }

  void tarayiciKur() {
    if (!olay || tarayici || !istemci || !calisiyor)
      return;
    tarayici = avahi_service_browser_new(
        istemci, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, taramaTuru.toUtf8().constData(), nullptr, AvahiLookupFlags(0),
        [](AvahiServiceBrowser *b, AvahiIfIndex arayuz, AvahiProtocol protokol, AvahiBrowserEvent e, const char *ad,
           const char *tur, const char *alan, AvahiLookupResultFlags,
           void *u) { static_cast<Ic *>(u)->taramaOlayi(b, arayuz, protokol, e, ad, tur, alan); },
        this);
    if (!tarayici)
      qWarning().noquote() << "Mdns: tarama başlatılamadı:" << hataMetni(avahi_client_errno(istemci));
  }

  // Packs interface and protocol into one key for the ledger: interface 3 gives 768 with IPv4 (0)
  // and 769 with IPv6 (1). The mask keeps a negative protocol value from spilling into the
  // interface bits.
  static qint64 yer(AvahiIfIndex arayuz, AvahiProtocol protokol) { return (qint64(arayuz) << 8) | (protokol & 0xff); }

  void taramaOlayi(AvahiServiceBrowser *b, AvahiIfIndex arayuz, AvahiProtocol protokol, AvahiBrowserEvent e,
                   const char *ad, const char *tur, const char *alan) {
    if (b != tarayici)
      return;
    switch (e) {
    case AVAHI_BROWSER_NEW:
      cozucuBaslat(arayuz, protokol, ad, tur, alan, 1);
      break;
    case AVAHI_BROWSER_REMOVE:
      // A place that was never resolved is not in the ledger, so its removal reaches no listener.
      if (auto o = defter.kayboldu(QString::fromUtf8(ad), yer(arayuz, protokol)))
        ilet(std::move(*o));
      break;
    case AVAHI_BROWSER_FAILURE:
      qWarning().noquote() << "Mdns: tarama başarısız:" << hataMetni(avahi_client_errno(istemci));
      break;
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
      break;
    }
  }

  // A resolution that gets no answer in time (the daemon gives up after a few seconds, as
  // it does when a busy receiver answers late) is tried again, up to kCozumDenemesi times
  // in all, while the browse lasts; otherwise the instance would stay unseen until it
  // went and came back.
  static constexpr int kCozumDenemesi = 3;

  void cozucuBaslat(AvahiIfIndex arayuz, AvahiProtocol protokol, const char *ad, const char *tur, const char *alan,
                    int deneme) {
    // The address asked for is of the protocol the instance was found over: asked for any,
    // the daemon may answer an IPv4 find with the host's IPv6 link-local address alone,
    // and the instance would never be known by its IPv4 address.
    AvahiServiceResolver *r = avahi_service_resolver_new(
        istemci, arayuz, protokol, ad, tur, alan, protokol, AvahiLookupFlags(0),
        [](AvahiServiceResolver *cr, AvahiIfIndex arayuz, AvahiProtocol protokol, AvahiResolverEvent e,
           const char *ad, const char *tur, const char *alan, const char *, const AvahiAddress *a, uint16_t port,
           AvahiStringList *txt, AvahiLookupResultFlags,
           void *u) { static_cast<Ic *>(u)->cozumOlayi(cr, arayuz, protokol, e, ad, tur, alan, a, port, txt); },
        this);
    // Recorded with its attempt number, so that ending the browse can free it and a failure knows
    // how many tries came before.
    if (r)
      cozuculer.emplace(r, deneme);
    else
      qWarning().noquote() << "Mdns: çözümleme başlatılamadı:" << hataMetni(avahi_client_errno(istemci));
  }

  // A resolver serves for one answer. It leaves the map first, so that tarayiciBirak() cannot free
  // it a second time, and is freed at the end whether it succeeded or not. A failed attempt 1 or 2
  // queues the next one; after attempt 3 the instance is given up.
  void cozumOlayi(AvahiServiceResolver *r, AvahiIfIndex arayuz, AvahiProtocol protokol, AvahiResolverEvent e,
                  const char *ad, const char *tur, const char *alan, const AvahiAddress *a, quint16 port,
                  AvahiStringList *txt) {
    const auto bulunan = cozuculer.find(r);
    if (bulunan == cozuculer.end())
      return;
    const int deneme = bulunan->second;
    cozuculer.erase(bulunan);
    if (e != AVAHI_RESOLVER_FOUND && deneme < kCozumDenemesi && ad && tur && alan) {
      qInfo().noquote() << "Mdns: çözümlenemedi, yeniden deneniyor:" << QString::fromUtf8(ad)
                        << hataMetni(avahi_client_errno(istemci));
      // Started after the library's callback has returned, and only for the same browse.
      sonra([this, y = std::weak_ptr<bool>(yasiyor), nesil = taramaNesli, arayuz, protokol,
             ad = QByteArray(ad), tur = QByteArray(tur), alan = QByteArray(alan), deneme] {
        if (const auto l = y.lock(); l && *l && nesil == taramaNesli && tarayici && istemci && calisiyor)
          cozucuBaslat(arayuz, protokol, ad.constData(), tur.constData(), alan.constData(), deneme + 1);
      });
    }
    if (e == AVAHI_RESOLVER_FOUND && a) {
      char metin[AVAHI_ADDRESS_STR_MAX];
      avahi_address_snprint(metin, sizeof metin, a);
      QString adres = QString::fromUtf8(metin);
      // A link-local IPv6 address is usable only with its interface.
      char arayuzAdi[IF_NAMESIZE];
      // On eth0, fe80::1 becomes fe80::1%eth0. When the interface has no name any more, the
      // address is passed on without the suffix.
      if (a->proto == AVAHI_PROTO_INET6 && adres.startsWith(QLatin1StringView("fe80"), Qt::CaseInsensitive) &&
          if_indextoname(unsigned(arayuz), arayuzAdi))
        adres += u'%' + QString::fromUtf8(arayuzAdi);
      QMap<QString, QString> ozellikler;
      QStringList metinler;
      // Each text is put in front, so metinler runs opposite to the library's list. The size is
      // passed along because an entry may hold any bytes, a zero included.
      for (AvahiStringList *l = txt; l; l = avahi_string_list_get_next(l))
        metinler.prepend(QString::fromUtf8(reinterpret_cast<const char *>(avahi_string_list_get_text(l)),
                                           qsizetype(avahi_string_list_get_size(l))));
      for (AvahiStringList *l = txt; l; l = avahi_string_list_get_next(l)) {
        char *k = nullptr, *v = nullptr;
        // A key without "=" comes back with a null value and is stored with a null string. Both
        // texts are allocated by the library on each pass and released below.
        if (avahi_string_list_get_pair(l, &k, &v, nullptr) == 0)
          ozellikler.insert(QString::fromUtf8(k), v ? QString::fromUtf8(v) : QString());
        avahi_free(k);
        avahi_free(v);
      }
      ilet(defter.cozuldu(QString::fromUtf8(ad), yer(arayuz, protokol), adres, std::move(ozellikler), port,
                          std::move(metinler)));
    }
    avahi_service_resolver_free(r);
  }
};

AvahiMdns::AvahiMdns() : ic_(std::make_unique<Ic>()) {}
// Defined here because destroying the unique_ptr needs the complete Ic type.
AvahiMdns::~AvahiMdns() = default;

// Returns null when no client can be made, for instance because the daemon does not run. The
// callback gets the address of the Ic object, which stays the same when the returned pointer is
// moved.
std::unique_ptr<AvahiMdns> AvahiMdns::baglan() {
  std::unique_ptr<AvahiMdns> m(new AvahiMdns);
  int hata = 0;
  AvahiClient *c = avahi_client_new(
      m->ic_->yoklayici.poll(), AvahiClientFlags(0),
      [](AvahiClient *c, AvahiClientState d, void *u) { static_cast<Ic *>(u)->istemciDurumu(c, d); }, m->ic_.get(),
      &hata);
  if (!c) {
    birKezYaz(
        QStringLiteral("Mdns/yok"),
        QStringLiteral("Mdns: avahi-daemon yanıt vermiyor (%1); keşif UDP işaretiyle sürüyor.").arg(hataMetni(hata)));
    return nullptr;
  }
  m->ic_->istemci = c;
  return m;
}

// Replaces an earlier publication: its group is freed first, so that grupKur() starts with a new
// one. Before the client runs, the data is only stored and goes out with the running state.
void AvahiMdns::yayinla(const QString &ad, const QString &tur, quint16 port, const QMap<QString, QString> &txt) {
  ic_->grupBirak();
  ic_->yayin = Ic::Yayin{ad, tur, port, txt};
  ic_->yayinAdi = adiKisalt(ad);
  ic_->grupKur();
}

void AvahiMdns::yayiniKaldir() {
  ic_->grupBirak();
  // With yayin empty, a later running state does not bring the service back.
  ic_->yayin.reset();
}

void AvahiMdns::taramaBaslat(const QString &tur, std::function<void(const MdnsOlayi &)> olay) {
  // The old browse ends before the listener is replaced, so its queued events cannot reach the new
  // listener.
  ic_->tarayiciBirak();
  ic_->taramaTuru = tur;
  ic_->olay = std::move(olay);
  ic_->tarayiciKur();
}

void AvahiMdns::taramaDurdur() {
  ic_->tarayiciBirak();
  // An empty olay also keeps tarayiciKur() from starting the browse again at the next running
  // state.
  ic_->olay = nullptr;
}

// The limit counts UTF-8 bytes while the cut goes by UTF-16 units, so the size is measured anew
// after each cut: "ş" takes one unit but two bytes. When the cut removes the second half of a
// surrogate pair, the first half goes too, so no broken character is left at the end.
QString AvahiMdns::adiKisalt(const QString &ad) {
  QString s = ad;
  while (s.toUtf8().size() > kEnUzunAd) {
    s.chop(1);
    if (!s.isEmpty() && s.back().isHighSurrogate())
      s.chop(1);
  }
  return s;
}

} // namespace kavilo
