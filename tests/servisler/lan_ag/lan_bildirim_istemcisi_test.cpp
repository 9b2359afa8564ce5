// The client's notices and short requests on the sync port, against our real sync
// server on loopback: a relay between them writes down what the client sent on each
// connection. Answers the server cannot give (a link list, a silent peer) come from a
// small peer of the test.
#include "cekirdek/denetim.h"
#include "cekirdek/saat.h"
#include "destek/test_ortami.h"
#include "platform/tercih_deposu.h"
#include "servisler/ag_yardim.h"
#include "servisler/ayarlar_servisi.h"
#include "servisler/lan/lan_guven_tokenlari.h"
#include "servisler/lan/lan_senkron_istemcisi.h"
#include "servisler/lan/lan_senkron_mesajlari.h"
#include "servisler/lan/lan_senkron_sunucusu.h"
#include "servisler/senkron/senkron_ayarlari_servisi.h"
#include "veritabani/cihaz_sorgulari.h"
#include "veritabani/klasor_sorgulari.h"
#include "veritabani/oge_sorgulari.h"
#include "veritabani/veritabani.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace kavilo;
using namespace kavilo::test;
namespace ls = kavilo::lan_senkron;

namespace {

// The same token sits in the server's accepted set, in the peer's database row and in each call,
// and satirlar() replaces it with "T" so the expected lines stay short.
const QString kToken = QString(64, u'5');
// The client never sends this id. The server's hooks still report it, so it has to come from the
// paired row that holds the token.
const QString kEsId = QStringLiteral("es-cihaz");

// Passes every connection on to the server at `hedef` and keeps what the client sent.
class Aktarici {
public:
  // One relayed connection. gelen keeps everything the client sent, while bekleyen holds just the
  // bytes that could not be forwarded yet.
  struct Baglanti {
    QTcpSocket *istemci = nullptr;
    QTcpSocket *es = nullptr;
    QByteArray gelen, bekleyen;
    bool kapandi = false;
  };
  // Declared before the listener: the sockets die first and their last signals still
  // find these.
  std::vector<std::unique_ptr<Baglanti>> baglantilar;
  QTcpServer dinleyici;

  Aktarici(const QString &ip, const QString &hedef) {
    EXPECT_TRUE(dinleyici.listen(QHostAddress(ip), ls::kPort));
    // hedef is captured by value because the constructor's reference is gone by the time a client
    // connects.
    QObject::connect(&dinleyici, &QTcpServer::newConnection, [this, hedef] {
      while (QTcpSocket *c = dinleyici.nextPendingConnection()) {
        auto b = std::make_unique<Baglanti>();
        Baglanti *p = b.get();
        p->istemci = c;
        // The socket towards the server is a child of the client's socket and dies with it. The
        // handlers below use c as their context for the same reason: they are cut when it is
        // destroyed.
        p->es = new QTcpSocket(c);
        // The bytes are recorded before the forwarding is decided, so the record is complete even
        // if the server is never reached.
        QObject::connect(c, &QIODevice::readyRead, c, [p] {
          const QByteArray v = p->istemci->readAll();
          p->gelen += v;
          if (p->es->state() == QAbstractSocket::ConnectedState)
            p->es->write(v);
          else
            p->bekleyen += v;
        });
        // Sends what arrived while the connection to the server was still being made.
        // std::exchange empties the buffer in the same step, so these bytes go out once and ahead
        // of the later ones.
        QObject::connect(p->es, &QAbstractSocket::connected, c, [p] { p->es->write(std::exchange(p->bekleyen, {})); });
        QObject::connect(p->es, &QIODevice::readyRead, c, [p] { p->istemci->write(p->es->readAll()); });
        // Can run twice for one connection, once for the error and once for the disconnect; the
        // second run changes nothing. disconnectFromHost() first writes out pending data, so a
        // closing "sync_done" still reaches the server.
        const auto bitti = [p] {
          p->kapandi = true;
          p->es->disconnectFromHost();
        };
        QObject::connect(c, &QAbstractSocket::disconnected, c, bitti);
        QObject::connect(c, &QAbstractSocket::errorOccurred, c, bitti);
        // The other direction: when the server hangs up, the client sees its connection end too,
        // after the bytes already written to it.
        QObject::connect(p->es, &QAbstractSocket::disconnected, c, [p] { p->istemci->disconnectFromHost(); });
        p->es->connectToHost(QHostAddress(hedef), ls::kPort);
        // Moving the unique_ptr leaves the record where it is, so the pointer p held by the
        // handlers stays valid, also when the vector grows.
        baglantilar.push_back(std::move(b));
      }
    });
  }

  // True for an empty list as well. A row that expects no connection relies on that; a caller that
  // expects one has to check the size too.
  bool hepsiKapandi() const {
    for (const auto &b : baglantilar)
      if (!b->kapandi)
        return false;
    return true;
  }
  // One entry per connection: its lines joined by '\n', the token shown as "T".
  QStringList satirlar() const {
    // trimmed() drops the newline after the last line, so a liveness probe gives just
    // {"tip":"sync_auth","guven_token":"T"}.
    QStringList l;
    for (const auto &b : baglantilar)
      l << QString::fromUtf8(b->gelen).trimmed().replace(kToken, QStringLiteral("T"));
    return l;
  }
  void temizle() { baglantilar.clear(); }
};

// This device: a watched folder F with three items, the peer an own device.
struct Sahne {
  GeciciEv ev;
  Veritabani db;
  TercihDeposu depo{ev.yol() + QStringLiteral("/tercihler.json")};
  AyarlarServisi ayarlar{depo};
  QString f;
  QStringList anahtarlar;
  // Shared with the server: replacing the contents through this pointer changes what the running
  // server accepts, without a restart.
  std::shared_ptr<GuvenTokenKumesi> tokenlar = std::make_shared<GuvenTokenKumesi>(QStringList{kToken});
  QStringList kancalar; // what the server's hooks heard
  // Declared last so that it is destroyed first, while the database, the settings, the token set
  // and the hook list it works with still exist.
  std::unique_ptr<LanSenkronSunucusu> sunucu;

  Sahne() {
    // A static call, so what it clears outlives a scene; it runs before this scene's database is
    // filled.
    SenkronAyarlariServisi::onbellegiTemizle();
    f = ev.yol() + QStringLiteral("/F");
    auto k = KlasorlerCompanion::insert(f);
    k.aktif = true;
    tamamla(db.klasorler().klasorEkle(k));
    // Each uuid is one letter 32 times. The first equals QString(32, u'a'), the uuid that
    // tumIslemler() sends in its delete notices.
    for (const char c : {'a', 'b', 'c'}) {
      const QString uuid = QString(32, QChar::fromLatin1(c));
      auto o = OgelerCompanion::insert(uuid, f, uuid + QStringLiteral(".txt"), QStringLiteral("belge"), saat().simdi(),
                                       saat().simdi());
      o.cihazId = QString();
      tamamla(db.ogeler().ogeKaydet(o));
      anahtarlar << uuid;
    }
    auto c = CihazlarCompanion::insert(kEsId, QStringLiteral("Eş"));
    // Level 0 is an own device. The row carries the token the server accepts, which ties an
    // incoming connection to this peer.
    c.katman = 0;
    c.guvenToken = kToken;
    tamamla(db.cihazlar().cihazKaydet(c));

    // Each hook call becomes one line of text, so a row can compare kind, arguments and order in
    // one step. The hooks capture this, so a scene must not change its address.
    LanSunucuKancalari h;
    h.gelenSilme = [this](const QString &cihaz, const Oge &o) {
      kancalar << QStringLiteral("sil ") + cihaz + u' ' + o.uuid;
    };
    h.senkronTetikle = [this](const QString &, const QString &klasor, const QStringList &oto) {
      // An empty folder name with two auto-accept folders reads "tetik [] F,G".
      kancalar << QStringLiteral("tetik [%1] %2").arg(klasor, oto.join(u','));
    };
    h.gelenYedekKabul = [this](const QString &cihaz, const QString &klasor, bool kabul) {
      kancalar << QStringLiteral("kabul %1 %2 %3").arg(cihaz, klasor, kabul ? u"evet" : u"hayır");
    };
    sunucu = std::make_unique<LanSenkronSunucusu>(db, tokenlar, &ayarlar, h);
    EXPECT_TRUE(tamamla(sunucu->baslat()));
  }

  // The peer's setting for F: direction, automatic backup, Wi-Fi only.
  QString ayar() {
    // Asks for the peer's settings without naming a folder. A second row would show up as a second
    // part after '|' and fail the comparison; no row at all gives an empty text.
    const auto l = tamamla(db.cihazlar().senkronAyarlariGetir({kEsId, std::nullopt, {}}));
    QStringList s;
    for (const auto &a : l)
      s << QStringLiteral("%1 %2 %3")
               .arg(a.senkronTuru, a.otomatikYedek ? u"oto" : u"elle", a.sadeceWifi ? u"wifi" : u"her");
    return s.join(u'|');
  }
};

// QJsonObject keeps its keys sorted, so the expected texts list them alphabetically whatever order
// they had on the wire: "tip" comes after "ogeler" and "silinen".
QString jsonMetni(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }
// A missing object becomes "null", which keeps a refused list apart from an answer that is an
// object without content.
QString jsonMetni(const std::optional<QJsonObject> &o) {
  return o ? QString::fromUtf8(QJsonDocument(*o).toJson(QJsonDocument::Compact)) : QStringLiteral("null");
}
QString evetHayir(bool b) { return b ? QStringLiteral("evet") : QStringLiteral("hayır"); }

// One operation of the client, its result as text ("-" for none).
using Islem = std::function<QCoro::Task<QString>(LanSenkronIstemcisi &, QString token, QString ip)>;

// The name has to match the client's method name exactly: RetVeHata looks up the failure value by
// it and expects it in the logged error.
struct IslemAdi {
  const char *ad;
  Islem islem;
};

// Every operation once, with the arguments the refusal and error cases use.
std::vector<IslemAdi> tumIslemler() {
  // The lambdas are coroutines and take token and address by value, so the coroutine frame owns
  // them while a call is suspended. Operations without a result return "-", so their failure can
  // be seen just in the wire lines and the log.
  return {
      {"senkronTetikleGonder",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         co_await i.senkronTetikleGonder(t, ip);
         co_return QStringLiteral("-");
       }},
      {"ogeSilBildir",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const bool b = co_await i.ogeSilBildir(t, ip, QString(32, u'a'));
         co_return evetHayir(b);
       }},
      {"ogeleriSilBildir",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const QStringList l{QString(32, u'a')};
         const bool b = co_await i.ogeleriSilBildir(t, ip, l);
         co_return evetHayir(b);
       }},
      {"klasorYonBildir",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         co_await i.klasorYonBildir(t, ip, QStringLiteral("F"), SenkronTuru::sadeceGiden);
         co_return QStringLiteral("-");
       }},
      {"karsiKlasorYonAyarla",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         co_await i.karsiKlasorYonAyarla(t, ip, QStringLiteral("F"), true);
         co_return QStringLiteral("-");
       }},
      {"klasorListesiAl",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const QJsonArray a = co_await i.klasorListesiAl(t, ip);
         co_return jsonMetni(a);
       }},
      {"baglantilariAl",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // With false the request carries no "bildir" field; the table in SatirTablosu shows both
         // forms.
         const auto o = co_await i.baglantilariAl(false, t, ip);
         co_return jsonMetni(o);
       }},
      {"canliMi",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const bool b = co_await i.canliMi(t, ip);
         co_return evetHayir(b);
       }},
  };
}

} // namespace

// What each operation puts on the wire, on how many connections, what it returns and
// what the real server did with it.
TEST(LanBildirimIstemcisi, SatirTablosu) {
  // Server and relay listen on the same port, so each needs a loopback address of its own. The
  // client is given the relay's address.
  const QString sunucuIp = QStringLiteral("127.0.0.51"), ip = QStringLiteral("127.0.0.52");
  AdresKapsami adres(sunucuIp);
  Sahne s;
  Aktarici aktarici(ip, sunucuIp);
  LanIstemciKancalari kancalar;
  // The hook reads this list by reference, so clearing it further down changes what the same
  // client gets.
  QStringList otoKabul{QStringLiteral("F"), QStringLiteral("G")};
  // Answers with folders for the paired peer alone. "F,G" in the trigger line therefore also
  // proves that the client found the device id from the token.
  kancalar.otoKabulKlasorAdlari = [&otoKabul](const QString &cihazId) -> QCoro::Task<QStringList> {
    co_return cihazId == kEsId ? otoKabul : QStringList{};
  };
  LanSenkronIstemcisi istemci(s.db, kancalar);
  const QString a = s.anahtarlar[0], b = s.anahtarlar[1], c = s.anahtarlar[2];
  const QString auth = QStringLiteral(R"({"tip":"sync_auth","guven_token":"T"})");
  const QString done = QStringLiteral(R"({"tip":"sync_done"})");

  // What one operation must leave behind: an empty baglantilar means that no connection may be
  // made, an empty kanca that no hook may fire.
  struct Durum {
    const char *ad;
    Islem islem;
    QStringList baglantilar; // the lines of each connection
    QString sonuc;
    QStringList kanca;
    QString ayar; // the peer's setting for F afterwards; empty: not looked at
  };
  // The rows share one server and database, so their order matters. F's setting goes from
  // "sadece_gelen elle wifi" to "cift_yonlu oto wifi", "cift_yonlu elle wifi" and "sadece_gelen
  // oto her", and the folder list row then reads the last of these. Moving a settings row breaks
  // the rows after it.
  const std::vector<Durum> durumlar = {
      {"tetik oto-kabul klasörleriyle",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         co_await i.senkronTetikleGonder(t, ip);
         co_return QStringLiteral("-");
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"senkron_tetikle","klasor_adi":"","oto_kabul_klasorler":["F","G"]})") +
        u'\n' + done},
       QStringLiteral("-"),
       {QStringLiteral("tetik [] F,G")},
       {}},
      {"üç silme tek bağlantıda",
       [a, b, c](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // Three deletions share one "sync_auth" and one "sync_done", and both the wire and the
         // hooks keep the order of the list.
         const QStringList l{a, b, c};
         const bool r = co_await i.ogeleriSilBildir(t, ip, l);
         co_return evetHayir(r);
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"oge_sil","uuid":"%1"})").arg(a) + u'\n' +
        QStringLiteral(R"({"tip":"oge_sil","uuid":"%1"})").arg(b) + u'\n' +
        QStringLiteral(R"({"tip":"oge_sil","uuid":"%1"})").arg(c) + u'\n' + done},
       QStringLiteral("evet"),
       {QStringLiteral("sil es-cihaz ") + a, QStringLiteral("sil es-cihaz ") + b, QStringLiteral("sil es-cihaz ") + c},
       {}},
      {"boş silme listesi bağlanmaz",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // Nothing to delete counts as success, without a connection; a failed notice would give
         // "hayır".
         const bool r = co_await i.ogeleriSilBildir(t, ip, QStringList{});
         co_return evetHayir(r);
       },
       {},
       QStringLiteral("evet"),
       {},
       {}},
      {"tek silme",
       [b](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // This item was already named in the row of three deletions. The hook hears it again, so
         // a repeated notice is not swallowed.
         const bool r = co_await i.ogeSilBildir(t, ip, b);
         co_return evetHayir(r);
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"oge_sil","uuid":"%1"})").arg(b) + u'\n' + done},
       QStringLiteral("evet"),
       {QStringLiteral("sil es-cihaz ") + b},
       {}},
      {"yön bildirimi oto_kabul'süz",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // The receiver stores the direction mirrored: the sender's sadece_giden becomes
         // sadece_gelen in the peer's setting. Without the last argument "oto_kabul" is absent
         // from the line and the backup stays "elle".
         co_await i.klasorYonBildir(t, ip, QStringLiteral("F"), SenkronTuru::sadeceGiden);
         co_return QStringLiteral("-");
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"sadece_giden"})") + u'\n' +
        done},
       QStringLiteral("-"),
       {},
       QStringLiteral("sadece_gelen elle wifi")},
      {"yön bildirimi oto_kabul ile",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // cift_yonlu is its own mirror image. The added true switches the automatic backup on and
         // also fires the acceptance hook.
         co_await i.klasorYonBildir(t, ip, QStringLiteral("F"), SenkronTuru::ciftYonlu, true);
         co_return QStringLiteral("-");
       },
       {auth + u'\n' +
        QStringLiteral(R"({"tip":"klasor_yon_bildir","klasor_adi":"F","yon":"cift_yonlu","oto_kabul":true})") + u'\n' +
        done},
       QStringLiteral("-"),
       {QStringLiteral("kabul es-cihaz F evet")},
       QStringLiteral("cift_yonlu oto wifi")},
      {"karşı ayar yalnız otomatik yedek",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // Values that are not given are left out of the line, and the server keeps what it had:
         // the direction and the Wi-Fi rule of the row before survive, just "oto" turns into
         // "elle".
         co_await i.karsiKlasorYonAyarla(t, ip, QStringLiteral("F"), false);
         co_return QStringLiteral("-");
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","otomatik_yedek":false})") +
        u'\n' + done},
       QStringLiteral("-"),
       {},
       QStringLiteral("cift_yonlu elle wifi")},
      {"karşı ayar hepsiyle",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // This direction is stored as sent, not mirrored as with klasorYonBildir: sadece_gelen
         // goes out and sadece_gelen is what the setting shows.
         co_await i.karsiKlasorYonAyarla(t, ip, QStringLiteral("F"), true, false, SenkronTuru::sadeceGelen);
         co_return QStringLiteral("-");
       },
       {auth + u'\n' +
        QStringLiteral(
            R"({"tip":"karsi_klasor_yon_ayarla","klasor_adi":"F","yon":"sadece_gelen","otomatik_yedek":true,"sadece_wifi":false})") +
        u'\n' + done},
       QStringLiteral("-"),
       {},
       QStringLiteral("sadece_gelen oto her")},
      {"klasör listesi",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // The answer repeats the setting the row before wrote: sadece_gelen, backup on, Wi-Fi
         // rule off.
         const QJsonArray r = co_await i.klasorListesiAl(t, ip);
         co_return jsonMetni(r);
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"klasor_listesi_istek"})") + u'\n' + done},
       QStringLiteral(
           R"([{"ad":"F","izin_turu":"tumu","otomatik_yedek":true,"sadece_wifi":false,"yon":"sadece_gelen"}])"),
       {},
       {}},
      {"bağlantılar bildir ile: kendi cihazına boş dışa aktarım",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // With "bildir" the server answers even though there is nothing to export, and the caller
         // gets the whole answer object, "tip" included.
         const auto r = co_await i.baglantilariAl(true, t, ip);
         co_return jsonMetni(r);
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"baglanti_liste_istek","bildir":true})") + u'\n' + done},
       QStringLiteral(R"({"ogeler":[],"silinen":[],"tip":"baglanti_liste_data"})"),
       {},
       {}},
      {"bağlantılar bildir'siz: eşitleme anahtarı kapalı, reddedilir",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // The same request without "bildir" is refused, which the caller sees as no value rather
         // than as an empty list.
         const auto r = co_await i.baglantilariAl(false, t, ip);
         co_return jsonMetni(r);
       },
       {auth + u'\n' + QStringLiteral(R"({"tip":"baglanti_liste_istek"})") + u'\n' + done},
       QStringLiteral("null"),
       {},
       {}},
      {"canlı mı: yalnız doğrulama",
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         // The probe stops after the approval: no request and no "sync_done" follow the token
         // line.
         const bool r = co_await i.canliMi(t, ip);
         co_return evetHayir(r);
       },
       {auth},
       QStringLiteral("evet"),
       {},
       {}},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // Both records start empty, so a row is compared with its own traffic and hook calls alone.
    aktarici.temizle();
    s.kancalar.clear();
    LogYakalayici log;
    EXPECT_EQ(tamamla(d.islem(istemci, kToken, ip)), d.sonuc);
    // The operation can return before the relay has read its last bytes. The lines are complete
    // once the client's side has closed.
    ASSERT_TRUE(bekleKadar([&] { return aktarici.hepsiKapandi(); }));
    // The server's handling of the last line reads the database first: on a slow machine
    // its hooks come well after the connection closed.
    bekleKadar([&] { return s.kancalar.size() >= d.kanca.size(); });
    // The setting is written after the connection has closed, so it is polled. A timeout is not
    // reported here; the comparison below then shows the value that was found.
    if (!d.ayar.isEmpty())
      bekleKadar([&] { return s.ayar() == d.ayar; });
    // The waits above end as soon as the expected number is reached. This pause gives a surplus
    // hook call or connection time to appear and fail the row.
    olaylariIsle(50);
    EXPECT_EQ(aktarici.satirlar(), d.baglantilar);
    EXPECT_EQ(s.kancalar, d.kanca);
    if (!d.ayar.isEmpty()) {
      EXPECT_EQ(s.ayar(), d.ayar);
    }
    EXPECT_EQ(log.say(QStringLiteral("LanSenkronIstemcisi:")), 0) << log.satirlar.join(u'|').toStdString();
  }

  // A device without automatic-backup folders: the trigger names none.
  otoKabul.clear();
  aktarici.temizle();
  s.kancalar.clear();
  tamamla(istemci.senkronTetikleGonder(kToken, ip));
  // The size check is needed because hepsiKapandi() is also true while no connection has been
  // recorded.
  ASSERT_TRUE(bekleKadar([&] { return aktarici.hepsiKapandi() && !aktarici.baglantilar.empty(); }));
  // The field is missing altogether; an empty list is not sent as an empty array.
  EXPECT_EQ(aktarici.satirlar(),
            QStringList{auth + u'\n' + QStringLiteral(R"({"tip":"senkron_tetikle","klasor_adi":""})") + u'\n' + done});
  // Without the hook: the same, logged once (whatever an earlier test in this process wrote).
  LanSenkronIstemcisi yalin(s.db);
  birKezleriUnut();
  LogYakalayici log;
  aktarici.temizle();
  tamamla(yalin.senkronTetikleGonder(kToken, ip));
  // The second call proves the "once": two connections on the wire, one line in the log.
  tamamla(yalin.senkronTetikleGonder(kToken, ip));
  ASSERT_TRUE(bekleKadar([&] { return aktarici.hepsiKapandi() && aktarici.baglantilar.size() == 2; }));
  EXPECT_EQ(aktarici.satirlar().front(),
            auth + u'\n' + QStringLiteral(R"({"tip":"senkron_tetikle","klasor_adi":""})") + u'\n' + done);
  EXPECT_EQ(log.say(QStringLiteral("otomatik yedek klasörleri bağlı değil")), 1);
}

// A server that no longer knows the token: every operation gets its failure value after
// "sync_auth" alone, with no log line. Nothing listening: the error is logged under the
// operation's name (the liveness probe stays quiet).
TEST(LanBildirimIstemcisi, RetVeHata) {
  const QString sunucuIp = QStringLiteral("127.0.0.53"), ip = QStringLiteral("127.0.0.54");
  AdresKapsami adres(sunucuIp);
  Sahne s;
  Aktarici aktarici(ip, sunucuIp);
  LanIstemciKancalari kancalar;
  kancalar.otoKabulKlasorAdlari = [](const QString &) -> QCoro::Task<QStringList> { co_return QStringList{}; };
  LanSenkronIstemcisi istemci(s.db, kancalar);
  // Goes straight to the server, past the relay. It proves that the token works at first, so the
  // refusals below come from the replaced set, and it leaves the relay's record empty.
  EXPECT_TRUE(tamamla(istemci.canliMi(kToken, sunucuIp)));
  // Empties the set the running server shares; the port stays open, so the operations still
  // connect and are then turned away.
  s.tokenlar->degistir({});
  const QString auth = QStringLiteral(R"({"tip":"sync_auth","guven_token":"T"})");
  // The failure value of each operation by name. at() throws for an unknown name, so an operation
  // added to tumIslemler() needs an entry here too.
  const std::map<std::string, QString> basarisiz = {
      {"senkronTetikleGonder", QStringLiteral("-")}, {"ogeSilBildir", QStringLiteral("hayır")},
      {"ogeleriSilBildir", QStringLiteral("hayır")}, {"klasorYonBildir", QStringLiteral("-")},
      {"karsiKlasorYonAyarla", QStringLiteral("-")}, {"klasorListesiAl", QStringLiteral("[]")},
      {"baglantilariAl", QStringLiteral("null")},    {"canliMi", QStringLiteral("hayır")},
  };
  for (const IslemAdi &i : tumIslemler()) {
    SCOPED_TRACE(i.ad);
    aktarici.temizle();
    s.kancalar.clear();
    LogYakalayici log;
    EXPECT_EQ(tamamla(i.islem(istemci, kToken, ip)), basarisiz.at(i.ad));
    // Exactly one connection: a refusal is not followed by a second attempt.
    ASSERT_TRUE(bekleKadar([&] { return aktarici.hepsiKapandi() && aktarici.baglantilar.size() == 1; }));
    // The request is held back until the token is approved, so a server that refuses sees neither
    // a folder name nor a uuid.
    EXPECT_EQ(aktarici.satirlar(), QStringList{auth});
    EXPECT_TRUE(s.kancalar.isEmpty());
    EXPECT_EQ(log.say(QStringLiteral("LanSenkronIstemcisi:")), 0) << log.satirlar.join(u'|').toStdString();
  }

  const QString bos = QStringLiteral("127.0.0.55"); // nothing listens there
  for (const IslemAdi &i : tumIslemler()) {
    SCOPED_TRACE(i.ad);
    LogYakalayici log;
    // The caller gets the same value as after a refusal; the log alone tells the two apart.
    EXPECT_EQ(tamamla(i.islem(istemci, kToken, bos)), basarisiz.at(i.ad));
    // ad is a const char*, so == on it directly would compare addresses; the string_view compares
    // the text.
    const bool sessiz = std::string_view(i.ad) == "canliMi";
    EXPECT_EQ(log.say(QStringLiteral("LanSenkronIstemcisi: %1 hata: bağlanılamadı").arg(QLatin1StringView(i.ad))),
              sessiz ? 0 : 1)
        << log.satirlar.join(u'|').toStdString();
    // Counts all captured lines, not just the client's own error, so a second message from the
    // same failure would be noticed.
    EXPECT_EQ(log.satirlar.size(), sessiz ? 0 : 1) << log.satirlar.join(u'|').toStdString();
  }
}

namespace {

// A peer of the test: approves any token (unless told not to) and answers each request
// kind with the line it was given; a kind without a line gets nothing.
struct SahteEs {
  QTcpServer sunucu;
  // With false the token is still read and recorded but gets no answer at all. The connection
  // stays open, so the client has to run into its own limit.
  bool onayla = true;
  // Keyed by the "tip" of the request; the text is sent back as it stands, which lets a row answer
  // with broken JSON.
  std::map<QByteArray, QByteArray> yanitlar;
  // Holds each received line, the token line included: a size of 2 means that the token and one
  // request have arrived.
  QByteArrayList istekler;

  explicit SahteEs(const QString &ip) {
    EXPECT_TRUE(sunucu.listen(QHostAddress(ip), ls::kPort));
    QObject::connect(&sunucu, &QTcpServer::newConnection, [this] {
      while (QTcpSocket *s = sunucu.nextPendingConnection())
        QObject::connect(s, &QIODevice::readyRead, s, [this, s] {
          // One readyRead can bring several lines, or part of one. The loop takes the complete
          // lines and leaves the rest buffered for the next signal.
          while (s->canReadLine()) {
            const QByteArray satir = s->readLine().trimmed();
            istekler << satir;
            // A line that is not a JSON object gives an empty kind and, unless a row registered
            // one, no answer.
            const QByteArray tip =
                QJsonDocument::fromJson(satir).object().value(QLatin1StringView("tip")).toString().toUtf8();
            if (tip == "sync_auth") {
              if (onayla)
                s->write(ls::syncApproved() + '\n');
            } else if (const auto y = yanitlar.find(tip); y != yanitlar.end()) {
              s->write(y->second + '\n');
            }
          }
        });
    });
  }
  // Compares the exact bytes, so it holds for a compact line with "tip" as its single field.
  bool doneGeldi() const { return istekler.contains(QByteArray(R"({"tip":"sync_done"})")); }
};

} // namespace

// The answers the two lists read, and "sync_done" after whatever the read returned.
TEST(LanBildirimIstemcisi, YanitTablosu) {
  const QString ip = QStringLiteral("127.0.0.57");
  AdresKapsami adres(QStringLiteral("127.0.0.56"));
  GeciciEv ev;
  Veritabani db;
  LanSenkronIstemcisi istemci(db);
  // An answer that parses but does not fit, such as "[1]" or another "tip", gives the empty value
  // and still ends with "sync_done". One that does not parse, such as "{bozuk", is logged as an
  // error and skips it. A refusal needs a real true: "red":1 is handed over as an ordinary answer.
  struct Durum {
    const char *ad;
    bool klasor; // klasorListesiAl, else baglantilariAl
    QByteArray yanit;
    const char *sonuc;
    bool done;
    const char *log; // nullptr: none
  } const durumlar[] = {
      {"klasörler", true, R"({"tip":"klasor_listesi_data","klasorler":[{"ad":"A"},{"ad":"B"}]})",
       R"([{"ad":"A"},{"ad":"B"}])", true, nullptr},
      {"klasörler yok", true, R"({"tip":"klasor_listesi_data"})", "[]", true, nullptr},
      {"klasörler dizi değil", true, R"({"tip":"klasor_listesi_data","klasorler":"x"})", "[]", true, nullptr},
      {"başka tür", true, R"({"tip":"baglanti_liste_data","klasorler":[1]})", "[]", true, nullptr},
      {"nesne değil", true, "[1]", "[]", true, nullptr},
      {"JSON değil", true, "{bozuk", "[]", false, "LanSenkronIstemcisi: klasorListesiAl hata:"},
      {"bağlantılar bütün yanıt", false, R"({"tip":"baglanti_liste_data","ogeler":[{"u":1}],"silinen":[]})",
       R"({"ogeler":[{"u":1}],"silinen":[],"tip":"baglanti_liste_data"})", true, nullptr},
      {"red", false, R"({"tip":"baglanti_liste_data","red":true})", "null", true, nullptr},
      {"red doğru değil", false, R"({"tip":"baglanti_liste_data","red":1})", R"({"red":1,"tip":"baglanti_liste_data"})",
       true, nullptr},
      {"bağlantılarda başka tür", false, R"({"tip":"klasor_listesi_data"})", "null", true, nullptr},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    // A new peer for each row starts with no recorded lines, so doneGeldi() speaks of this row
    // alone. The previous one has freed the address at the end of its pass.
    SahteEs es(ip);
    // Registered under the kind of request the chosen operation sends; under another key the peer
    // would stay silent.
    es.yanitlar[d.klasor ? "klasor_listesi_istek" : "baglanti_liste_istek"] = d.yanit;
    LogYakalayici log;
    const QString sonuc = d.klasor ? jsonMetni(tamamla(istemci.klasorListesiAl(kToken, ip)))
                                   : jsonMetni(tamamla(istemci.baglantilariAl(false, kToken, ip)));
    EXPECT_EQ(sonuc, QString::fromUtf8(d.sonuc));
    if (d.done) {
      EXPECT_TRUE(bekleKadar([&] { return es.doneGeldi(); }));
    } else {
      // An absence cannot be waited for, so the events run for a while before the check.
      olaylariIsle(50);
      EXPECT_FALSE(es.doneGeldi());
    }
    // The common prefix is counted first, so an error of any operation fails a row that expects
    // none.
    EXPECT_EQ(log.say(QStringLiteral("LanSenkronIstemcisi:")), d.log ? 1 : 0) << log.satirlar.join(u'|').toStdString();
    if (d.log) {
      EXPECT_EQ(log.say(QString::fromUtf8(d.log)), 1);
    }
  }
}

// The limits, with the clock in the test's hand: a peer that never answers the token
// costs the probe 3 s and a notice 10 s (a refusal, not logged); one that approves and
// then stays silent costs each list its answer time, logged, without "sync_done".
TEST(LanBildirimIstemcisi, ZamanAsimlari) {
  const QString ip = QStringLiteral("127.0.0.59");
  AdresKapsami adres(QStringLiteral("127.0.0.58"));
  GeciciEv ev;
  Veritabani db;
  SahteSaat saat;
  // Set before the client is created, so its limits run on the fake clock. Declared after saat,
  // the scope also ends before the clock it refers to is destroyed.
  SaatKapsami kapsam(saat);
  LanSenkronIstemcisi istemci(db);
  // sure is the client's own constant, and the loop tests both sides of it: with the probe's 3 s,
  // nothing has ended at 2,999 ms and the call ends at 3,000 ms.
  struct Durum {
    const char *ad;
    bool onayla;
    qint64 sure;
    Islem islem;
    const char *sonuc;
    const char *log;
  } const durumlar[] = {
      {"canlı mı", false, LanSenkronIstemcisi::kCanliOnayMs,
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const bool r = co_await i.canliMi(t, ip);
         co_return evetHayir(r);
       },
       "hayır", nullptr},
      {"silme bildirimi", false, LanSenkronIstemcisi::kBildirimOnayMs,
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const bool r = co_await i.ogeSilBildir(t, ip, QString(32, u'a'));
         co_return evetHayir(r);
       },
       "hayır", nullptr},
      {"klasör listesi", true, LanSenkronIstemcisi::kKlasorListesiYanitMs,
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const QJsonArray r = co_await i.klasorListesiAl(t, ip);
         co_return jsonMetni(r);
       },
       "[]", "LanSenkronIstemcisi: klasorListesiAl hata: JSON satırı okunamadı"},
      {"bağlantılar", true, LanSenkronIstemcisi::kBaglantiListesiYanitMs,
       [](LanSenkronIstemcisi &i, QString t, QString ip) -> QCoro::Task<QString> {
         const auto r = co_await i.baglantilariAl(true, t, ip);
         co_return jsonMetni(r);
       },
       "null", "LanSenkronIstemcisi: baglantilariAl hata: JSON satırı okunamadı"},
  };
  for (const Durum &d : durumlar) {
    SCOPED_TRACE(d.ad);
    SahteEs es(ip);
    es.onayla = d.onayla;
    LogYakalayici log;
    bool bitti = false;
    QString sonuc;
    // The coroutine reaches its captures through this lambda object, so it has to be a named
    // variable that outlives the call; a temporary would be gone at the first suspension.
    auto calistir = [&]() -> QCoro::Task<void> {
      sonuc = co_await d.islem(istemci, kToken, ip);
      bitti = true;
    };
    // A QCoro task starts running when it is called, so the connection is already under way while
    // the loop below waits for its lines.
    auto g = calistir();
    // The token, and after an approval the request, have arrived.
    ASSERT_TRUE(bekleKadar([&] { return es.istekler.size() == (d.onayla ? 2 : 1); }));
    // The client must already be waiting for the answer when the clock moves. A limit that started
    // after the jump would not have run out at the final millisecond.
    olaylariIsle();
    saat.ilerlet(d.sure - 1);
    olaylariIsle();
    EXPECT_FALSE(bitti);
    saat.ilerlet(1);
    ASSERT_TRUE(bekleKadar([&] { return bitti; }));
    EXPECT_EQ(sonuc, QString::fromUtf8(d.sonuc));
    olaylariIsle(50);
    // A read that ran out of time ends the exchange without "sync_done", unlike the unfitting
    // answers in YanitTablosu.
    EXPECT_FALSE(es.doneGeldi());
    // Without an expected message the bare prefix is counted and must not appear; otherwise the
    // full message must appear once.
    const QString beklenen = d.log ? QString::fromUtf8(d.log) : QStringLiteral("LanSenkronIstemcisi:");
    EXPECT_EQ(log.say(beklenen), d.log ? 1 : 0) << log.satirlar.join(u'|').toStdString();
  }
}
