// The receiver's and the player's status reports, the message builders and the load's
// status wait over scripts of messages.

#include "telvora/cast_channels.h"
#include "telvora/load_status_wait.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace telvora;

namespace {
// Qt returns an empty object for text that is not a JSON object, so a typing slip in a test
// literal shows up as missing fields.
QJsonObject nesne(const char *json) { return QJsonDocument::fromJson(json).object(); }
const QString medyaNs = cast::mediaNamespace;
} // namespace

TEST(CastDurumlari, MedyaDurumuTablosu) {
  // When okunur is false the remaining numbers are not looked at. The session has to be a whole
  // number in range: "7", 2.5 and 1e300 are refused, as is a status without playerState. The other
  // fields are lenient: an unusable currentTime reads as 0, and a missing level or one of 7 ends
  // up as 1.0.
  const struct {
    const char *yuk;
    bool okunur;
    qint64 oturum;
    double zaman;
    double seviye;
  } tablo[] = {
      {R"({"status":[{"mediaSessionId":7,"playerState":"PLAYING","currentTime":3.5}]})", true, 7, 3.5, 1.0},
      {R"({"status":[]})", false, 0, 0, 0},
      {R"({"status":{}})", false, 0, 0, 0},
      {R"({"status":[{"mediaSessionId":"7","playerState":"PLAYING"}]})", false, 0, 0, 0},
      {R"({"status":[{"mediaSessionId":1e300,"playerState":"PLAYING"}]})", false, 0, 0, 0},
      {R"({"status":[{"mediaSessionId":2.5,"playerState":"PLAYING"}]})", false, 0, 0, 0},
      {R"({"status":[{"mediaSessionId":3}]})", false, 0, 0, 0},
      {R"({"status":[{"mediaSessionId":3,"playerState":"PAUSED","currentTime":"x"}]})", true, 3, 0, 1.0},
      {R"({"status":[{"mediaSessionId":3,"playerState":"PAUSED","volume":{"level":7}}]})", true, 3, 0, 1.0},
      {R"({"status":[{"mediaSessionId":3,"playerState":"PAUSED","volume":{"level":0.25}}]})", true, 3, 0, 0.25},
  };
  for (const auto &s : tablo) {
    const auto d = CastMediaChannel::parseMediaStatus(nesne(s.yuk));
    // Stops the test on a mismatch, so the reads below happen only when a status is present.
    ASSERT_EQ(d.has_value(), s.okunur) << s.yuk;
    if (!d)
      continue;
    EXPECT_EQ(d->mediaSessionId, s.oturum) << s.yuk;
    // Exact comparison works because the values used, such as 3.5 and 0.25, have exact binary
    // forms.
    EXPECT_EQ(d->currentTime, s.zaman) << s.yuk;
    EXPECT_EQ(d->volumeLevel, s.seviye) << s.yuk;
  }
}

TEST(CastDurumlari, AliciDurumuYalnizVarsayilanOynaticiyla) {
  const auto bos = nesne(R"({"type":"RECEIVER_STATUS","status":{"applications":[]}})");
  const auto baska = nesne(R"({"status":{"applications":[{"appId":"E8C28D3C","sessionId":"a","transportId":"t-1"}]}})");
  // The player is the second application here, so it has to be found by its appId and not by its
  // position.
  const auto oyuncu = nesne(R"({"status":{"applications":[{"appId":"E8C28D3C","sessionId":"a","transportId":"t-1"},)"
                            R"({"appId":"CC1AD845","sessionId":"b","transportId":"t-2"}],"volume":{"level":0.4}}})");
  // The right application without a transportId is not enough, since there would be no address for
  // its messages.
  const auto eksik = nesne(R"({"status":{"applications":[{"appId":"CC1AD845","sessionId":"b"}]}})");
  EXPECT_FALSE(CastReceiverChannel::parseReceiverStatus(bos));
  EXPECT_FALSE(CastReceiverChannel::parseReceiverStatus(baska));
  EXPECT_FALSE(CastReceiverChannel::parseReceiverStatus(eksik));
  const auto d = CastReceiverChannel::parseReceiverStatus(oyuncu);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->transportId, "t-2");
  EXPECT_EQ(d->volumeLevel, 0.4);
  // The volume is read apart from the applications: a report without the player still gives one,
  // and 1.0 stands in for a missing level.
  EXPECT_EQ(CastReceiverChannel::parseReceiverVolume(baska), 1.0);
}

TEST(CastDurumlari, IletilerAnahtarSirasiylaVeAyriSayaclarla) {
  // Each channel counts its own requests from 1, and each numbered build uses up one number. The
  // expected ids therefore depend on the order of these lines.
  CastReceiverChannel alici;
  CastMediaChannel medya;
  // The texts are compared whole, with type first. QJsonObject writes its keys sorted, so building
  // the messages through one would change them.
  EXPECT_EQ(alici.buildLaunch(), R"({"type":"LAUNCH","appId":"CC1AD845","requestId":1})");
  EXPECT_EQ(alici.buildSetVolume(0.5), R"({"type":"SET_VOLUME","volume":{"level":0.5},"requestId":2})");
  EXPECT_EQ(medya.buildGetStatus(), R"({"type":"GET_STATUS","requestId":1})");
  // A whole number of seconds keeps its decimal part, 90.0 and not 90, as does the start time 0.0
  // in the load.
  EXPECT_EQ(medya.buildSeek(4, 90.0), R"({"type":"SEEK","mediaSessionId":4,"currentTime":90.0,"requestId":2})");
  EXPECT_EQ(medya.buildLoad("http://10.0.0.2:5/stream/ab", "application/x-mpegURL", {}, "Haber"),
            R"({"type":"LOAD","requestId":3,"media":{"contentId":"http://10.0.0.2:5/stream/ab",)"
            R"("contentType":"application/x-mpegURL","streamType":"BUFFERED","metadata":{"metadataType":0,)"
            R"("title":"Haber"}},"autoplay":true,"currentTime":0.0})");
  EXPECT_EQ(cast::connectMessage(), R"({"type":"CONNECT","origin":{}})");
  // The parts come in a fixed order with customData as compact JSON. The leading space lets the
  // result be appended to a sentence, and without such fields nothing is added, not even the
  // space.
  EXPECT_EQ(formatErrorDetail(nesne(R"({"reason":"X","errorCode":104,"customData":{"a":1}})")),
            " [reason=X, errorCode=104, customData={\"a\":1}]");
  EXPECT_EQ(formatErrorDetail(nesne(R"({"type":"LOAD_FAILED"})")), "");
}

TEST(YuklemeBeklemesi, MesajBetikleriTablosu) {
  using V = LoadStatusWait::Verdict;
  // One message and what the wait should answer: the verdict, whether a status is handed on to be
  // applied, and the session to be set aside, if one is named.
  struct Adim {
    QString ns;
    const char *yuk;
    V karar;
    bool uygula;
    std::optional<qint64> eskit;
  };
  // onceki is the session that was there before the load; its reports must not count as the new
  // one. hata is read only for a failed verdict, so rows without one leave it null.
  const struct {
    const char *ad;
    std::optional<qint64> onceki;
    QList<Adim> adimlar;
    const char *hata;
  } tablo[] = {
      {"kendi LOAD_FAILED",
       std::nullopt,
       {{medyaNs, R"({"type":"LOAD_FAILED","requestId":5,"reason":"BAD"})", V::failed, false, {}}},
       "Receiver returned LOAD_FAILED [reason=BAD]"},
      {"istek numarasiz LOAD_FAILED",
       std::nullopt,
       {{medyaNs, R"({"type":"LOAD_FAILED"})", V::failed, false, {}}},
       "Receiver returned LOAD_FAILED"},
      {"eski LOAD_FAILED, sonra PLAYING",
       std::nullopt,
       {{medyaNs, R"({"type":"LOAD_FAILED","requestId":4})", V::keepWaiting, false, {}},
        {medyaNs,
         R"({"type":"MEDIA_STATUS","requestId":5,"status":[{"mediaSessionId":2,"playerState":"BUFFERING"}]})",
         V::completed,
         true,
         {}}},
       nullptr},
      {"onceki oturum yok sayilir",
       9,
       {{medyaNs,
         R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":9,"playerState":"PLAYING"}]})",
         V::keepWaiting,
         false,
         {}},
        {medyaNs,
         R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":10,"playerState":"PLAYING"}]})",
         V::completed,
         true,
         {}}},
       nullptr},
      {"sahipsiz IDLE/ERROR eskitilir",
       std::nullopt,
       {{medyaNs,
         R"({"type":"MEDIA_STATUS","requestId":5,"status":[{"mediaSessionId":3,"playerState":"LOADING"}]})",
         V::completed,
         true,
         {}}},
       nullptr},
      {"baska oturumun IDLE/ERROR'u",
       std::nullopt,
       {{medyaNs,
         R"({"type":"MEDIA_STATUS","requestId":2,"status":[{"mediaSessionId":8,"playerState":"IDLE","idleReason":"ERROR"}]})",
         V::keepWaiting, false, 8},
        {medyaNs,
         R"({"type":"MEDIA_STATUS","requestId":5,"status":[{"mediaSessionId":3,"playerState":"IDLE","idleReason":"ERROR"}],"reason":"X"})",
         V::failed,
         true,
         {}}},
       "Receiver rejected media (IDLE/ERROR) [reason=X]"},
      {"FINISHED beklemeyi surdurur",
       std::nullopt,
       {{medyaNs,
         R"({"type":"MEDIA_STATUS","status":[{"mediaSessionId":3,"playerState":"IDLE","idleReason":"FINISHED"}]})",
         V::keepWaiting,
         true,
         {}},
        {cast::receiverNamespace, R"({"type":"LOAD_FAILED"})", V::keepWaiting, false, {}},
        {medyaNs, R"([1,2])", V::keepWaiting, false, {}},
        {medyaNs, R"({"type":5})", V::keepWaiting, false, {}},
        {medyaNs, R"({"type":"MEDIA_STATUS","status":[]})", V::keepWaiting, false, {}}},
       nullptr},
  };
  for (const auto &s : tablo) {
    // The load's request number is 5, so a LOAD_FAILED with 4 belongs to an earlier load and is
    // ignored, while one without a number counts as its own. BUFFERING, LOADING and PLAYING
    // complete the wait. IDLE/ERROR for session 8 under request 2 only sets that session aside;
    // the same state under request 5 fails the load. FINISHED is applied but the wait goes on.
    LoadStatusWait w(5, s.onceki);
    for (int i = 0; i < s.adimlar.size(); ++i) {
      const auto &a = s.adimlar[i];
      // One object takes the steps of a row in order, because what an earlier message set aside
      // can matter for a later one. Another namespace, an array, a type that is no string and an
      // empty status list leave it waiting.
      const auto adim = w.onMessage(a.ns, QString::fromUtf8(a.yuk));
      EXPECT_EQ(adim.verdict, a.karar) << s.ad << " adim " << i;
      EXPECT_EQ(adim.apply.has_value(), a.uygula) << s.ad << " adim " << i;
      // Also checks the steps that should set nothing aside, since an empty optional equals only
      // another empty one.
      EXPECT_EQ(adim.deprecate, a.eskit) << s.ad << " adim " << i;
      if (adim.verdict == V::failed) {
        // The detail in brackets comes from the failing message itself, so the reason has to be
        // the one sent in that step.
        EXPECT_EQ(adim.failure, QString::fromUtf8(s.hata)) << s.ad;
      }
    }
  }
}
