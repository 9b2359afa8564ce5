// Desktop notifications against a real freedesktop notification server stand-in
// (python3-dbusmock's notification_daemon template) on a private session bus this test
// starts and stops: the exact Notify calls, the sound hints with both kinds of sound,
// the escaped body, and which broadcast signals reach the click hook.

#include "destek/ozel_bildirim_sunucusu.h"
#include "destek/test_ortami.h"
#include "platform/masaustu_bildirimci.h"
#include "platform/tercih_deposu.h"
#include "servisler/bildirim_servisi.h"
#include "servisler/bildirim_sesi_servisi.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using namespace kavilo;
using kavilo::test::OzelBildirimSunucusu;

namespace {

// A map nested in a D-Bus message can arrive as a QDBusArgument that is still packed. Calling
// toMap() on it would give an empty map and make the hint checks meaningless, so it is unpacked
// with qdbus_cast first.
QVariantMap _ipuclari(const QVariant &v) {
  return v.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(v.value<QDBusArgument>()) : v.toMap();
}

// Member order matters: the notifier is declared after the bus server whose connection it uses, so
// it is destroyed before the server goes down.
struct Ortam {
  test::GeciciEv ev;
  TercihDeposu depo{ev.yol() + "/tercihler.json"};
  OzelBildirimSunucusu sunucu;
  std::unique_ptr<MasaustuBildirimci> bildirimci;
  struct Etkilesim {
    QString payload;
    std::optional<QString> eylem;
  };
  std::vector<Etkilesim> etkilesimler;
  // Without a running server the constructor returns early and leaves bildirimci null and the hook
  // unset. A test must therefore pass SUNUCU_GEREK before it touches either of them.
  explicit Ortam(const QString &yetenekler = QStringLiteral("actions body body-markup")) : sunucu(yetenekler) {
    // Set before any sound can play, so the player uses mpv's null output and the test needs no
    // sound device.
    qputenv("KAVILO_MPV_AO", "null");
    BildirimSesiServisi::sifirla();
    if (!sunucu.hazir())
      return;
    bildirimci = std::make_unique<MasaustuBildirimci>(sunucu.baglanti());
    BildirimServisi::bildirimciAyarla(bildirimci.get());
    // The hook captures this, which ties it to the life of this object; the destructor has to take
    // it away again. The third argument is dropped because the tests compare payload and action.
    BildirimServisi::etkilesim = [this](QString p, std::optional<QString> e, uint) { etkilesimler.push_back({p, e}); };
  }
  // The service's hook and notifier pointer are static and would outlive this object. Both are
  // cleared here, in the destructor body, which runs before the members they point to are
  // destroyed.
  ~Ortam() {
    BildirimServisi::etkilesim = nullptr;
    BildirimServisi::bildirimciAyarla(nullptr);
    BildirimSesiServisi::sifirla();
  }
  // The choice is written to the store first, because baslat() takes it from there.
  void sesSec(const char *ad) {
    test::tamamla(depo.metinYaz(QStringLiteral("bildirim_sesi"), QString::fromLatin1(ad)));
    BildirimSesiServisi::baslat(depo);
  }
};

// GTEST_SKIP returns from the function it stands in, so this has to be a macro in the test body. A
// helper function would return to the test, which would then go on with a null notifier.
#define SUNUCU_GEREK(o)                                                                                                \
  if (!(o).sunucu.hazir())                                                                                             \
  GTEST_SKIP() << "dbus-daemon or python3-dbusmock missing"

} // namespace

// The exact calls: "sistem" lets the desktop sound, our own sound silences it and plays
// the file; the body is escaped, the summary is not; a group payload and a device one.
TEST(BildirimServisi, NotifyCagrilariVeSesler) {
  Ortam o;
  SUNUCU_GEREK(o);
  o.sesSec("sistem");
  BildirimServisi::iletisimBildirimi(QStringLiteral("B"), QStringLiteral("@veli · <Masa>"),
                                     QStringLiteral("<b>a&b</b>"));
  // The call does not wait for the server, so the test polls the server's log before reading it.
  ASSERT_TRUE(test::bekleKadar([&] { return o.sunucu.notifyCagrilari().size() == 1; }));
  EXPECT_EQ(BildirimSesiServisi::calinanSayisi(), 0); // the desktop's own sound
  // Reset so that the second choice is loaded from the store as at a fresh start.
  BildirimSesiServisi::sifirla();
  o.sesSec("halka_ud");
  // Taken before the second notification, so the check at the end sees the sound of that one.
  const int once = BildirimSesiServisi::calinanSayisi();
  BildirimServisi::iletisimBildirimi(QStringLiteral("B"), QStringLiteral("Grup"), QStringLiteral("selam"),
                                     QStringLiteral("K1"));
  ASSERT_TRUE(test::bekleKadar([&] { return o.sunucu.notifyCagrilari().size() == 2; }));
  const auto cagrilar = o.sunucu.notifyCagrilari();
  // In both rows exactly one of the two sound hints is expected: suppress-sound when the program
  // plays its own file, sound-name when the desktop plays.
  const struct {
    QString baslik, govde;
    bool sessiz, sistemSesi;
  } beklenen[] = {
      {QStringLiteral("@veli · <Masa>"), QStringLiteral("&lt;b&gt;a&amp;b&lt;/b&gt;"), false, true},
      {QStringLiteral("Grup"), QStringLiteral("selam"), true, false},
  };
  for (std::size_t i = 0; i < 2; ++i) {
    const QVariantList &a = cagrilar[i].arguments;
    // Notify has eight arguments: name, replaced id, icon, summary, body, actions, hints and
    // timeout. This is an ASSERT because the indexes below run up to 7.
    ASSERT_EQ(a.size(), 8);
    EXPECT_EQ(a[0].toString(), "KAVILO");
    // Zero asks for a new notification instead of replacing an earlier one.
    EXPECT_EQ(a[1].toUInt(), 0u);
    EXPECT_EQ(a[2].toString(), "kavilo");
    EXPECT_EQ(a[3].toString(), beklenen[i].baslik);
    EXPECT_EQ(a[4].toString(), beklenen[i].govde);
    // Actions travel as a flat list of key and label pairs; "default" with an empty label is the
    // click on the notification itself.
    EXPECT_EQ(a[5].toStringList(), (QStringList{"default", ""}));
    const QVariantMap h = _ipuclari(a[6]);
    EXPECT_EQ(h.value("desktop-entry").toString(), "kavilo");
    EXPECT_EQ(h.contains("suppress-sound"), beklenen[i].sessiz) << i;
    // A missing hint reads as an empty string, so the second row also proves that no sound name is
    // sent with our own sound.
    EXPECT_EQ(h.value("sound-name").toString(), beklenen[i].sistemSesi ? "message-new-instant" : "") << i;
    // -1 leaves the display time to the server.
    EXPECT_EQ(a[7].toInt(), -1);
  }
  // The sound may start after the server has logged the call, hence a wait rather than a direct
  // comparison.
  ASSERT_TRUE(test::bekleKadar([&] { return BildirimSesiServisi::calinanSayisi() > once; }));
  EXPECT_TRUE(BildirimSesiServisi::sonCalinan().endsWith(QStringLiteral("kavilo_ses_halka_ud.wav")))
      << BildirimSesiServisi::sonCalinan().toStdString();
}

// Broadcast actions: only ids this process got, with keys they carried; a closed
// notification is forgotten; the click arrives without an action.
TEST(BildirimServisi, YalnizKendiBildirimlerininEylemleri) {
  Ortam o;
  SUNUCU_GEREK(o);
  const std::optional<uint> tek = test::tamamla(
      BildirimServisi::eylemliBildir(QStringLiteral("B"), QStringLiteral("3 medya"), QStringLiteral("teklif_toplu:x,y"),
                                     {{QStringLiteral("teklif_toplu_kabul_x,y"), QStringLiteral("Kabul")},
                                      {QStringLiteral("teklif_toplu_red_x,y"), QStringLiteral("Reddet")}}));
  ASSERT_TRUE(tek);
  // The click pair comes first, then a key and a label for each action, so two actions make six
  // strings.
  EXPECT_EQ(o.sunucu.notifyCagrilari().back().arguments[5].toStringList(),
            (QStringList{"default", "", "teklif_toplu_kabul_x,y", "Kabul", "teklif_toplu_red_x,y", "Reddet"}));
  const uint id = *tek;
  // The first two rows carry an id this notifier was not given. The last two carry the right id
  // with a key the notification did not have, one of them differing from a real key just in its
  // ending.
  const struct {
    uint id;
    QString anahtar;
  } yabancilar[] = {{0, "default"}, {id + 100, "default"}, {id, "teklif_toplu_kabul_z"}, {id, "teklif_kabul_x"}};
  for (const auto &y : yabancilar)
    o.sunucu.yayinla(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {y.id, y.anahtar});
  o.sunucu.yayinla(QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                   {id, QStringLiteral("teklif_toplu_kabul_x,y")});
  // The "default" key reaches the hook as nullopt, which is how a plain click is told from a
  // button.
  o.sunucu.yayinla(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("default")});
  ASSERT_TRUE(test::bekleKadar([&] { return o.etkilesimler.size() >= 2; }));
  // Reaching two calls does not show that no third one follows, so the loop runs on for 200 ms
  // before the exact count is checked.
  test::olaylariIsle(200);
  ASSERT_EQ(o.etkilesimler.size(), 2u);
  EXPECT_EQ(o.etkilesimler[0].payload, "teklif_toplu:x,y");
  EXPECT_EQ(o.etkilesimler[0].eylem, QStringLiteral("teklif_toplu_kabul_x,y"));
  EXPECT_EQ(o.etkilesimler[1].eylem, std::nullopt);

  BildirimServisi::geriCek(id); // the server answers with NotificationClosed
  // The broadcast below must come after the id has been dropped; sent earlier, it would still
  // count as a click on a live notification.
  ASSERT_TRUE(test::bekleKadar([&] { return o.bildirimci->izlenenSayisi() == 0; }));
  EXPECT_EQ(o.sunucu.cagrilar().back().ad, "CloseNotification");
  o.sunucu.yayinla(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("default")});
  test::olaylariIsle(300);
  EXPECT_EQ(o.etkilesimler.size(), 2u);
}

// Without the "actions" capability nothing is clickable, and at most 256 ids are kept.
TEST(BildirimServisi, EylemsizSunucuVeSinir) {
  Ortam o(QStringLiteral("body"));
  SUNUCU_GEREK(o);
  const std::optional<uint> id = test::tamamla(
      BildirimServisi::eylemliBildir(QStringLiteral("B"), QStringLiteral("g"), QStringLiteral("iletisim:B"),
                                     {{QStringLiteral("k"), QStringLiteral("K")}}));
  ASSERT_TRUE(id);
  // Neither the given action nor the "default" pair is sent to a server that cannot show actions.
  EXPECT_TRUE(o.sunucu.notifyCagrilari().back().arguments[5].toStringList().isEmpty());
  // The id is the right one, so what keeps the hook quiet here is that the notification carried no
  // keys.
  o.sunucu.yayinla(QStringLiteral("ActionInvoked"), QStringLiteral("us"), {*id, QStringLiteral("default")});
  test::olaylariIsle(300);
  EXPECT_TRUE(o.etkilesimler.empty());
  // Ten more than the limit, each awaited in turn, so the oldest ids have to give way; without a
  // bound the count would end at least ten higher.
  for (int i = 0; i < MasaustuBildirimci::kIzlenenSiniri + 10; ++i)
    test::tamamla(
        o.bildirimci->bildir({QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("p"), {}, false, false}));
  EXPECT_EQ(o.bildirimci->izlenenSayisi(), MasaustuBildirimci::kIzlenenSiniri);
}
