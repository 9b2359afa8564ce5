#pragma once

// The picture of one video engine, drawn by libmpv's render API inside our own widget:
// a QOpenGLWidget on the GL road, a painted QImage on the software road
// (platform/mpv_cizici). Black outside the picture; libmpv fits it (contain), turns it
// (video-rotate) and zooms it (video-zoom). Takes no input: the page above handles it.
// UI thread.

class QWidget;

namespace kavilo {

class MpvMotor;

// A view of `motor`'s picture for the road of this process.
QWidget *videoGorunumuYap(MpvMotor &motor, QWidget *ust);

} // namespace kavilo
