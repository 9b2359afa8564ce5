// The casting model: the state table, devices, exceptions and the silent logger.

#include "telvora/broadcast.h"
#include "telvora/cast_device.h"
#include "telvora/cast_exception.h"
#include "telvora/cast_logger.h"
#include "telvora/cast_media.h"
#include "telvora/session_state.h"

#include "destek/test_ortami.h"

#include <gtest/gtest.h>

using namespace telvora;

namespace {

using S = SessionState;
// The order here must match the columns d c C l P p b i and the rows of the table below, because
// the test uses one index for both.
const S tumu[] = {S::disconnected, S::connecting, S::connected, S::loading,
                  S::playing,      S::paused,     S::buffering, S::idle};

// The allowed changes as a table: rows "from", the letters of the allowed targets.
// d c C l P p b i
const char *izinler[] = {
    "d c . . . . . .", // disconnected
    "d . C . . . . .", // connecting
    "d . . l . . . .", // connected
    "d . . . P p b i", // loading
    "d . . l . p b i", // playing
    "d . . l P . . i", // paused
    "d . . l P p . .", // buffering
    "d . . l P p b .", // idle
};

// Expects a fresh machine, which starts in disconnected; that is why the road to disconnected is
// empty. The road obeys the same rules as the table, so a step that became forbidden would throw
// here, before the pair under test is tried.
void makineyiGotur(SessionStateMachine &m, S hedef) {
  // A road through the table to every state.
  const QList<S> yol = hedef == S::disconnected ? QList<S>{}
                       : hedef == S::connecting ? QList<S>{S::connecting}
                       : hedef == S::connected  ? QList<S>{S::connecting, S::connected}
                                                : QList<S>{S::connecting, S::connected, S::loading};
  for (S s : yol)
    m.transitionTo(s);
  // The four remaining states are each one allowed step from loading, as the P p b i in its row
  // shows.
  if (hedef != S::disconnected && hedef != S::connecting && hedef != S::connected && hedef != S::loading)
    m.transitionTo(hedef);
}

} // namespace

// Covers all 64 pairs: 8 keep the state, 28 are allowed changes and 28 must be rejected.
TEST(OturumDurumu, SekizeSekizTabloAyniDurumDegisiklikDegilReddedilenHataMetniyle) {
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      // A new machine for each pair keeps one transition from affecting the next.
      SessionStateMachine m;
      makineyiGotur(m, tumu[i]);
      ASSERT_EQ(m.state(), tumu[i]);
      QList<S> yayilan;
      // Listening starts only after the setup road, so yayilan holds nothing but what the tested
      // transition emits.
      auto abone = m.stateStream().listen([&](const S &s) { yayilan << s; });
      // Letters sit at even positions with spaces between them, hence 2 * j. For loading to
      // playing, i = 3 and j = 4 read position 8, which is 'P', so the change is allowed.
      const bool izinli = izinler[i][2 * j] != '.';
      // Must come before izinli is used: the table's diagonal is not uniform, with 'd' for
      // disconnected and '.' for the others. Staying in the same state neither throws nor emits.
      if (i == j) {
        EXPECT_NO_THROW(m.transitionTo(tumu[j]));
        // Delivery is queued, so without running the event loop the empty list would prove
        // nothing.
        kavilo::test::olaylariIsle(1);
        EXPECT_TRUE(yayilan.isEmpty()) << i;
        continue;
      }
      EXPECT_EQ(m.canTransitionTo(tumu[j]), izinli)
          << sessionStateName(tumu[i]).toStdString() << " -> " << sessionStateName(tumu[j]).toStdString();
      if (izinli) {
        m.transitionTo(tumu[j]);
        kavilo::test::olaylariIsle(1);
        EXPECT_EQ(yayilan, QList<S>{tumu[j]});
      } else {
        try {
          m.transitionTo(tumu[j]);
          ADD_FAILURE() << "no error";
        } catch (const StateError &e) {
          EXPECT_EQ(e.message(),
                    "Invalid transition from " + sessionStateText(tumu[i]) + " to " + sessionStateText(tumu[j]));
        }
        // A rejected change must leave the machine where it was, and emit nothing either.
        EXPECT_EQ(m.state(), tumu[i]);
        kavilo::test::olaylariIsle(1);
        EXPECT_TRUE(yayilan.isEmpty());
      }
    }
}

TEST(OturumDurumu, DinleyiciYalnizAbonelikSonrasiniVeSirayla) {
  SessionStateMachine m;
  m.transitionTo(S::connecting);
  QList<S> gorulen;
  auto abone = m.stateStream().listen([&](const S &s) { gorulen << s; });
  m.transitionTo(S::connected);
  m.transitionTo(S::loading);
  EXPECT_TRUE(gorulen.isEmpty()) << "delivered inside transitionTo";
  // Both events arrive only once the event loop runs; the earlier change to connecting must not be
  // among them.
  ASSERT_TRUE(kavilo::test::bekleKadar([&] { return gorulen.size() == 2; }));
  EXPECT_EQ(gorulen, (QList<S>{S::connected, S::loading}));
  // After dispose nothing more arrives, not even what was queued.
  m.transitionTo(S::playing);
  m.dispose();
  kavilo::test::olaylariIsle(20);
  EXPECT_EQ(gorulen.size(), 2);
}

TEST(YayinCihazi, EsitlikKimlikleJsonVeMetinBicimi) {
  const CastDevice a("abc", "Salon", CastProtocol::chromecast, QHostAddress("192.168.1.5"), 8009,
                     StringMap{{"fn", "Salon"}, {"id", "abc"}});
  // b shares only the id with a, while c matches a in everything but id and metadata, so the two
  // checks together show that the id decides equality.
  const CastDevice b("abc", "Başka", CastProtocol::dlna, QHostAddress("10.0.0.9"), 80);
  const CastDevice c("xyz", "Salon", CastProtocol::chromecast, QHostAddress("192.168.1.5"), 8009);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);
  // Compared byte for byte, so key order and the lack of spaces are part of the expected format.
  EXPECT_EQ(a.toJson(), QByteArray(R"({"id":"abc","name":"Salon","protocol":"chromecast","address":"192.168.1.5",)"
                                   R"("port":8009,"metadata":{"fn":"Salon","id":"abc"}})"));
  EXPECT_EQ(a.toString(), "CastDevice(Salon, CastProtocol.chromecast, 192.168.1.5:8009)");
  EXPECT_EQ(castMediaTypeName(CastMediaType::mpegTs), "mpegTs");
  const CastMediaTrack t{3, "http://x/a.vtt", "Türkçe", "tr"};
  EXPECT_EQ(t.toJson(),
            QByteArray(R"({"trackId":3,"type":"TEXT","subtype":"SUBTITLES","trackContentId":)"
                       R"("http://x/a.vtt","trackContentType":"text/vtt","name":"Türkçe","language":"tr"})"));
}

TEST(YayinHatalari, MetinBicimleri) {
  EXPECT_EQ(CastException("x").toString(), "CastException: x");
  // The subclass keeps the base prefix, unlike ProtocolException, which puts its own name and the
  // protocol in front.
  EXPECT_EQ(MediaLoadFailedException("y").toString(), "CastException: y");
  const ProtocolException p(CastProtocol::dlna, "fault 701");
  EXPECT_EQ(p.toString(), "ProtocolException(dlna): fault 701");
  EXPECT_STREQ(p.what(), "ProtocolException(dlna): fault 701");
}

TEST(YayinGunlugu, AlicisizSessizAliciylaDuzeyler) {
  // The sink is shared static state, so it is cleared first to test logging with no receiver.
  CastLogger::setSink({});
  EXPECT_NO_THROW(CastLogger::error("kimse duymaz"));
  QStringList satirlar;
  CastLogger::setSink([&](const QString &d, const QString &m) { satirlar << d + "|" + m; });
  CastLogger::error("a");
  CastLogger::warning("b");
  CastLogger::info("c");
  CastLogger::debug("d");
  // The lambda refers to the local satirlar; leaving it installed would let later log calls write
  // to a destroyed list.
  CastLogger::setSink({});
  EXPECT_EQ(satirlar, (QStringList{"ERROR|a", "WARNING|b", "INFO|c", "DEBUG|d"}));
}

TEST(AgMetni, DenetimKarakterleriDusuyor128deKesiliyor) {
  // Newline, 0x01 and 0x7f are removed rather than replaced by spaces, so the two halves join into
  // "Salon".
  EXPECT_EQ(cleanNetworkText(QString("Sa\nlon\x01") + QChar(0x7f)), "Salon");
  EXPECT_EQ(cleanNetworkText(QString(300, 'x')).size(), 128);
  // Letters outside ASCII and an ordinary space must survive the filter.
  EXPECT_EQ(cleanNetworkText("İç Oda"), "İç Oda");
}
