/*
 * Plays a test pattern or a video file through a GStreamer pipeline and hands its frames on as
 * camera pictures. Streaming threads copy each frame and post it, with the pipeline's `nesil`, to
 * the UI thread, where kareGeldi applies zoom and exposure and feeds a running recording. ac
 * builds the pipeline and waits for a first frame; birak stops and frees it and moves `nesil` on,
 * so that calls still queued are ignored. Photos are encoded on a worker, recordings by an ffmpeg
 * child that reads raw frames from its standard input.
 */
#include "platform/test_kamerasi.h"

#include "cekirdek/denetim.h"
#include "cekirdek/gorev.h"
#include "platform/guvenli_dosya.h"
#include "platform/kitaplik_acici.h"
#include "platform/qt_kamera.h"

#ifndef G_DISABLE_CAST_CHECKS
#define G_DISABLE_CAST_CHECKS
#endif
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageWriter>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

// The functions of GLib, GStreamer and its app library this camera uses, bound once.
struct KameraGst {
  decltype(&::g_object_set) object_set;
  decltype(&::g_signal_connect_data) signal_connect_data;
  decltype(&::g_error_free) error_free;
  decltype(&::g_free) free;
  decltype(&::gst_init_check) init_check;
  decltype(&::gst_element_factory_make) element_factory_make;
  decltype(&::gst_pipeline_new) pipeline_new;
  decltype(&::gst_bin_add) bin_add;
  decltype(&::gst_element_link) element_link;
  decltype(&::gst_element_set_state) element_set_state;
  decltype(&::gst_element_get_bus) element_get_bus;
  decltype(&::gst_element_get_static_pad) element_get_static_pad;
  decltype(&::gst_bus_pop_filtered) bus_pop_filtered;
  decltype(&::gst_message_parse_error) message_parse_error;
  decltype(&::gst_mini_object_unref) mini_object_unref;
  decltype(&::gst_object_unref) object_unref;
  decltype(&::gst_caps_from_string) caps_from_string;
  decltype(&::gst_caps_get_structure) caps_get_structure;
  decltype(&::gst_structure_get_name) structure_get_name;
  decltype(&::gst_structure_get_int) structure_get_int;
  decltype(&::gst_pad_query_caps) pad_query_caps;
  decltype(&::gst_pad_link) pad_link;
  decltype(&::gst_pad_is_linked) pad_is_linked;
  decltype(&::gst_sample_get_buffer) sample_get_buffer;
  decltype(&::gst_sample_get_caps) sample_get_caps;
  decltype(&::gst_buffer_map) buffer_map;
  decltype(&::gst_buffer_unmap) buffer_unmap;
  decltype(&::gst_app_sink_set_callbacks) app_sink_set_callbacks;
  decltype(&::gst_app_sink_pull_sample) app_sink_pull_sample;
};

// The first call fills the table and the static keeps its answer for the run, a null one included,
// so a failed start is not tried again. The streaming callbacks use the pointer unchecked: they
// exist only after ac has found it non-null.
const KameraGst *kameraGst() {
  static const KameraGst *tablo = []() -> const KameraGst * {
    static KameraGst t{};
    KitaplikAcici glib("libglib-2.0.so.0"), gobject("libgobject-2.0.so.0"), gst("libgstreamer-1.0.so.0"),
        app("libgstapp-1.0.so.0");
    glib.bul(t.error_free, "g_error_free");
    glib.bul(t.free, "g_free");
    gobject.bul(t.object_set, "g_object_set");
    gobject.bul(t.signal_connect_data, "g_signal_connect_data");
    gst.bul(t.init_check, "gst_init_check");
    gst.bul(t.element_factory_make, "gst_element_factory_make");
    gst.bul(t.pipeline_new, "gst_pipeline_new");
    gst.bul(t.bin_add, "gst_bin_add");
    gst.bul(t.element_link, "gst_element_link");
    gst.bul(t.element_set_state, "gst_element_set_state");
    gst.bul(t.element_get_bus, "gst_element_get_bus");
    gst.bul(t.element_get_static_pad, "gst_element_get_static_pad");
    gst.bul(t.bus_pop_filtered, "gst_bus_pop_filtered");
    gst.bul(t.message_parse_error, "gst_message_parse_error");
    gst.bul(t.mini_object_unref, "gst_mini_object_unref");
    gst.bul(t.object_unref, "gst_object_unref");
    gst.bul(t.caps_from_string, "gst_caps_from_string");
    gst.bul(t.caps_get_structure, "gst_caps_get_structure");
    gst.bul(t.structure_get_name, "gst_structure_get_name");
    gst.bul(t.structure_get_int, "gst_structure_get_int");
    gst.bul(t.pad_query_caps, "gst_pad_query_caps");
    gst.bul(t.pad_link, "gst_pad_link");
    gst.bul(t.pad_is_linked, "gst_pad_is_linked");
    gst.bul(t.sample_get_buffer, "gst_sample_get_buffer");
    gst.bul(t.sample_get_caps, "gst_sample_get_caps");
    gst.bul(t.buffer_map, "gst_buffer_map");
    gst.bul(t.buffer_unmap, "gst_buffer_unmap");
    app.bul(t.app_sink_set_callbacks, "gst_app_sink_set_callbacks");
    app.bul(t.app_sink_pull_sample, "gst_app_sink_pull_sample");
    // The table is given out only when all four libraries report success, so callers test one
    // pointer instead of every function.
    for (KitaplikAcici *k : {&glib, &gobject, &gst, &app})
      if (!k->tamam()) {
        birKezYaz(u"TestKamerasi: GStreamer açılamadı: "_s + QString::fromStdString(k->neden()));
        return nullptr;
      }
    for (KitaplikAcici *k : {&glib, &gobject, &gst, &app})
      k->tut();
    GError *hata = nullptr;
    // Unlike gst_init, gst_init_check returns on failure instead of ending the process.
    if (!t.init_check(nullptr, nullptr, &hata)) {
      birKezYaz(u"TestKamerasi: GStreamer başlatılamadı"_s);
      if (hata)
        t.error_free(hata);
      return nullptr;
    }
    return &t;
  }();
  return tablo;
}

// Names a file by the time in milliseconds and adds _1, _2 and so on while the name is taken:
// 1700000000000.mp4, then 1700000000000_1.mp4. The name is checked, not reserved; ffmpeg's -n
// refuses a file that appears in between.
QString benzersizYol(const QString &klasor, const QString &uzanti) {
  const qint64 an = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0;; ++i) {
    const QString yol = klasor + u'/' + QString::number(an) + (i ? u"_%1"_s.arg(i) : QString()) + uzanti;
    if (!QFileInfo::exists(yol))
      return yol;
  }
}

} // namespace

// The pipeline and what its streaming threads reach: only `sahip` and `nesil`, read
// through a queued call on the UI thread.
struct TestKamerasi::Boru {
  // Once in the bin, `donustur` and `alici` are borrowed from `boru` and go with it. `yol` is a
  // reference of its own, which birak releases separately.
  GstElement *boru = nullptr, *donustur = nullptr, *alici = nullptr;
  GstBus *yol = nullptr;
  TestKamerasi *sahip = nullptr;
  quint64 nesil = 0;
};

namespace {

// decodebin creates its pads only after it has recognised the stream, so the link to the converter
// (`veri`) can't be made in ac and is made here.
void kameraPadEklendi(GstElement *, GstPad *pad, gpointer veri) {
  const KameraGst *g = kameraGst();
  auto *b = static_cast<GstElement *>(veri);
  GstCaps *caps = g->pad_query_caps(pad, nullptr);
  // A pad offering "video/x-raw" passes; "audio/x-raw" is left unlinked, so a file's sound is
  // ignored.
  const bool video =
      caps != nullptr && QByteArray(g->structure_get_name(g->caps_get_structure(caps, 0))).startsWith("video/");
  if (caps)
    g->mini_object_unref(GST_MINI_OBJECT_CAST(caps));
  if (!video)
    return;
  GstPad *giris = g->element_get_static_pad(b, "sink");
  // With several video streams the first one takes the converter's only input and later ones are
  // skipped.
  if (!g->pad_is_linked(giris))
    g->pad_link(pad, giris);
  // element_get_static_pad returned a new reference, which has to be given back on either path.
  g->object_unref(giris);
}

// Runs on a streaming thread, so it touches no camera state: it makes a QImage of its own and
// posts it to the UI thread. A sample without a usable size or buffer is dropped and the stream
// goes on.
GstFlowReturn kameraOrnekGeldi(GstAppSink *alici, gpointer veri) {
  const KameraGst *g = kameraGst();
  auto *b = static_cast<TestKamerasi::Boru *>(veri);
  GstSample *ornek = g->app_sink_pull_sample(alici);
  if (ornek == nullptr)
    return GST_FLOW_EOS;
  int w = 0, h = 0;
  GstStructure *s = g->caps_get_structure(g->sample_get_caps(ornek), 0);
  g->structure_get_int(s, "width", &w);
  g->structure_get_int(s, "height", &h);
  QImage kare;
  GstMapInfo harita;
  GstBuffer *tampon = g->sample_get_buffer(ornek);
  if (w > 0 && h > 0 && tampon && g->buffer_map(tampon, &harita, GST_MAP_READ)) {
    // At 1280×720 the buffer must hold at least 3,686,400 bytes; the product is taken in gsize so
    // it can't overflow an int. The QImage only wraps the mapped memory, so copy() has to come
    // before the unmap.
    if (harita.size >= gsize(w) * gsize(h) * 4)
      kare = QImage(harita.data, w, h, w * 4, QImage::Format_RGBX8888).copy();
    g->buffer_unmap(tampon, &harita);
  }
  g->mini_object_unref(GST_MINI_OBJECT_CAST(ornek));
  if (!kare.isNull()) {
    // The values are copied out of `b` because birak may have deleted it by the time the queued
    // call runs. With `sahip` as the context object, Qt discards the call if the camera is
    // destroyed first.
    TestKamerasi *sahip = b->sahip;
    const quint64 nesil = b->nesil;
    QMetaObject::invokeMethod(
        sahip, [sahip, nesil, kare] { sahip->kareGeldi(kare, nesil); }, Qt::QueuedConnection);
  }
  return GST_FLOW_OK;
}

// Goes through the same queue as the frames, so frames posted earlier are handled before the end
// is reported.
void kameraAkisBitti(GstAppSink *, gpointer veri) {
  auto *b = static_cast<TestKamerasi::Boru *>(veri);
  TestKamerasi *sahip = b->sahip;
  const quint64 nesil = b->nesil;
  QMetaObject::invokeMethod(
      sahip, [sahip, nesil] { sahip->akisBitti(nesil); }, Qt::QueuedConnection);
}

} // namespace

TestKamerasi::TestKamerasi(QString kaynak, QObject *ust) : KameraArayuzu(ust) {
  // the options, in any order after the source
  const std::pair<QString, bool *> secenekler[] = {
      {u",bozuk"_s, &bozukIkinci_}, {u",zoom"_s, &zoomVar_}, {u",pozlama"_s, &pozlamaVar_}};
  // Options are cut from the end until a pass finds none. For "desen,bozuk,zoom" the first pass
  // removes ",zoom", the second ",bozuk", the third nothing, leaving "desen". Text that isn't an
  // option stops the cutting and stays in the source.
  for (bool bulundu = true; bulundu;) {
    bulundu = false;
    for (const auto &[ek, bayrak] : secenekler)
      if (kaynak.endsWith(ek)) {
        *bayrak = true;
        kaynak.chop(ek.size());
        bulundu = true;
      }
  }
  kaynak_ = kaynak;
  yolDinleyici_.setInterval(100);
  connect(&yolDinleyici_, &QTimer::timeout, this, &TestKamerasi::yoluDinle);
}

TestKamerasi::~TestKamerasi() {
  // birak kills the encoder without waiting. Here the QProcess, a child of this object, is about
  // to be destroyed, so the process gets up to 5 s to end first.
  if (kayit_) {
    kayit_->kill();
    kayit_->waitForFinished(5000);
  }
  birak();
}

QList<KameraBilgisi> TestKamerasi::kameralar() const {
  // like a webcam: it faces the user
  QList<KameraBilgisi> l{{u"test"_s, u"Test kamerası"_s, KameraYonu::on}};
  if (bozukIkinci_)
    l.append({u"bozuk"_s, u"Bozuk test kamerası"_s, KameraYonu::arka});
  return l;
}

// Closes what was open, resets zoom and exposure, and answers true only when a frame has arrived.
// Each refusal before the wait leaves its reason through hataKoy.
QCoro::Task<bool> TestKamerasi::ac(int sira) {
  birak();
  hataKoy({});
  zoom_ = 1.0;
  pozlama_ = 0.0;
  if (sira != 0) {
    hataKoy(sira == 1 && bozukIkinci_ ? u"kamera açılamadı"_s : u"böyle bir kamera yok"_s);
    co_return false;
  }
  const KameraGst *g = kameraGst();
  if (g == nullptr) {
    hataKoy(u"GStreamer yok"_s);
    co_return false;
  }
  const bool desen = kaynak_ == u"desen";
  if (!desen && !QFileInfo(kaynak_).isFile()) {
    hataKoy(u"kaynak dosya yok"_s);
    co_return false;
  }
  auto *b = new Boru;
  b->sahip = this;
  // A new number for each pipeline: frames and end notices carry it back, and those with another
  // number are ignored.
  b->nesil = ++nesil_;
  b->boru = g->pipeline_new("test_kamerasi");
  GstElement *kaynak = g->element_factory_make(desen ? "videotestsrc" : "filesrc", nullptr);
  GstElement *coz = desen ? nullptr : g->element_factory_make("decodebin", nullptr);
  b->donustur = g->element_factory_make("videoconvert", nullptr);
  GstElement *olcek = g->element_factory_make("videoscale", nullptr);
  GstElement *hiz = g->element_factory_make("videorate", nullptr);
  GstElement *suzgec = g->element_factory_make("capsfilter", nullptr);
  b->alici = g->element_factory_make("appsink", nullptr);
  if (!b->boru || !kaynak || (!desen && !coz) || !b->donustur || !olcek || !hiz || !suzgec || !b->alici) {
    // No bin owns the elements yet, so each one that was made is released by hand. `coz` is null
    // for the pattern, which needs no decoder.
    for (GstElement *e : {kaynak, coz, b->donustur, olcek, hiz, suzgec, b->alici})
      if (e)
        g->object_unref(e);
    if (b->boru)
      g->object_unref(b->boru);
    delete b;
    hataKoy(u"GStreamer öğeleri eksik (gstreamer1.0-plugins-base)"_s);
    co_return false;
  }
  if (desen)
    g->object_set(kaynak, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
  else
    g->object_set(kaynak, "location", QFile::encodeName(kaynak_).constData(), nullptr);
  GstCaps *caps = g->caps_from_string(u"video/x-raw,format=RGBx,width=%1,height=%2,framerate=%3/1"_s.arg(kGenislik)
                                          .arg(kYukseklik)
                                          .arg(kKareHizi)
                                          .toUtf8()
                                          .constData());
  // The filter keeps its own hold on the caps, so the reference made here is released right after.
  g->object_set(suzgec, "caps", caps, nullptr);
  g->mini_object_unref(GST_MINI_OBJECT_CAST(caps));
  // "sync" paces a file by its timestamps instead of as fast as it decodes; with "drop", a full
  // queue of two loses its oldest buffer rather than stalling the pipeline.
  g->object_set(b->alici, "max-buffers", 2u, "drop", TRUE, "sync", TRUE, nullptr);
  // Listed in link order, which the loop below relies on. `coz` is kept out because its output is
  // linked later, by kameraPadEklendi.
  GstElement *const ogeler[] = {kaynak, b->donustur, olcek, hiz, suzgec, b->alici};
  for (GstElement *e : ogeler)
    g->bin_add(GST_BIN(b->boru), e);
  if (coz)
    g->bin_add(GST_BIN(b->boru), coz);
  // The pattern goes straight to the converter, a file to the decoder. The loop then starts at the
  // converter and makes the four links from index 1 to 5.
  bool bagli = desen ? g->element_link(kaynak, b->donustur) : g->element_link(kaynak, coz);
  for (int i = 1; bagli && i + 1 < int(std::size(ogeler)); ++i)
    bagli = g->element_link(ogeler[i], ogeler[i + 1]);
  if (coz)
    g->signal_connect_data(coz, "pad-added", G_CALLBACK(kameraPadEklendi), b->donustur, nullptr, GConnectFlags(0));
  GstAppSinkCallbacks geri{};
  geri.new_sample = &kameraOrnekGeldi;
  geri.eos = &kameraAkisBitti;
  // Set before the pipeline plays, so the first sample is not missed. `b` must outlive the
  // streaming threads, which is why birak stops the pipeline before deleting it.
  g->app_sink_set_callbacks(reinterpret_cast<GstAppSink *>(b->alici), &geri, b, nullptr);
  b->yol = g->element_get_bus(b->boru);
  // Stored before the start is tried, so that birak can free everything if it fails.
  boru_ = b;
  kareSayisi_ = 0;
  if (!bagli || g->element_set_state(b->boru, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    birak();
    hataKoy(u"boru hattı başlatılamadı"_s);
    co_return false;
  }
  yolDinleyici_.start();
  // open once the first frame came (10 s at most)
  QPointer<TestKamerasi> ben(this);
  const quint64 nesil = nesil_;
  QElapsedTimer gecen;
  gecen.start();
  // Each 20 ms wait returns to the event loop, which lets kareGeldi count the first frame and
  // yoluDinle see errors. `ben` is tested first because no member may be read once the camera is
  // gone.
  while (ben && nesil_ == nesil && boru_ && kareSayisi_ == 0 && gecen.elapsed() < 10'000) {
    QTimer t;
    t.setSingleShot(true);
    t.start(20);
    co_await t;
  }
  // Another ac or birak during the wait changed `nesil`, and the pipeline is no longer this
  // call's. A loss reported by kaybet also ends here, with its reason already set.
  if (!ben || nesil_ != nesil)
    co_return false;
  if (!boru_ || kareSayisi_ == 0) {
    const QString neden = hata().isEmpty() ? u"kameradan görüntü gelmedi"_s : hata();
    birak();
    hataKoy(neden);
    co_return false;
  }
  co_return true;
}

// May be called repeatedly; without a pipeline it only stops the timer.
void TestKamerasi::birak() {
  yolDinleyici_.stop();
  if (!boru_)
    return;
  const KameraGst *g = kameraGst();
  ++nesil_;
  // stopping joins the streaming threads: nothing of theirs runs after this
  g->element_set_state(boru_->boru, GST_STATE_NULL);
  if (boru_->yol)
    g->object_unref(boru_->yol);
  g->object_unref(boru_->boru);
  delete boru_;
  boru_ = nullptr;
  // A recording still running is cut off, not finished. To keep the video call kayitDurdur first:
  // it clears `kayit_` at once, so the encoder is then left alone here.
  if (kayit_) {
    kayit_->kill();
    kayit_->deleteLater();
    kayit_ = nullptr;
  }
}

// The count is what ac waits for. The same processed image goes to the picture and to the
// recording, so both show the same zoom and exposure.
void TestKamerasi::kareGeldi(const QImage &k, quint64 nesil) {
  if (nesil != nesil_ || !boru_)
    return;
  ++kareSayisi_;
  const QImage islenmis = isle(k);
  kareKoy(islenmis);
  kayitaYaz(islenmis);
}

// Out-of-range values are clamped, not refused: 6.0 becomes 4.0. The change shows from the next
// frame on.
bool TestKamerasi::zoomAyarla(double zoom) {
  if (!zoomVar_ || !boru_)
    return false;
  zoom_ = std::clamp(zoom, enAzZoom(), enFazlaZoom());
  return true;
}

bool TestKamerasi::pozlamaAyarla(double ev) {
  if (!pozlamaVar_ || !boru_)
    return false;
  pozlama_ = std::clamp(ev, enAzPozlama(), enFazlaPozlama());
  return true;
}

QImage TestKamerasi::isle(QImage k) const {
  // Zoom 2 on 1280×720 cuts 640×360 at (320, 180) and scales it back. The size must come back
  // unchanged, since kayitaYaz skips frames of any other size.
  if (zoom_ > 1.0 + 1e-9) {
    const QSize kesit(std::max(1, int(k.width() / zoom_)), std::max(1, int(k.height() / zoom_)));
    k = k.copy(QRect(QPoint((k.width() - kesit.width()) / 2, (k.height() - kesit.height()) / 2), kesit))
            .scaled(k.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }
  // One table per frame replaces a calculation per pixel. At +1 EV the factor is 2, so level 100
  // becomes 200 and 200 is held at 255; at −1 EV 101 gives 50.5, rounded to 51.
  if (std::abs(pozlama_) > 1e-9) {
    std::array<uchar, 256> tablo{};
    const double carpan = std::exp2(pozlama_);
    for (int i = 0; i < 256; ++i)
      tablo[size_t(i)] = uchar(std::clamp<long>(std::lround(i * carpan), 0, 255));
    // Until here the pixels may be shared with the caller's image; the writes below must change
    // only this copy.
    k.detach();
    for (int y = 0; y < k.height(); ++y) {
      uchar *satir = k.scanLine(y);
      for (int x = 0; x < k.width(); ++x) { // RGBX: the fourth byte stays
        uchar *n = satir + x * 4;
        n[0] = tablo[n[0]];
        n[1] = tablo[n[1]];
        n[2] = tablo[n[2]];
      }
    }
  }
  return k;
}

void TestKamerasi::akisBitti(quint64 nesil) {
  if (nesil == nesil_ && boru_)
    kaybet(u"akış bitti"_s);
}

// Called every 100 ms by the timer, so no GLib main loop is needed. Asking for errors only also
// discards the other messages waiting ahead on the bus.
void TestKamerasi::yoluDinle() {
  if (!boru_ || !boru_->yol)
    return;
  const KameraGst *g = kameraGst();
  while (GstMessage *m = g->bus_pop_filtered(boru_->yol, GST_MESSAGE_ERROR)) {
    GError *hata = nullptr;
    gchar *ayrinti = nullptr;
    g->message_parse_error(m, &hata, &ayrinti);
    const QString metin = hata ? QString::fromUtf8(hata->message) : u"GStreamer hatası"_s;
    if (hata)
      g->error_free(hata);
    g->free(ayrinti);
    g->mini_object_unref(GST_MINI_OBJECT_CAST(m));
    // A receiver of kayboldu may call birak and free `boru_`, so the loop must not go round again
    // after this.
    kaybet(metin);
    return;
  }
}

// Stops listening but leaves the pipeline allocated until birak, so acikMi still answers true. The
// new `nesil` also keeps a later end of stream from reporting the loss twice. The signal goes
// last, when the state is settled.
void TestKamerasi::kaybet(const QString &neden) {
  qInfo().noquote() << u"TestKamerasi: kamera kayboldu: "_s + neden;
  hataKoy(neden);
  yolDinleyici_.stop();
  ++nesil_; // no more frames of this pipeline
  Q_EMIT kayboldu();
}

QCoro::Task<std::optional<QString>> TestKamerasi::fotografCek(QString klasor) {
  const QImage kare = sonKare();
  if (!boru_ || kare.isNull()) {
    hataKoy(u"kamera açık değil"_s);
    co_return std::nullopt;
  }
  // The worker gets its own handle on the image and the folder, so frames arriving meanwhile don't
  // change the photo. An empty path in the result means failure, with the reason beside it.
  QCoro::Task<std::pair<QString, QString>> yazma = isciyeVer([kare, klasor]() {
    QByteArray jpeg;
    QBuffer tampon(&jpeg);
    tampon.open(QIODevice::WriteOnly);
    QImageWriter w(&tampon, "jpeg");
    w.setQuality(92);
    if (!w.write(kare.convertToFormat(QImage::Format_RGB32)))
      return std::pair{QString(), w.errorString()};
    QString neden;
    const std::optional<QString> yol =
        yeniDosyaYaz(klasor, QString::number(QDateTime::currentMSecsSinceEpoch()) + u".jpg"_s, jpeg, 9999, &neden);
    return std::pair{yol.value_or(QString()), neden};
  });
  const std::pair<QString, QString> sonuc = co_await std::move(yazma);
  if (sonuc.first.isEmpty()) {
    hataKoy(sonuc.second);
    co_return std::nullopt;
  }
  co_return sonuc.first;
}

// Allows one recording at a time and blocks for up to 10 s until ffmpeg has started. `kayit_` is
// set only after that, so no frame is written to a process that isn't running.
bool TestKamerasi::kayitBaslat(QString klasor) {
  if (!boru_ || kayit_) {
    hataKoy(boru_ ? u"kayıt zaten sürüyor"_s : u"kamera açık değil"_s);
    return false;
  }
  const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
  if (ffmpeg.isEmpty()) {
    hataKoy(u"ffmpeg bulunamadı"_s);
    return false;
  }
  kayitYolu_ = benzersizYol(klasor, u".mp4"_s);
  auto *p = new QProcess(this);
  // Standard error stays separate because kayitDurdur quotes it when the recording fails.
  p->setProcessChannelMode(QProcess::SeparateChannels);
  p->setStandardOutputFile(QProcess::nullDevice());
  // frames carry the time they arrive, so a recording lasts as long as it ran even when
  // frames were dropped on the way (a loaded machine, an encoder behind)
  const QStringList argumanlar{u"-hide_banner"_s,
                               u"-loglevel"_s,
                               u"error"_s,
                               u"-use_wallclock_as_timestamps"_s,
                               u"1"_s,
                               u"-f"_s,
                               u"rawvideo"_s,
                               u"-pix_fmt"_s,
                               u"rgb0"_s,
                               u"-video_size"_s,
                               u"%1x%2"_s.arg(kGenislik).arg(kYukseklik),
                               u"-framerate"_s,
                               QString::number(kKareHizi),
                               u"-i"_s,
                               u"pipe:0"_s,
                               u"-an"_s,
                               u"-fps_mode"_s,
                               u"cfr"_s,
                               u"-r"_s,
                               QString::number(kKareHizi),
                               u"-c:v"_s,
                               u"libx264"_s,
                               u"-preset"_s,
                               u"veryfast"_s,
                               u"-pix_fmt"_s,
                               u"yuv420p"_s,
                               u"-movflags"_s,
                               u"+faststart"_s,
                               u"-n"_s,
                               u"file:"_s + kayitYolu_};
  // Raw video has no header, so the size and rgb0 must match the RGBX frames exactly. A constant
  // output rate repeats frames over gaps; "file:" keeps a colon in the path from being read as a
  // protocol.
  p->start(ffmpeg, argumanlar);
  if (!p->waitForStarted(10'000)) {
    hataKoy(u"ffmpeg başlatılamadı: "_s + p->errorString());
    delete p;
    return false;
  }
  kayit_ = p;
  return true;
}

// The raw stream has no frame marks: a frame of another size would shift every one after it. Rows
// are 5,120 bytes without padding, so the image can be written as one block. With more than four
// frames (14,745,600 bytes) waiting, the new one is dropped.
void TestKamerasi::kayitaYaz(const QImage &k) {
  if (!kayit_ || k.width() != kGenislik || k.height() != kYukseklik)
    return;
  // an encoder that falls behind loses frames, not memory
  if (kayit_->bytesToWrite() > 4 * k.sizeInBytes())
    return;
  kayit_->write(reinterpret_cast<const char *>(k.constBits()), k.sizeInBytes());
}

QCoro::Task<std::optional<QString>> TestKamerasi::kayitDurdur() {
  QPointer<QProcess> p = kayit_;
  // Cleared before the wait, so that new frames are no longer written and birak doesn't kill the
  // encoder while it finishes.
  kayit_ = nullptr;
  if (!p) {
    hataKoy(u"kayıt yok"_s);
    co_return std::nullopt;
  }
  const QString yol = kayitYolu_;
  // Qt closes the pipe after the pending frames are written; ffmpeg takes the end of input as the
  // end of the video and completes the file.
  p->closeWriteChannel();
  QPointer<TestKamerasi> ben(this);
  const bool bitti = co_await qCoro(p.data()).waitForFinished(std::chrono::seconds(60));
  // The camera or the process may have been destroyed during the wait of up to 60 s, so neither is
  // touched before this test.
  if (!ben || !p)
    co_return std::nullopt;
  // A clean exit alone isn't enough: the file must also exist and hold something. On failure the
  // partial file is removed below.
  const bool tamam =
      bitti && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && QFileInfo(yol).size() > 0;
  const QString hataCiktisi = QString::fromUtf8(p->readAllStandardError()).trimmed();
  if (!bitti)
    p->kill();
  p->deleteLater();
  if (!tamam) {
    hataKoy(u"video yazılamadı: "_s + hataCiktisi.left(300));
    QFile::remove(yol);
    co_return std::nullopt;
  }
  co_return yol;
}

// An unset variable and an empty one both give the real camera.
std::unique_ptr<KameraArayuzu> kameraArayuzuYap() {
  const QString test = qEnvironmentVariable("KAVILO_TEST_KAMERA");
  if (!test.isEmpty())
    return std::make_unique<TestKamerasi>(test);
  return std::make_unique<QtKamera>();
}

} // namespace kavilo
