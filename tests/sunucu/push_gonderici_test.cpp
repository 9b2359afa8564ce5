// The server's wake-up decision for a relayed signal that finds its target offline,
// against a real store: online, unknown, not reachable for the sender, reachable by
// the same account or a recorded pairing, twice within a minute; and the test-only
// file provider's lines.

#include "sunucu/cevrimici_harita.h"
#include "sunucu/push_gonderici.h"
#include "sunucu/sunucu_deposu.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kavilo::sunucu;

namespace {

struct SessizTeslimci final : Teslimci {
  void cerceveGonder(const QString &) override {}
  void parcaliGonder(std::initializer_list<QByteArrayView>) override {}
  void yerindenEdildi() override {}
  void hesapKapandi() override {}
  QString genelAdres() const override { return {}; }
};

template <typename T>
T _bekle(QCoro::Task<T> g) {
  return QCoro::waitFor(std::move(g));
}

TEST(PushGonderici, UyandirmaKararlari) {
  QTemporaryDir d;
  std::unique_ptr<SunucuDeposu> depo = bellekliDepoYap(sqliteDeposuAc(d.filePath(QStringLiteral("s.sqlite"))));
  ASSERT_TRUE(depo);
  for (const char *id : {"a", "b", "c", "e", "yabanci"}) {
    CihazKaydi k;
    k.cihazId = QString::fromLatin1(id);
    ASSERT_TRUE(_bekle(depo->bilgiYaz(k)));
  }
  // a and b share an account; c is paired with a; e is online; "yabanci" knows nobody.
  ASSERT_TRUE(_bekle(depo->cihazHesabiYaz(QStringLiteral("a"), QStringLiteral("h1"))));
  ASSERT_TRUE(_bekle(depo->cihazHesabiYaz(QStringLiteral("b"), QStringLiteral("h1"))));
  ASSERT_TRUE(_bekle(depo->eslesmeKaydet({QStringLiteral("c"), QStringLiteral("a"), 1})));
  YerelCevrimiciHarita harita;
  SessizTeslimci t;
  harita.koy(QStringLiteral("e"), &t);
  const QString kayit = d.filePath(QStringLiteral("push.jsonl"));
  std::unique_ptr<PushGonderici> push = dosyaPushGonderici(kayit);
  std::unique_ptr<PushHafizasi> hafiza = bellekPushHafizasi();

  struct Durum {
    const char *gonderen, *hedef;
    qint64 zamanMs;
    const char *karar;
  };
  const Durum durumlar[] = {
      {"a", "e", 1'000, "cevrimici"},     {"a", "yok", 1'000, "bilinmiyor"}, {"yabanci", "a", 1'000, "izinsiz"},
      {"c", "b", 1'000, "izinsiz"},       {"b", "a", 1'000, "gonderildi"},   {"c", "a", 30'000, "yakin"},
      {"a", "c", 2'000, "gonderildi"},    {"c", "a", 61'000, "gonderildi"},  {"b", "a", 62'000, "yakin"},
  };
  for (const Durum &k : durumlar) {
    SCOPED_TRACE(std::string(k.gonderen) + " → " + k.hedef);
    EXPECT_EQ(_bekle(uyandirmaKarari(*depo, harita, *hafiza, *push, QString::fromLatin1(k.gonderen),
                                     QString::fromLatin1(k.hedef), k.zamanMs)),
              QString::fromLatin1(k.karar));
  }
  QFile f(kayit);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QList<QByteArray> satirlar = f.readAll().split('\n');
  ASSERT_EQ(satirlar.size(), 4); // three lines and the end
  const QJsonObject ilk = QJsonDocument::fromJson(satirlar[0]).object();
  EXPECT_EQ(ilk.value(QStringLiteral("hedefCihazId")).toString(), QStringLiteral("a"));
  const QJsonObject data = ilk.value(QStringLiteral("data")).toObject();
  EXPECT_EQ(data.value(QStringLiteral("tip")).toString(), QStringLiteral("uyan"));
  EXPECT_EQ(data.value(QStringLiteral("gonderenCihazId")).toString(), QStringLiteral("b"));
  for (auto i = data.begin(); i != data.end(); ++i)
    EXPECT_TRUE(i.value().isString()) << i.key().toStdString();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(kayit).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(push->gonderilen, 3);

  // No provider: nothing is sent, every wake-up counted.
  std::unique_ptr<PushGonderici> yok = yokPushGonderici();
  std::unique_ptr<PushHafizasi> h2 = bellekPushHafizasi();
  EXPECT_EQ(_bekle(uyandirmaKarari(*depo, harita, *h2, *yok, QStringLiteral("b"), QStringLiteral("a"), 1'000)),
            QStringLiteral("alinmadi"));
  EXPECT_EQ(yok->gonderilen, 1);
}

} // namespace
