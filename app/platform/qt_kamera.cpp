/*
 * Runs one camera at a time through a Qt capture session whose objects live in `Ic`. `ac` closes
 * what was open, builds the objects anew and waits until the camera is active; stills and videos
 * need that state, and `birak` takes everything down again. Frames go from the camera through the
 * video sink to `kareKoy`. Failures leave a text through `hataKoy`, and a camera lost while open
 * also emits `kayboldu`. The coroutines poll on the event loop, so `birak` or the destructor may
 * run during any wait: after each one they check what still exists before using it.
 */
#include "platform/qt_kamera.h"

#include "cekirdek/denetim.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QCamera>
#include <QCameraDevice>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <qcoro/qcorotimer.h>

using namespace Qt::StringLiterals;

namespace kavilo {

namespace {

KameraYonu yonu(QCameraDevice::Position p) {
  switch (p) {
  case QCameraDevice::BackFace:
    return KameraYonu::arka;
  case QCameraDevice::FrontFace:
  case QCameraDevice::UnspecifiedPosition: // webcams say nothing: they face the user
    return KameraYonu::on;
  }
  return KameraYonu::on;
}

// The name is the time in milliseconds, with a counter only when that is taken: 1700000000000.jpg,
// then 1700000000000_1.jpg.
QString qtKameraYolu(const QString &klasor, const QString &uzanti) {
  const qint64 an = QDateTime::currentMSecsSinceEpoch();
  for (int i = 0;; ++i) {
    const QString yol = klasor + u'/' + QString::number(an) + (i ? u"_%1"_s.arg(i) : QString()) + uzanti;
    if (!QFileInfo::exists(yol))
      return yol;
  }
}

// Waits on the loop until `bitti` holds or `ms` pass; false on time-out or when `ben` went.
template <typename F>
QCoro::Task<bool> qtKameraBekle(QPointer<QObject> ben, F bitti, qint64 ms) {
  QElapsedTimer gecen;
  gecen.start();
  // `ben` is tested before `bitti`, because the callers' conditions read members of the object it
  // guards. A condition that already holds returns without suspending.
  while (ben && !bitti()) {
    if (gecen.elapsed() > ms)
      co_return false;
    QTimer t;
    t.setSingleShot(true);
    t.start(20);
    co_await t;
  }
  // The loop also ends when the object is gone, which must not count as success.
  co_return bool(ben);
}

} // namespace

struct QtKamera::Ic {
  QMediaDevices aygitlar;
  QList<QCameraDevice> liste;
  // Id of the open camera, compared with the new list when devices change; empty while none is
  // open.
  QByteArray acikKimlik;
  std::unique_ptr<QMediaCaptureSession> oturum;
  std::unique_ptr<QCamera> kamera;
  std::unique_ptr<QImageCapture> foto;
  std::unique_ptr<QMediaRecorder> kayit;
  std::unique_ptr<QAudioInput> ses;
  // Lives as long as the object and is connected once, so each new session is only pointed at it.
  QVideoSink alici;
  // True from a successful `kayitBaslat` until a stop is asked for, not until the file is
  // finished.
  bool kayitSuruyor = false;
};

QtKamera::QtKamera(QObject *ust) : KameraArayuzu(ust), ic_(std::make_unique<Ic>()) {
  ic_->liste = QMediaDevices::videoInputs();
  connect(&ic_->aygitlar, &QMediaDevices::videoInputsChanged, this, &QtKamera::aygitlarDegisti);
  connect(&ic_->alici, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &f) {
    // placeholder frames come while no camera runs: only an active camera's count
    if (!ic_->kamera || !ic_->kamera->isActive() || !f.isValid())
      return;
    const QImage k = f.toImage();
    if (!k.isNull())
      kareKoy(k);
  });
}

// Closing first detaches the sink from the session; as a later member of `Ic`, the sink would
// otherwise be destroyed before it.
QtKamera::~QtKamera() { birak(); }

QList<KameraBilgisi> QtKamera::kameralar() const {
  QList<KameraBilgisi> l;
  for (const QCameraDevice &d : std::as_const(ic_->liste))
    l.append({QString::fromUtf8(d.id()), d.description(), yonu(d.position())});
  return l;
}

void QtKamera::aygitlarDegisti() {
  // Refreshed before the signal, so a listener that calls `kameralar` gets the new list.
  ic_->liste = QMediaDevices::videoInputs();
  Q_EMIT kameralarDegisti();
  if (!ic_->kamera)
    return;
  // The id is compared, not the position, since positions shift when another device comes or goes.
  for (const QCameraDevice &d : std::as_const(ic_->liste))
    if (d.id() == ic_->acikKimlik)
      return;
  hataKoy(u"kamera çıkarıldı"_s);
  qInfo().noquote() << u"QtKamera: açık kamera listeden çıktı"_s;
  Q_EMIT kayboldu();
}

QCoro::Task<bool> QtKamera::ac(int sira) {
  // Comes before the index check, so a call with a bad index also leaves no camera open.
  birak();
  // An old error must go: the wait below takes a non-empty `hata()` as a failed start.
  hataKoy({});
  if (sira < 0 || sira >= ic_->liste.size()) {
    hataKoy(ic_->liste.isEmpty() ? u"Kamera bulunamadı."_s : u"böyle bir kamera yok"_s);
    co_return false;
  }
  const QCameraDevice aygit = ic_->liste[sira];
  ic_->oturum = std::make_unique<QMediaCaptureSession>();
  ic_->kamera = std::make_unique<QCamera>(aygit);
  ic_->foto = std::make_unique<QImageCapture>();
  ic_->foto->setFileFormat(QImageCapture::JPEG);
  ic_->foto->setQuality(QImageCapture::VeryHighQuality);
  ic_->kayit = std::make_unique<QMediaRecorder>();
  // The session only refers to these objects and `Ic` owns them, so they must stay until the
  // session is gone.
  ic_->oturum->setCamera(ic_->kamera.get());
  ic_->oturum->setImageCapture(ic_->foto.get());
  ic_->oturum->setRecorder(ic_->kayit.get());
  ic_->oturum->setVideoSink(&ic_->alici);
  if (QMediaDevices::audioInputs().isEmpty()) {
    birKezYaz(u"QtKamera: mikrofon yok, videolar sessiz kaydedilir"_s);
  } else {
    ic_->ses = std::make_unique<QAudioInput>();
    ic_->oturum->setAudioInput(ic_->ses.get());
  }
  QString kameraHatasi;
  connect(ic_->kamera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &metin) {
    hataKoy(metin);
    // Before the camera is active, an error only ends the wait in `ac`; afterwards it also means
    // the camera is lost.
    if (ic_->kamera && ic_->kamera->isActive()) {
      qInfo().noquote() << u"QtKamera: kamera hatası: "_s + metin;
      Q_EMIT kayboldu();
    }
  });
  ic_->acikKimlik = aygit.id();
  ic_->kamera->start();
  QPointer<QObject> ben(this);
  QCamera *kamera = ic_->kamera.get();
  // Ends on activity, on an error, after 10 seconds, or when `birak` has replaced or removed the
  // camera. The pointers are compared first because `kamera` dangles in that last case.
  const bool acildi = co_await qtKameraBekle(
      ben, [this, kamera] { return ic_->kamera.get() != kamera || kamera->isActive() || !hata().isEmpty(); }, 10'000);
  if (!ben)
    co_return false;
  if (!acildi || ic_->kamera.get() != kamera || !kamera->isActive()) {
    const QString neden = hata().isEmpty() ? u"kamera açılmadı"_s : hata();
    birak();
    hataKoy(neden);
    co_return false;
  }
  co_return true;
}

// The order matters: the recording is stopped while its session exists, and the session goes
// before the objects it refers to. With nothing open, the steps do nothing.
void QtKamera::birak() {
  if (ic_->kayit && ic_->kayitSuruyor)
    ic_->kayit->stop();
  ic_->kayitSuruyor = false;
  // Errors raised while closing must not reach the handler from `ac`, which could report the
  // camera lost.
  if (ic_->kamera)
    ic_->kamera->disconnect(this);
  if (ic_->oturum)
    ic_->oturum->setVideoSink(nullptr);
  ic_->oturum.reset();
  ic_->kayit.reset();
  ic_->foto.reset();
  ic_->ses.reset();
  ic_->kamera.reset();
  ic_->acikKimlik.clear();
}

bool QtKamera::acikMi() const { return ic_->kamera && ic_->kamera->isActive(); }

// Without a camera both limits are 1.0, a range with no zoom.
double QtKamera::enAzZoom() const { return ic_->kamera ? ic_->kamera->minimumZoomFactor() : 1.0; }

double QtKamera::enFazlaZoom() const { return ic_->kamera ? ic_->kamera->maximumZoomFactor() : 1.0; }

bool QtKamera::zoomAyarla(double zoom) {
  if (!ic_->kamera)
    return false;
  ic_->kamera->setZoomFactor(float(zoom));
  return true;
}

bool QtKamera::odakla(std::optional<QPointF> nokta) {
  if (!ic_->kamera || !ic_->kamera->isFocusModeSupported(QCamera::FocusModeAuto))
    return false;
  ic_->kamera->setFocusMode(QCamera::FocusModeAuto);
  // The point is in fractions of the frame, so no point means the centre (0.5, 0.5). A camera
  // without custom points still gets automatic focus and the answer is true.
  if (ic_->kamera->supportedFeatures().testFlag(QCamera::Feature::CustomFocusPoint))
    ic_->kamera->setCustomFocusPoint(nokta.value_or(QPointF(0.5, 0.5)));
  return true;
}

bool QtKamera::flasAyarla(FlasModu mod) {
  if (!ic_->kamera)
    return false;
  // Set on each call, so any mode but `fener` puts the lamp out, even when the flash mode is then
  // refused. The result speaks for the flash mode only.
  ic_->kamera->setTorchMode(mod == FlasModu::fener ? QCamera::TorchOn : QCamera::TorchOff);
  const QCamera::FlashMode f = mod == FlasModu::otomatik   ? QCamera::FlashAuto
                               : mod == FlasModu::herZaman ? QCamera::FlashOn
                                                           : QCamera::FlashOff;
  if (!ic_->kamera->isFlashModeSupported(f))
    return false;
  ic_->kamera->setFlashMode(f);
  return true;
}

QCoro::Task<std::optional<QString>> QtKamera::fotografCek(QString klasor) {
  if (!acikMi() || !ic_->foto || !ic_->foto->isReadyForCapture()) {
    hataKoy(u"kamera çekime hazır değil"_s);
    co_return std::nullopt;
  }
  QImageCapture *foto = ic_->foto.get();
  const QString yol = qtKameraYolu(klasor, u".jpg"_s);
  std::optional<QString> kaydedilen;
  bool bitti = false;
  const int kimlik = foto->captureToFile(yol);
  // Both handlers write to locals of this coroutine by reference, so they are disconnected once
  // the wait is over. The id keeps out the results of other captures.
  QMetaObject::Connection a = connect(foto, &QImageCapture::imageSaved, this, [&](int id, const QString &ad) {
    if (id == kimlik) {
      kaydedilen = ad;
      bitti = true;
    }
  });
  QMetaObject::Connection b =
      connect(foto, &QImageCapture::errorOccurred, this, [&](int id, QImageCapture::Error, const QString &metin) {
        // An error with id -1 belongs to no numbered request and also ends the wait.
        if (id == kimlik || id == -1) {
          hataKoy(metin);
          bitti = true;
        }
      });
  QPointer<QObject> ben(this);
  QPointer<QImageCapture> f(foto);
  // `f` turns null when `birak` destroys the capture object, which ends the wait early with no
  // path.
  const bool zamaninda = co_await qtKameraBekle(
      ben, [&] { return bitti || !f; }, 30'000);
  // The connections went with their receiver, and no member may be touched any more.
  if (!ben)
    co_return std::nullopt;
  disconnect(a);
  disconnect(b);
  if (!zamaninda && hata().isEmpty())
    hataKoy(u"fotoğraf zaman aşımına uğradı"_s);
  co_return kaydedilen;
}

bool QtKamera::kayitBaslat(QString klasor) {
  if (!acikMi() || !ic_->kayit || ic_->kayitSuruyor) {
    hataKoy(ic_->kayitSuruyor ? u"kayıt zaten sürüyor"_s : u"kamera açık değil"_s);
    return false;
  }
  // MP4 with H.264 (and AAC), else WebM with VP8 (and Opus)
  QMediaFormat bicim(QMediaFormat::MPEG4);
  bicim.setVideoCodec(QMediaFormat::VideoCodec::H264);
  bicim.setAudioCodec(QMediaFormat::AudioCodec::AAC);
  QString uzanti = u".mp4"_s;
  // The container and both codecs are asked for together; if one cannot be encoded, all three
  // change, and the extension with them.
  if (!bicim.isSupported(QMediaFormat::Encode)) {
    bicim = QMediaFormat(QMediaFormat::WebM);
    bicim.setVideoCodec(QMediaFormat::VideoCodec::VP8);
    bicim.setAudioCodec(QMediaFormat::AudioCodec::Opus);
    uzanti = u".webm"_s;
    birKezYaz(u"QtKamera: H.264 kodlayıcı yok, videolar WebM (VP8) kaydedilir"_s);
  }
  ic_->kayit->setMediaFormat(bicim);
  ic_->kayit->setQuality(QMediaRecorder::HighQuality);
  ic_->kayit->setOutputLocation(QUrl::fromLocalFile(qtKameraYolu(klasor, uzanti)));
  ic_->kayit->record();
  // Only a stopped recorder with an error counts as failed; one that still says stopped without an
  // error counts as started.
  ic_->kayitSuruyor =
      ic_->kayit->recorderState() != QMediaRecorder::StoppedState || ic_->kayit->error() == QMediaRecorder::NoError;
  if (!ic_->kayitSuruyor)
    hataKoy(ic_->kayit->errorString());
  return ic_->kayitSuruyor;
}

QCoro::Task<std::optional<QString>> QtKamera::kayitDurdur() {
  if (!ic_->kayit || !ic_->kayitSuruyor) {
    hataKoy(u"kayıt yok"_s);
    co_return std::nullopt;
  }
  QMediaRecorder *kayit = ic_->kayit.get();
  // Cleared before the wait, so a second call meanwhile is refused and `birak` does not stop the
  // recorder again.
  ic_->kayitSuruyor = false;
  kayit->stop();
  QPointer<QObject> ben(this);
  QPointer<QMediaRecorder> k(kayit);
  // Stopping is asynchronous: the recorder may still be writing the end of the file until its
  // state says stopped.
  co_await qtKameraBekle(
      ben, [&] { return !k || k->recorderState() == QMediaRecorder::StoppedState; }, 30'000);
  if (!ben || !k)
    co_return std::nullopt;
  // The recorder is asked for the path because it may differ from the one requested. A missing
  // file has size 0, so it fails the next check like an empty one.
  const QString yol = k->actualLocation().toLocalFile();
  if (k->error() != QMediaRecorder::NoError || yol.isEmpty() || QFileInfo(yol).size() == 0) {
    hataKoy(k->errorString().isEmpty() ? u"video yazılamadı"_s : k->errorString());
    co_return std::nullopt;
  }
  co_return yol;
}

bool QtKamera::kayitVar() const { return ic_->kayitSuruyor; }

} // namespace kavilo
