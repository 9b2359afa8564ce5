// The mDNS layer without avahi-daemon: the poll adapter on Qt's loop with a real pipe,
// the per-interface book of resolutions, and a client that finds no daemon; then against
// a private daemon of the test's own.
#include "destek/avahi_alani.h"
#include "destek/test_ortami.h"
#include "platform/avahi_mdns.h"
#include "platform/avahi_qt_yoklayici.h"

#include <QDebug>

#include <avahi-common/watch.h>

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

using namespace kavilo;
using namespace kavilo::test;

namespace {

struct Boru {
  int fd[2] = {-1, -1};
  Boru() { EXPECT_EQ(pipe(fd), 0); }
  ~Boru() {
    close(fd[0]);
    close(fd[1]);
  }
};

timeval sonra(int ms) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tv.tv_usec += ms * 1000;
  tv.tv_sec += tv.tv_usec / 1'000'000;
  tv.tv_usec %= 1'000'000;
  return tv;
}

// What the callbacks saw.
struct Kayit {
  const AvahiPoll *api = nullptr;
  QStringList olaylar;
  bool kendiniSil = false;
  AvahiWatch *izleme = nullptr;
  AvahiTimeout *zaman = nullptr;
};

} // namespace

TEST(AvahiQtYoklayici, IzlemeBoruyuOkur) {
  AvahiQtYoklayici y;
  const AvahiPoll *api = y.poll();
  Boru b;
  Kayit k;
  k.api = api;
  k.izleme = api->watch_new(
      api, b.fd[0], AVAHI_WATCH_IN,
      [](AvahiWatch *w, int fd, AvahiWatchEvent e, void *u) {
        auto *k = static_cast<Kayit *>(u);
        char c = 0;
        EXPECT_EQ(read(fd, &c, 1), 1);
        k->olaylar << QStringLiteral("oku %1 %2 %3")
                          .arg(QChar::fromLatin1(c))
                          .arg(e == AVAHI_WATCH_IN)
                          .arg(k->api->watch_get_events(w) == AVAHI_WATCH_IN);
        if (k->kendiniSil) {
          k->api->watch_free(w);
          k->izleme = nullptr;
        }
      },
      &k);
  EXPECT_EQ(y.acikIzlemeSayisi(), 1);
  ASSERT_EQ(write(b.fd[1], "a", 1), 1);
  ASSERT_TRUE(bekleKadar([&] { return k.olaylar.size() == 1; }));
  EXPECT_EQ(k.olaylar.front(), u"oku a 1 1");
  EXPECT_EQ(api->watch_get_events(k.izleme), AvahiWatchEvent(0)); // only inside the callback

  // Switched off, a waiting byte wakes nothing; switched on again, it does.
  api->watch_update(k.izleme, AvahiWatchEvent(0));
  ASSERT_EQ(write(b.fd[1], "b", 1), 1);
  olaylariIsle(50);
  EXPECT_EQ(k.olaylar.size(), 1);
  k.kendiniSil = true; // and the callback frees its own watch
  api->watch_update(k.izleme, AVAHI_WATCH_IN);
  ASSERT_TRUE(bekleKadar([&] { return k.olaylar.size() == 2; }));
  EXPECT_EQ(k.olaylar.back(), u"oku b 1 1");
  EXPECT_EQ(y.acikIzlemeSayisi(), 0);
  ASSERT_EQ(write(b.fd[1], "c", 1), 1);
  olaylariIsle(50);
  EXPECT_EQ(k.olaylar.size(), 2);

  // A pipe with room is writable at once.
  Kayit yaz;
  yaz.api = api;
  yaz.kendiniSil = true;
  api->watch_new(
      api, b.fd[1], AVAHI_WATCH_OUT,
      [](AvahiWatch *w, int, AvahiWatchEvent e, void *u) {
        auto *k = static_cast<Kayit *>(u);
        k->olaylar << QStringLiteral("yaz %1").arg(e == AVAHI_WATCH_OUT);
        k->api->watch_free(w);
      },
      &yaz);
  ASSERT_TRUE(bekleKadar([&] { return yaz.olaylar.size() == 1; }));
  EXPECT_EQ(yaz.olaylar.front(), u"yaz 1");
}

TEST(AvahiQtYoklayici, ZamanAsimlari) {
  AvahiQtYoklayici y;
  const AvahiPoll *api = y.poll();
  Kayit k;
  k.api = api;
  const auto geriCagri = [](AvahiTimeout *t, void *u) {
    auto *k = static_cast<Kayit *>(u);
    k->olaylar << QStringLiteral("doldu");
    if (k->kendiniSil)
      k->api->timeout_free(t);
  };
  // Due in 30 ms, once.
  const timeval tv = sonra(30);
  k.zaman = api->timeout_new(api, &tv, geriCagri, &k);
  ASSERT_TRUE(bekleKadar([&] { return k.olaylar.size() == 1; }));
  olaylariIsle(80);
  EXPECT_EQ(k.olaylar.size(), 1);
  // Set again from the past: at once. Then disabled before it fires.
  const timeval gecmis = sonra(-1000);
  api->timeout_update(k.zaman, &gecmis);
  ASSERT_TRUE(bekleKadar([&] { return k.olaylar.size() == 2; }));
  const timeval yakin = sonra(20);
  api->timeout_update(k.zaman, &yakin);
  api->timeout_update(k.zaman, nullptr);
  olaylariIsle(80);
  EXPECT_EQ(k.olaylar.size(), 2);
  api->timeout_free(k.zaman);
  EXPECT_EQ(y.acikZamanAsimiSayisi(), 0);

  // Without an instant it waits until set; a callback may free its own time-out.
  Kayit s;
  s.api = api;
  s.kendiniSil = true;
  AvahiTimeout *t = api->timeout_new(api, nullptr, geriCagri, &s);
  olaylariIsle(50);
  EXPECT_TRUE(s.olaylar.isEmpty());
  api->timeout_update(t, &gecmis);
  ASSERT_TRUE(bekleKadar([&] { return s.olaylar.size() == 1; }));
  EXPECT_EQ(y.acikZamanAsimiSayisi(), 0);
  olaylariIsle(50);
  EXPECT_EQ(s.olaylar.size(), 1);
}

// The library answers per interface and protocol; the book turns that into one
// resolved event per change with every address, and a loss only when none is left.
TEST(MdnsCozumDefteri, YerlerTablosu) {
  MdnsCozumDefteri d;
  const QMap<QString, QString> txt{{QStringLiteral("id"), QStringLiteral("x")}};
  const QMap<QString, QString> txt2{{QStringLiteral("id"), QStringLiteral("x")},
                                    {QStringLiteral("ad"), QStringLiteral("X")}};
  const auto yaz = [](const std::optional<MdnsOlayi> &o) -> QString {
    if (!o)
      return QStringLiteral("yok");
    return (o->tur == MdnsOlayi::Tur::cozuldu ? QStringLiteral("çözüldü ") : QStringLiteral("kayıp ")) + o->ad + u' ' +
           o->adresler.join(u',') + u' ' + QStringList(o->txt.keys()).join(u',');
  };
  EXPECT_EQ(yaz(d.cozuldu(QStringLiteral("A"), 1, QStringLiteral("fe80::1"), txt)), u"çözüldü A fe80::1 id");
  EXPECT_EQ(yaz(d.cozuldu(QStringLiteral("A"), 2, QStringLiteral("192.168.1.4"), txt2)),
            u"çözüldü A fe80::1,192.168.1.4 ad,id");
  // The same place again replaces its address.
  EXPECT_EQ(yaz(d.cozuldu(QStringLiteral("A"), 2, QStringLiteral("192.168.1.5"), txt2)),
            u"çözüldü A fe80::1,192.168.1.5 ad,id");
  // Another instance is its own record.
  EXPECT_EQ(yaz(d.cozuldu(QStringLiteral("B"), 2, QStringLiteral("192.168.1.5"), txt)), u"çözüldü B 192.168.1.5 id");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("A"), 3)), u"yok");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("C"), 1)), u"yok");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("A"), 1)), u"çözüldü A 192.168.1.5 ad,id");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("A"), 2)), u"kayıp A  ad,id");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("A"), 2)), u"yok");
  EXPECT_EQ(yaz(d.kayboldu(QStringLiteral("B"), 2)), u"kayıp B  id");
}

TEST(AvahiMdns, AdBirDnsEtiketineSigar) {
  EXPECT_EQ(AvahiMdns::adiKisalt(QStringLiteral("Ofis_KAVILO")), u"Ofis_KAVILO");
  const QString uzun = QString(40, u'ş') + QStringLiteral("_KAVILO"); // 87 bytes
  const QString k = AvahiMdns::adiKisalt(uzun);
  EXPECT_LE(k.toUtf8().size(), AvahiMdns::kEnUzunAd);
  EXPECT_EQ(k, QString(31, u'ş'));
  // A character of four bytes that would cross the limit goes whole.
  const QString gulen = QString::fromUtf8("\xF0\x9F\x98\x80");
  EXPECT_EQ(AvahiMdns::adiKisalt(QString(60, u'a') + gulen + u'b'), QString(60, u'a'));
  EXPECT_EQ(AvahiMdns::adiKisalt(QString(30, u'a') + gulen + QString(40, u'b')),
            QString(30, u'a') + gulen + QString(29, u'b'));
}

// Where no daemon runs, there is no client, and the absence is logged once.
TEST(AvahiMdns, ServisYoksaYok) {
  QStringList satirlar;
  static QStringList *hedef = nullptr;
  hedef = &satirlar;
  const auto onceki = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
    if (hedef)
      *hedef << m;
  });
  auto m1 = AvahiMdns::baglan();
  auto m2 = AvahiMdns::baglan();
  qInstallMessageHandler(onceki);
  hedef = nullptr;
  if (m1 || m2)
    GTEST_SKIP() << "avahi-daemon bu makinede çalışıyor";
  int n = 0;
  for (const QString &s : satirlar)
    n += s.contains(u"Mdns: avahi-daemon yanıt vermiyor") ? 1 : 0;
  EXPECT_EQ(n, 1) << satirlar.join(u'|').toStdString();
}

// Against a real avahi-daemon of the test's own, on a bus and in network and mount
// namespaces of their own (avahi_alani.h; nothing is announced on a real network): an
// advertisement is found by a browse with its address and TXT attributes, a second one
// of the same name takes the daemon's alternative, and a withdrawn one is lost.
TEST(AvahiMdns, GercekServisle) {
  if (!avahiAlanindaMi()) {
    avahiAlanindaYenidenCalistir();
    return;
  }
  OzelAvahi avahi;
  ASSERT_TRUE(avahi.calisiyor()) << avahi.gunluk().toStdString();
  auto yayinci = AvahiMdns::baglan();
  auto ikinci = AvahiMdns::baglan();
  auto tarayici = AvahiMdns::baglan();
  ASSERT_TRUE(yayinci && ikinci && tarayici);
  QList<MdnsOlayi> olaylar;
  tarayici->taramaBaslat(QStringLiteral("_kavilo._tcp"), [&](const MdnsOlayi &o) { olaylar << o; });
  const auto son = [&](const QString &id) -> const MdnsOlayi * {
    for (qsizetype i = olaylar.size() - 1; i >= 0; --i)
      if (olaylar[i].txt.value(QStringLiteral("id")) == id)
        return &olaylar[i];
    return nullptr;
  };
  yayinci->yayinla(QStringLiteral("Deneme_KAVILO"), QStringLiteral("_kavilo._tcp"), 34801,
                   {{QStringLiteral("id"), QStringLiteral("bir")}, {QStringLiteral("ad"), QStringLiteral("Deneme")}});
  ASSERT_TRUE(bekleKadar([&] { return son(QStringLiteral("bir")) != nullptr; }, 20000));
  const MdnsOlayi bir = *son(QStringLiteral("bir"));
  EXPECT_EQ(bir.tur, MdnsOlayi::Tur::cozuldu);
  EXPECT_EQ(bir.ad, u"Deneme_KAVILO");
  EXPECT_EQ(bir.txt.value(QStringLiteral("ad")), u"Deneme");
  EXPECT_TRUE(bir.adresler.contains(QString::fromLatin1(agAlaniAdresi)))
      << bir.adresler.join(u',').toStdString();

  ikinci->yayinla(QStringLiteral("Deneme_KAVILO"), QStringLiteral("_kavilo._tcp"), 34801,
                  {{QStringLiteral("id"), QStringLiteral("iki")}, {QStringLiteral("ad"), QStringLiteral("Deneme")}});
  ASSERT_TRUE(bekleKadar([&] { return son(QStringLiteral("iki")) != nullptr; }, 20000));
  EXPECT_NE(son(QStringLiteral("iki"))->ad, u"Deneme_KAVILO");
  EXPECT_TRUE(son(QStringLiteral("iki"))->ad.startsWith(u"Deneme_KAVILO"))
      << son(QStringLiteral("iki"))->ad.toStdString();

  yayinci->yayiniKaldir();
  ASSERT_TRUE(bekleKadar([&] { return son(QStringLiteral("bir"))->tur == MdnsOlayi::Tur::kayboldu; }, 20000));
  EXPECT_EQ(son(QStringLiteral("iki"))->tur, MdnsOlayi::Tur::cozuldu);
}
